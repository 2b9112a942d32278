// merge ENGINE: two MBTiles made by the console tiler (ENGINE) merged along
// the start page and the merge pages; the task list reaches "Finished" with
// a report, the merged file holds the union of their tiles, and the task's
// "View result" opens the completion page that names it; once the file is
// moved away, the page says it is no longer there, and once a text file
// stands in its place, that it holds no tiles, each time with no map. Every
// page visited leaves its picture; the files stay in the "merge" folder of
// the artifacts.

#include <iostream>

#include <QDir>
#include <QFile>

#include "e2e/screenshots.h"
#include "e2e/workflow_steps.h"
#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"
#include "tools/main_thread_guard/driver_scope.h"

namespace {

constexpr int mergeTimeoutMs = 120000;

bool mergeFailed(const char* what)
{
    std::cerr << "e2e: " << what << '\n';
    return false;
}

bool mergeTwo(PageDriver& pages, const QString& engine)
{
    const QString folder = e2e::artifactsFolder(QStringLiteral("merge"));
    const QString a = e2e::makeTileset(engine, folder, QStringLiteral("a"), 90,
                                       {QStringLiteral("1"), QStringLiteral("39"), QStringLiteral("39"), QStringLiteral("1")},
                                       QStringLiteral("0 3"));
    const QString b = e2e::makeTileset(engine, folder, QStringLiteral("b"), 200,
                                       {QStringLiteral("10"), QStringLiteral("30"), QStringLiteral("30"), QStringLiteral("10")},
                                       QStringLiteral("2 5"));
    if (a.isEmpty() || b.isEmpty()) return false;
    const QString merged = QDir(folder).filePath(QStringLiteral("merged.mbtiles"));
    QFile::remove(merged);

    ListedChooser chooser;
    MessageAnswers messages(pages, false);
    if (!e2e::screenshotPage(pages, QStringLiteral("CreateTilesPage")) ||
        !e2e::queueMerge(pages, chooser, merged, {a, b}, true))
        return false;
    if (!e2e::statusReached(pages, 0, QStringLiteral("Finished"), mergeTimeoutMs)) return false;
    if (!e2e::screenshotPage(pages, QStringLiteral("TasksPage"))) return false;
    if (!e2e::reportOf(pages, 0).contains(QStringLiteral("- processing successful")))
        return mergeFailed("the report does not say the merge succeeded");

    auto expected = e2e::tileKeys(a);
    const auto detail = e2e::tileKeys(b);
    expected.insert(detail.begin(), detail.end());
    if (expected.empty() || e2e::tileKeys(merged) != expected) return mergeFailed("the merged file is not the union");
    std::cout << "merged: " << merged.toStdString() << " (" << expected.size() << " tiles)" << std::endl;

    // The task list opens the merged file on the completion page of a file.
    const QString page = QStringLiteral("CompletePagePackage");
    if (!e2e::viewResult(pages, 0, page) || !e2e::screenshotPage(pages, page)) return false;
    QObject* name = pages.find(page + QStringLiteral("Name"));
    if (!name || name->property("text").toString() != QStringLiteral("merged.mbtiles"))
        return mergeFailed("the completion page does not name the merged file");

    // Moved away, then replaced by a text file: the page says so, with no map.
    const QString moved = QDir(folder).filePath(QStringLiteral("moved.mbtiles"));
    QFile::remove(moved);
    if (!pages.click(page + QStringLiteral("BackButton")) || !e2e::shown(pages, QStringLiteral("TasksPage")))
        return false;
    if (!QFile::rename(merged, moved)) return mergeFailed("the merged file could not be moved");
    bool said = e2e::resultRefused(pages, 0, page, QStringLiteral("Missing"), merged);
    const auto writeText = [&merged] {
        const DriverFileScope driver;  // the scenario's own file
        QFile text(merged);
        return text.open(QIODevice::WriteOnly) && text.write("not a tile set\n") > 0;
    };
    if (said && writeText()) said = e2e::resultRefused(pages, 0, page, QStringLiteral("Unreadable"), merged);
    QFile::remove(merged);
    QFile::rename(moved, merged);
    return said || mergeFailed("the completion page does not say what became of the merged file");
}

const CommandRegistration mergeScenario({QStringLiteral("merge"), QStringLiteral("ENGINE"),
    [](PageDriver& pages, const QStringList& arguments) {
        if (arguments.size() != 1) return 2;
        return mergeTwo(pages, arguments.first()) ? 0 : 1;
    }});

}  // namespace

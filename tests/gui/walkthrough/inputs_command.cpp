// inputs [OPTION]... PATH...: drops the paths on a new task's Input Page in
// one drop, waits for the load to end and prints the rows the page shows.
//   --cancel-after N   press CANCEL once N rows are shown
//   --quit-after N     close the main window once N rows are shown
//   --search TEXT      search the inputs, then print the rows found
//   --crs-search TEXT  search coordinate systems from the first row's dialog
//   --answer no        answer questions NO (else YES)
//   --georeferencer    place the input the guided geolocation dialog asks
//                      about with the visual georeferencer, then print the rows

#include <iostream>

#include <QAbstractItemModel>
#include <QTimer>
#include <QUrl>

#include "walkthrough/command_table.h"
#include "walkthrough/crs_search_step.h"
#include "walkthrough/georeferencer_step.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"
#include "walkthrough/task_inputs.h"

namespace {

struct InputsOptions {
    int cancelAfter = -1;
    int quitAfter = -1;
    QString search;
    QString crsSearch;
    bool answerNo = false;
    bool georeferencer = false;
    QStringList paths;
};

bool parseInputsArguments(const QStringList& arguments, InputsOptions& options)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--cancel-after") && hasValue) options.cancelAfter = arguments.at(++i).toInt();
        else if (argument == QLatin1String("--quit-after") && hasValue) options.quitAfter = arguments.at(++i).toInt();
        else if (argument == QLatin1String("--search") && hasValue) options.search = arguments.at(++i);
        else if (argument == QLatin1String("--crs-search") && hasValue) options.crsSearch = arguments.at(++i);
        else if (argument == QLatin1String("--answer") && hasValue) options.answerNo = arguments.at(++i) == QLatin1String("no");
        else if (argument == QLatin1String("--georeferencer")) options.georeferencer = true;
        else if (argument.startsWith(QLatin1String("--"))) return false;
        else options.paths << argument;
    }
    return !options.paths.isEmpty();
}

// Presses CANCEL or closes the window once the input list holds N rows.
void actAtRows(PageDriver& pages, QAbstractItemModel* list, const InputsOptions& options)
{
    QObject::connect(list, &QAbstractItemModel::rowsInserted, &pages, [&pages, list, options] {
        const int rows = list->rowCount();
        if (rows == options.cancelAfter)
            QTimer::singleShot(0, &pages, [&pages] { pages.click(QStringLiteral("loadingCancelButton")); });
        if (rows == options.quitAfter) QTimer::singleShot(0, &pages, [&pages] { pages.closeWindow(); });
    });
}

void printRows(PageDriver& pages)
{
    QObject* list = pages.object(QStringLiteral("inputFileList"));
    auto* model = list ? qobject_cast<QAbstractItemModel*>(list->property("model").value<QObject*>()) : nullptr;
    if (!model) std::cerr << "walkthrough: the file list has no model\n";
    for (const QString& line : PageDriver::rowLines(model)) std::cout << "row: " << line.toStdString() << '\n';
    std::cout.flush();
}

bool search(PageDriver& pages, const QString& text)
{
    SignalCounter ready(pages.windowObject("search"), SIGNAL(resultsReady()));
    if (!pages.type(QStringLiteral("inputSearchField"), text, true)) return false;
    return pages.waitFor([&] { return ready.count() > 0; }, PageDriver::stepTimeoutMs);
}

int runInputs(PageDriver& pages, const QStringList& arguments)
{
    InputsOptions options;
    if (!parseInputsArguments(arguments, options)) {
        std::cerr << CommandTable::usage().toStdString() << '\n';
        return 2;
    }
    MessageAnswers messages(pages, options.answerNo);
    if (!loadTaskInputs(pages, messages, inputUrls(options.paths),
                        [&](QAbstractItemModel* list) { actAtRows(pages, list, options); }))
        return 1;
    if (pages.quitting() || pages.windowClosed()) return 0;
    if (options.georeferencer && !runVisualGeoreferencer(pages)) return 1;
    if (!options.search.isEmpty() && !search(pages, options.search)) return 1;
    printRows(pages);
    if (!options.crsSearch.isEmpty() && !runCrsSearch(pages, options.crsSearch)) return 1;
    return 0;
}

const CommandRegistration inputs({QStringLiteral("inputs"),
                                  QStringLiteral("[--cancel-after N] [--quit-after N] [--search TEXT] "
                                                 "[--crs-search TEXT] [--answer no] [--georeferencer] PATH..."),
                                  runInputs});

}  // namespace

// typed-text: text typed into an output page's field and not confirmed yet
// stays when the job's preparation lands. A raster whose reads wait (the
// tests' slow driver, its gate closed) goes to the Output Settings page,
// whose first visit prepares the job: a name is typed, the gate opens, the
// preparation brings the file's name, and the field still shows the typed
// name, which Return then makes the task's; a name the task is then given
// otherwise shows in the field, and leaving the field keeps it. A GeoJSON goes to the Vector
// Output Settings page likewise: while a name is typed in its metadata
// table, a preparation lands with the name of the job's output file; then
// NEXT waits for a preparation under way and goes on once it landed.

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include "e2e/input_files.h"
#include "e2e/screenshots.h"
#include "e2e/steps.h"
#include "e2e/window_watchdog.h"
#include "e2e/workflow_steps.h"
#include "guitestkit/slow_read_gate.h"
#include "tasks/tiler_service.h"
#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"

namespace {

using e2e::check;

// Far longer than the window's thread is ever held between two events.
constexpr int heldAnswerBoundMs = 90000;

bool clickTo(PageDriver& pages, const QString& button, const QString& page)
{
    return pages.click(button) && e2e::shown(pages, page);
}

QString fieldText(PageDriver& pages, const QString& field)
{
    QObject* item = pages.find(field);
    return item ? item->property("text").toString() : QString();
}

TilerService* tilerOf(PageDriver& pages) { return qobject_cast<TilerService*>(pages.windowObject("tiler")); }

// Typed, the preparation landed: the field keeps the typed text; Return then
// makes it the task's name.
bool typedTextStays(PageDriver& pages, const QString& field, const QString& typed, const QString& where)
{
    TilerService* tiler = tilerOf(pages);
    if (!check(pages.waitFor([&] { return tiler && !tiler->preparing(); }, e2e::stepTimeoutMs),
               where + QStringLiteral(": the preparation landed")))
        return false;
    bool ok = check(fieldText(pages, field) == typed,
                    where + QStringLiteral(": the field shows what was typed, not \"") + fieldText(pages, field) + "\"");
    ok = check(tiler->name() != typed, where + QStringLiteral(": the typed name waits for its confirmation")) && ok;
    ok = pages.type(field, QString(), true) &&
         check(pages.waitFor([&] { return tiler->name() == typed; }, e2e::stepTimeoutMs),
               where + QStringLiteral(": Return makes it the task's name")) && ok;
    return check(fieldText(pages, field) == typed, where + QStringLiteral(": the field shows the name")) && ok;
}

// Confirmed, the typed text is the setting's: the field then shows what the
// setting is given otherwise, and leaving the field writes nothing back.
bool confirmedTextFollowsTheSetting(PageDriver& pages, const QString& field, const QString& where)
{
    TilerService* tiler = tilerOf(pages);
    const QString given = QStringLiteral("Another world");
    tiler->setName(given);
    bool ok = check(pages.waitFor([&] { return fieldText(pages, field) == given; }, e2e::stepTimeoutMs),
                    where + QStringLiteral(": the field shows the name given meanwhile, not \"") +
                        fieldText(pages, field) + "\"");
    ok = pages.click(QStringLiteral("tilesetAttributionField")) && ok;
    return check(tiler->name() == given,
                 where + QStringLiteral(": leaving the field keeps the name given, not \"") + tiler->name() + "\"") &&
           ok;
}

bool rasterNameStays(PageDriver& pages, const QDir& folder)
{
    guitest::loadSlowReadDriver();
    const QString held = folder.filePath(QStringLiteral("held.slowread"));
    const QString gate = folder.filePath(QStringLiteral("gate"));
    e2e::writeHeldRaster(held, gate);
    if (!e2e::listedOnNewTask(pages, held) ||
        !clickTo(pages, QStringLiteral("inputNextButton"), QStringLiteral("OutputFormatPage")))
        return false;
    e2e::closeGate(gate);
    bool ok = true;
    {
        e2e::WindowWatchdog watchdog({}, heldAnswerBoundMs, [gate] { e2e::openGate(gate); });
        ok = clickTo(pages, QStringLiteral("outputFormatNextButton"), QStringLiteral("OutputSettingsPage")) &&
             check(pages.waitFor([&] { return e2e::gateReached(gate); }, e2e::stepTimeoutMs),
                   QStringLiteral("the first visit's preparation waits in the raster")) &&
             pages.type(QStringLiteral("tilesetNameField"), QStringLiteral("My world"), false);
        e2e::openGate(gate);
        ok = ok &&
             typedTextStays(pages, QStringLiteral("tilesetNameField"), QStringLiteral("My world"),
                            QStringLiteral("Output Settings")) &&
             confirmedTextFollowsTheSetting(pages, QStringLiteral("tilesetNameField"), QStringLiteral("Output Settings"));
        ok = check(!watchdog.frozen(), QStringLiteral("the window kept answering")) && ok;
    }
    e2e::openGate(gate);
    return ok;
}

bool vectorNameStays(PageDriver& pages, const QDir& folder)
{
    const QString geojson = folder.filePath(QStringLiteral("springs.geojson"));
    if (!check(e2e::writePoints(geojson), QStringLiteral("the GeoJSON is written"))) return false;
    if (!e2e::listedOnNewTask(pages, geojson) ||
        !clickTo(pages, QStringLiteral("inputNextButton"), QStringLiteral("OutputVectorTilesPage")) ||
        !clickTo(pages, QStringLiteral("outputVectorTilesNextButton"), QStringLiteral("VectorOutputSettingsPage")))
        return false;
    TilerService* tiler = tilerOf(pages);
    const QString field = QStringLiteral("metadataFieldName");
    if (!check(pages.waitFor([&] { return tiler && !tiler->preparing() && fieldText(pages, field) == "springs"; },
                             e2e::stepTimeoutMs),
               QStringLiteral("the metadata table shows the file's name")))
        return false;
    // The typed name replaces the field's whole text.
    QQuickItem* item = pages.item(field);
    if (!pages.click(item)) return false;
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(item->window(), &selectAll);
    for (const QChar character : QStringLiteral("My springs")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(item->window(), &press);
    }
    // The job now writes into a file of another name, which becomes its
    // name once a preparation lands.
    tiler->job()->setOutputPath(folder.filePath(QStringLiteral("elsewhere.mbtiles")).toStdString());
    tiler->reInit();
    const bool ok = typedTextStays(pages, field, QStringLiteral("My springs"), QStringLiteral("Vector Output Settings"));
    tiler->job()->unsetOutputPath();
    return ok;
}

// NEXT waits while the job is being prepared (its layers may be on their
// way) and, once the preparation landed, asks for the output without a word.
bool nextWaitsForThePreparation(PageDriver& pages, const QDir& folder, const MessageAnswers& messages)
{
    TilerService* tiler = tilerOf(pages);
    QQuickItem* next = pages.item(QStringLiteral("vectorSettingsNextButton"));
    if (!next) return false;
    ListedChooser chooser;
    chooser.answers = {folder.filePath(QStringLiteral("springs.gpkg"))};
    const int before = messages.seen().size();
    tiler->reInit();
    bool ok = check(tiler->preparing() && !next->isEnabled(), QStringLiteral("NEXT waits while the job is prepared"));
    ok = check(pages.waitFor([&] { return !tiler->preparing() && next->isEnabled(); }, e2e::stepTimeoutMs),
               QStringLiteral("NEXT is offered once the preparation landed")) && ok;
    ok = ok && pages.click(next) &&
         check(pages.waitFor([&] { return chooser.answers.isEmpty(); }, e2e::stepTimeoutMs),
               QStringLiteral("NEXT asks for the output"));
    return check(messages.seen().size() == before,
                 QStringLiteral("no message: ") + messages.seen().mid(before).join(QLatin1Char('|'))) && ok;
}

// typed-text raster | vector
int typedTextStaysOnTheOutputPage(PageDriver& pages, const QStringList& arguments)
{
    const QString page = arguments.value(0);
    if (page != QLatin1String("raster") && page != QLatin1String("vector")) return 2;
    const QDir folder(e2e::artifactsFolder(QStringLiteral("typed-text-") + page));
    MessageAnswers messages(pages, false);
    const bool ok = page == QLatin1String("raster")
                        ? rasterNameStays(pages, folder)
                        : vectorNameStays(pages, folder) && nextWaitsForThePreparation(pages, folder, messages);
    return ok ? 0 : 1;
}

const CommandRegistration typedTextScenario({QStringLiteral("typed-text"), QStringLiteral("raster|vector"),
    typedTextStaysOnTheOutputPage});

}  // namespace

// screens COLLECTOR_LOG RASTER TILESET SYSTEM CUTLINE: works the program's windows, pages,
// dialogs, tabs, task actions and ways of adding files as a user would, one
// step of a table at a time, and after each step waits until the usage-event
// collector whose output is COLLECTOR_LOG (velmora-event-collector: one line
// "engine-LABEL CLIENT" per event) has received the step's events. Prints
// "screen: LABEL" for each event that came and "missing: LABEL" for each
// that did not; status 1 when one is missing or a step could not be done.
// RASTER is a georeferenced image, TILESET an MBTiles file, SYSTEM a
// coordinate system file of ETRS89 / LAEA Europe, CUTLINE a polygon file
// over the raster.

#include <functional>
#include <iostream>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/registry/service_manager.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "tools/main_thread_guard/driver_scope.h"
#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"
#include "walkthrough/support_forms.h"

namespace {

constexpr int stepWaitMs = PageDriver::stepTimeoutMs;

// How often the collector received each event label so far.
class CollectorLog {
public:
    // Takes the path alone and opens nothing, so the log need not exist when the walk begins.
    explicit CollectorLog(QString path) : path_(std::move(path)) {}
    // Reads the log from its start on each call and keeps no position, so a line appended since
    // the last poll is counted by the next one.
    int count(const QString& label) const
    {
        const DriverFileScope driver;
        QFile file(path_);
        // A log that cannot be opened, such as one not yet created, counts as zero events, and a
        // waiting caller simply asks again.
        if (!file.open(QIODevice::ReadOnly)) return 0;
        // The space after the label ends the match: without it, a line
        // "engine-dialog-coordinate-system-details CLIENT" would also count for
        // "dialog-coordinate-system", and both labels are in the table below.
        const QByteArray line = ("engine-" + label + ' ').toUtf8();
        int found = 0;
        while (!file.atEnd())
            if (file.readLine().startsWith(line)) ++found;
        return found;
    }

private:
    QString path_;
};

// What each step works with. The driver and the chooser are borrowed and must outlive the walk.
// The helpers report failure as false, so a step chains them with && and stops at the first action
// that fails.
struct Walk {
    PageDriver& pages;
    ListedChooser& chooser;
    QUrl raster;
    QUrl tileset;
    QUrl system;  // a coordinate system file
    QUrl cutline;  // a polygon over the raster

    // Calls the action's trigger directly and does not look at whether it is enabled, as
    // supportforms::open does. True means that the call was made; whether it had an effect shows
    // in the step's event.
    bool trigger(const char* action) { return QMetaObject::invokeMethod(pages.object(QLatin1String(action)), "trigger"); }
    bool click(const char* name) { return pages.click(QLatin1String(name)); }
    bool close(const char* name) { return QMetaObject::invokeMethod(pages.object(QLatin1String(name)), "close"); }
    // Looks the item up again on each poll, so one that is created only while its page or dialog
    // opens is found too. Steps call this before a click when the previous click has just changed
    // the page.
    bool shown(const char* name)
    {
        return pages.waitFor([&] { auto* item = qobject_cast<QQuickItem*>(pages.find(QLatin1String(name)));
                                   return item && item->isVisible(); }, stepWaitMs);
    }
    // The menu action opens the window of that name, which is closed again.
    bool openAndClose(const char* action, const char* window)
    {
        return supportforms::open(pages, QLatin1String(action), QLatin1String(window)) && close(window);
    }
    // Drops the file on the area and waits until the inputs are loaded.
    bool dropAndLoad(const char* area, const QUrl& file)
    {
        QObject* loading = pages.windowObject("loading");
        // Connected before the drop, since a load could start during it and its first change would
        // then be missed.
        SignalCounter changes(loading, SIGNAL(isLoadingChanged(bool, bool)));
        // The flag alone is not enough: right after the drop it can still be false because the
        // load has not begun. With 0 changes and false the wait goes on, with 1 change and true it
        // goes on, and with 2 changes and false the load has started and ended.
        return pages.drop(QLatin1String(area), {file}) &&
               pages.waitFor([&] { return changes.count() >= 2 && !loading->property("isLoading").toBool(); },
                             stepWaitMs);
    }
    bool clickThenClose(const char* button, const char* dialog)
    {
        // "opened" of a Qt Quick popup turns true after its enter transition, later than
        // "visible", so the close does not cut into the opening.
        return click(button) && pages.waitFor([&] { return pages.object(QLatin1String(dialog))->property("opened").toBool(); },
                                              stepWaitMs) && close(dialog);
    }
    // Clicks a button that asks a question and answers it YES through the
    // message window (whose buttons a pointer may miss while the window
    // still grows to its text).
    bool clickAnsweringYes(const char* button)
    {
        QObject* dialog = pages.object(QStringLiteral("messageDialog"));
        // The timer lives as long as this call, so the answer has to be given while the click is
        // still running: the question waits in a nested event loop, and the timer fires inside it.
        QTimer answer;
        // Runs on each tick, not once: a tick before the question shows does nothing, and a later
        // one answers it.
        QObject::connect(&answer, &QTimer::timeout, dialog, [dialog] {
            if (dialog->property("visible").toBool())
                QMetaObject::invokeMethod(dialog, "answer", Q_ARG(QVariant, QVariant(1)));  // ErrorService::Yes
        });
        answer.start(300);
        return click(button);
    }
    TasksService* tasks() const { return ServiceManager::instance()->get<TasksService>(); }
};

// One row of the walk. act returns false when the step could not be carried out, which ends the
// walk; labels are the events waited for after it has returned true.
struct Step {
    const char* what;
    std::function<bool(Walk&)> act;
    QStringList labels;
};

// The steps in the order a user could take them; each names the events it
// must cause.
const std::vector<Step>& steps()
{
    // Each step starts from the page or window the one before left, so rows cannot be moved,
    // dropped or added without checking their neighbours. The table is built once, at the first
    // call.
    static const std::vector<Step> table{
        {"the start page", [](Walk&) { return true; }, {"page-create-tiles"}},
        {"settings, reset", [](Walk& w) {
             return supportforms::open(w.pages, QStringLiteral("settingsAction"), QStringLiteral("globalSettingsWindow")) &&
                    w.clickAnsweringYes("settingsResetButton") && w.close("globalSettingsWindow"); },
         {"window-settings", "settings-reset-ask", "settings-reset-defaults"}},
        {"report window, SYSTEM tab", [](Walk& w) {
             return supportforms::open(w.pages, QStringLiteral("submitReportAction"), QStringLiteral("reportWindow")) &&
                    w.click("reportTabSystem") && w.close("reportWindow"); },
         {"window-report", "report-tab-SYSTEM"}},
        {"license", [](Walk& w) { return w.openAndClose("licenseAgreementAction", "licenseWindow"); }, {"window-agreement"}},
        {"about", [](Walk& w) { return w.openAndClose("aboutAction", "aboutWindow"); }, {"dialog-about"}},
        {"cloud account", [](Walk& w) { return w.openAndClose("cloudAccountAction", "cloudAccountWindow"); },
         {"window-cloud-account"}},
        {"feedback", [](Walk& w) {
             // The name and the address are typed as keys, while the message goes into a text area
             // and is set as a property. The dialog is left open after the submit; the next step
             // closes it before it checks for updates.
             return supportforms::open(w.pages, QStringLiteral("giveFeedbackAction"), QStringLiteral("feedbackDialog")) &&
                    supportforms::typeInto(w.pages, QStringLiteral("feedbackNameField"), QStringLiteral("Ann")) &&
                    supportforms::typeInto(w.pages, QStringLiteral("feedbackEmailField"), QStringLiteral("ann@example.org")) &&
                    supportforms::setText(w.pages, QStringLiteral("feedbackMessageField"), QStringLiteral("Fine")) &&
                    w.click("feedbackSubmitButton"); },
         {"dialog-feedback-open", "dialog-feedback-submit"}},
        {"check for updates", [](Walk& w) { return w.close("feedbackDialog") && w.trigger("checkUpdatesAction"); },
         {"updates-check"}},
        {"drop on the start page", [](Walk& w) { return w.dropAndLoad("createTilesDropArea", w.raster); },
         {"add-file-drop-select", "page-input"}},
        {"ADD beside the list", [](Walk& w) { return w.click("inputAddButton"); }, {"add-file-button-list"}},
        {"Ctrl+O on the input page", [](Walk& w) {
             // A shortcut reaches only the active window; on a loaded
             // machine the activation comes a while after it is asked for.
             QWindow* window = w.pages.window();
             window->requestActivate();
             if (!w.pages.waitFor([window] { return window->isActive(); }, stepWaitMs)) return false;
             QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
             return true; },
         {"add-file-shortcut-input"}},
        {"drop on the input page", [](Walk& w) { return w.dropAndLoad("inputDropArea", w.raster); }, {"add-file-drop-input"}},
        {"coordinate system dialog", [](Walk& w) {
             // The input's row is chosen first, as the edit buttons act on the chosen input. 3857
             // and 4326 in the labels are the EPSG codes of Web Mercator and WGS 84, the two
             // buttons clicked. The events come from these clicks, so the dialog can be cancelled
             // at the end.
             return w.click("inputRow0") && w.click("coordinatesEditButton") && w.shown("crsWebMercatorButton") &&
                    w.click("crsWebMercatorButton") && w.click("crsWgs84Button") && w.click("crsSearchTab") &&
                    w.click("crsCancelButton"); },
         {"dialog-coordinate-system", "input-coordinates-3857", "input-coordinates-4326",
          "coordinate-system-tab-Search online"}},
        {"bands dialog", [](Walk& w) {
             // Filled in by the poll below and clicked once the wait has succeeded.
             QQuickItem* cell = nullptr;
             const auto radioShown = [&] {  // the first band's choice of an output role
                 // Takes the first visible cell among columns 0 to 3 of band 0. If bandCell_0_0 is
                 // hidden and bandCell_0_1 is visible, the second is clicked. Until one is found,
                 // each poll starts again at column 0.
                 for (int column = 0; column < 4 && !cell; ++column) {
                     auto* item = qobject_cast<QQuickItem*>(w.pages.find(QStringLiteral("bandCell_0_%1").arg(column)));
                     if (item && item->isVisible()) cell = item;
                 }
                 return cell != nullptr;
             };
             // A cutline file, read off the window's thread, enables its use.
             w.chooser.answers = {w.cutline.toLocalFile()};
             // The checkbox turning enabled is the sign that the cutline has been read, so the
             // dialog is not closed while the file is still being worked on.
             return w.click("transparencyEditButton") && w.pages.waitFor(radioShown, stepWaitMs) &&
                    w.pages.click(cell) && w.click("cutlineButton") &&
                    w.pages.waitFor([&] { return w.pages.item(QStringLiteral("applyCutlineCheck"))->isEnabled(); },
                                    stepWaitMs) &&
                    w.close("bandsDialog"); },
         {"dialog-bands", "input-bands-change"}},
        {"geolocation dialog", [](Walk& w) {
             return w.click("geolocationEditButton") && w.shown("geolocationCloseButton") &&
                    w.click("geolocationCloseButton"); },
         {"dialog-geolocation"}},
        {"output format", [](Walk& w) { return w.click("inputNextButton"); }, {"page-output-format"}},
        {"output coordinates, National tab", [](Walk& w) {
             return w.click("outputCoordinatesButton") && w.shown("outputCoordinatesNationalTab") &&
                    w.click("outputCoordinatesNationalTab"); },
         {"page-output-coordinates", "outcoords-tab-National"}},
        {"output coordinates, Custom tab's system from a file and its details", [](Walk& w) {
             // The answer must be in place before the combo asks for a file. Emitting activated
             // with index 4 stands for picking the fifth entry, without opening the list.
             w.chooser.answers = {w.system.toLocalFile()};
             QObject* combo = w.pages.object(QStringLiteral("customSystemCombo"));
             // Shows when the system has arrived. EPSG:3035 is the code of ETRS89 / LAEA Europe,
             // so a SYSTEM file with another system lets the wait run out and the step fails.
             QObject* label = w.pages.object(QStringLiteral("customEpsgLabel"));
             // The file is read on a worker: its system comes later.
             const bool loaded = w.click("outputCoordinatesCustomTab") && w.shown("customSystemCombo") &&
                                 QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 4)) &&
                                 w.pages.waitFor([&] { return label->property("text").toString() == QLatin1String("EPSG:3035"); },
                                                 stepWaitMs);
             // Opening the details is not enough: their text must name LAEA, the projection of the
             // loaded system. Cancel then leads back to the output format page, whose Next button
             // the following step waits for.
             return loaded && w.click("customSystemDetailsButton") &&
                    w.pages.waitFor([&] { return w.pages.object(QStringLiteral("coordinateSystemDetailsDialog"))
                                                     ->property("opened").toBool(); }, stepWaitMs) &&
                    w.pages.object(QStringLiteral("coordinateSystemDetail1"))->property("text").toString()
                        .contains(QLatin1String("LAEA")) &&
                    w.close("coordinateSystemDetailsDialog") && w.click("outputCoordinatesCancelButton"); },
         {"outcoords-tab-Custom", "dialog-coordinate-system-details"}},
        {"output settings", [](Walk& w) { return w.shown("outputFormatNextButton") && w.click("outputFormatNextButton"); },
         {"page-output-settings"}},
        {"background colour dialog", [](Walk& w) {
             // Fetched before it is opened, so that the wait and the reject use the same object.
             // Rejecting closes it without accepting a colour.
             QObject* dialog = w.pages.object(QStringLiteral("colorPickerDialog"));
             return dialog && w.shown("colorPickerSwatch") && w.click("colorPickerSwatch") &&
                    w.pages.waitFor([&] { return dialog->property("visible").toBool(); }, stepWaitMs) &&
                    QMetaObject::invokeMethod(dialog, "reject"); },
         {"dialog-color-picker"}},
        {"zoom levels", [](Walk& w) {
             // Goes back at once, because the next step needs the Next button of the output
             // settings page.
             return w.click("zoomLevelsButton") && w.shown("zoomLevelsBackButton") && w.click("zoomLevelsBackButton"); },
         {"page-zoom-levels"}},
        {"queue a long render", [](Walk& w) {
             // Deep zoom levels keep the render going until it is cancelled.
             w.pages.windowObject("tiler")->setProperty("maxGlobalZoom", 18);
             // The output file the Next button will ask for, placed in the current directory.
             w.chooser.answers = {QFileInfo(QStringLiteral("screens.mbtiles")).absoluteFilePath()};
             // Waits for a running task, not just a queued one, since the next step cancels it
             // while it runs.
             return w.shown("outputSettingsNextButton") && w.click("outputSettingsNextButton") &&
                    w.pages.waitFor([&] { return w.tasks()->running() != nullptr; }, stepWaitMs); },
         {"page-tasks"}},
        {"cancel the running task", [](Walk& w) {
             // Choosing the row brings up the task's options with the cancel button. The step ends
             // when nothing runs any more, so the report, edit and remove steps that follow meet a
             // task that has stopped.
             return w.click("taskRow0") && w.shown("cancelTaskButton") && w.click("cancelTaskButton") &&
                    w.pages.waitFor([&] { return w.tasks()->running() == nullptr; }, stepWaitMs); },
         {"task-options-cancel"}},
        {"the row's report link", [](Walk& w) { return w.clickThenClose("taskReportLink0", "taskReportDialog"); },
         {"task-status-report", "dialog-task-report"}},
        {"the task's report", [](Walk& w) {
             return w.click("taskRow0") && w.clickThenClose("taskReportButton", "taskReportDialog"); },
         {"task-options-report"}},
        {"edit the task", [](Walk& w) { return w.click("taskRow0") && w.click("editTaskButton"); },
         {"task-options-edit", "page-input"}},
        {"back to the task list", [](Walk& w) { return QMetaObject::invokeMethod(w.pages.window(), "showTasks"); },
         {"page-tasks"}},
        {"remove the task", [](Walk& w) {
             // This is the one task the walk queued. Once it is removed the program returns to the
             // start page, where the merge step begins.
             return w.shown("taskRow0") && w.click("taskRow0") && w.clickAnsweringYes("removeTaskButton"); },
         {"task-options-remove", "page-create-tiles"}},
        {"merge", [](Walk& w) { return w.shown("mergeTilesButton") && w.click("mergeTilesButton"); },
         {"page-merge-input"}},
        {"ADD TILESETS", [](Walk& w) { return w.click("addTilesetButton"); }, {"add-file-button-merge"}},
        {"drop on the merge page", [](Walk& w) { return w.dropAndLoad("mergeDropArea", w.tileset); },
         {"add-file-drop-merge"}},
        {"leave the merge", [](Walk& w) { return w.clickAnsweringYes("mergeInputBackButton"); }, {"page-create-tiles"}},
        {"upload", [](Walk& w) { return w.shown("uploadTilesButton") && w.click("uploadTilesButton"); },
         {"page-upload-input"}},
        {"ADD on the upload page", [](Walk& w) {
             w.chooser.answers.clear();  // the dialog is left without a choice
             return w.click("uploadAddButton"); },
         {"add-file-button-upload"}},
        {"drop on the upload page", [](Walk& w) {
             // Here the sign of success is the output file the sources hold, not the loading flag
             // that dropAndLoad watches.
             QObject* sources = w.pages.windowObject("sources");
             return w.pages.drop(QStringLiteral("uploadDropArea"), {w.tileset}) &&
                    w.pages.waitFor([&] { return sources->property("outputFile").value<QObject*>() != nullptr; },
                                    stepWaitMs); },
         {"add-file-drop-upload"}},
        {"destinations", [](Walk& w) { return w.shown("uploadInputNextButton") && w.click("uploadInputNextButton"); },
         {"page-select-upload"}},
        {"Velmora Cloud", [](Walk& w) { return w.shown("uploadVelmoraChoice") && w.click("uploadVelmoraChoice"); },
         {"page-velmora-upload"}},
        {"quit from the menu", [](Walk& w) { return w.trigger("quitAction"); }, {"quit-menu"}},
    };
    return table;
}

int runScreens(PageDriver& pages, const QStringList& arguments)
{
    // Checked before anything is touched: status 2 stands for wrong usage, apart from the 1 of a
    // failed walk.
    if (arguments.size() != 5) {
        std::cerr << "usage: screens COLLECTOR_LOG RASTER TILESET SYSTEM CUTLINE\n";
        return 2;
    }
    const CollectorLog collected(arguments.at(0));
    MessageAnswers messages(pages, false);
    ListedChooser chooser;
    // The paths are made absolute because a file URL has no current directory to resolve a
    // relative one against.
    Walk walk{pages, chooser, QUrl::fromLocalFile(QFileInfo(arguments.at(1)).absoluteFilePath()),
              QUrl::fromLocalFile(QFileInfo(arguments.at(2)).absoluteFilePath()),
              QUrl::fromLocalFile(QFileInfo(arguments.at(3)).absoluteFilePath()),
              QUrl::fromLocalFile(QFileInfo(arguments.at(4)).absoluteFilePath())};
    int missing = 0;
    bool first = true;
    // A step that fails ends the walk, as the later ones would start from the wrong page. A
    // missing event is only counted, and the walk goes on.
    for (const Step& step : steps()) {
        // The start page's event leaves before the walk begins.
        QList<int> before;
        // Labels return in later steps: "page-tasks" is caused by queuing the render and again by
        // going back to the list. Counting before the action keeps the earlier event from passing
        // for the new one: with 1 before, the second step needs 2. The first step compares with 0,
        // so an event already in the log counts.
        for (const QString& label : step.labels) before << (first ? 0 : collected.count(label));
        first = false;
        if (!step.act(walk)) {
            std::cerr << "walkthrough: step \"" << step.what << "\" could not be done\n";
            return 1;
        }
        // The labels are waited for one after another, each with its own time limit. Their order
        // in the log does not matter, since an event that came during an earlier wait is found at
        // the first look.
        for (int i = 0; i < step.labels.size(); ++i) {
            const QString& label = step.labels.at(i);
            const bool came = pages.waitFor([&] { return collected.count(label) > before.at(i); }, stepWaitMs);
            // The flush puts each result out at once, which matters as the last step asks the
            // program to quit.
            std::cout << (came ? "screen: " : "missing: ") << label.toStdString() << std::endl;
            if (!came) ++missing;
        }
    }
    return missing == 0 ? 0 : 1;
}

// Constructed during static initialisation, so the command is registered without a call from
// elsewhere.
const CommandRegistration screensCommand({QStringLiteral("screens"), QStringLiteral("COLLECTOR_LOG RASTER TILESET SYSTEM CUTLINE"),
                                          runScreens});

}  // namespace

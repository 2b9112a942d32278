// The settings window, opened from the menu:
//   settings-save   a change saved reaches the settings file and the window closes;
//   settings-close  a change left unsaved is undone when the window closes;
//   settings-reset  RESET asks first: NO keeps the settings, YES puts the defaults back;
//   settings-watermark  a text watermark is not saved without its text; with
//                   it, the preview shows and the choice is saved.

#include <memory>

#include <QVariant>

#include "e2e/screenshots.h"
#include "e2e/steps.h"
#include "walkthrough/command_table.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"

namespace {

using e2e::check;

const QString window = QStringLiteral("globalSettingsWindow");
const QString compatibilityCheck = QStringLiteral("settingsMBTilesCompatibilityCheck");
const QString compatibilityLine = QStringLiteral("MBTilesCompatibility=true");

// The menu action only starts the opening, so the window is waited for and given time to draw
// before a scenario clicks in it.
bool openSettings(PageDriver& pages)
{
    if (!e2e::trigger(pages, QStringLiteral("settingsAction")) || !e2e::waitShown(pages, window)) return false;
    pages.settle(300);
    return true;
}

// Reads the live value in the settings object, which can differ from the file until a save.
bool compatibility(PageDriver& pages) { return pages.contextObject("settings")->property("MBTilesCompatibility").toBool(); }

// Clicks the check, saves, and looks at both the file and the live value. Returns 0 on success and
// 1 on the first failed step, as the other scenarios here do.
int saveScenario(PageDriver& pages)
{
    if (!openSettings(pages) || !e2e::screenshotPage(pages, window)) return 1;
    // One click must turn the setting on, so the scenario needs it to start as false; a settings
    // file that already holds true fails here.
    if (!pages.click(compatibilityCheck) || !check(compatibility(pages), QStringLiteral("the check sets the setting")))
        return 1;
    if (!pages.click(QStringLiteral("settingsSaveButton")) || !e2e::waitShown(pages, window, false)) return 1;
    // The window may be gone before the text is in the file, so the file is polled.
    const bool written = pages.waitFor([] { return e2e::settingsFileText().contains(compatibilityLine); }, e2e::stepTimeoutMs);
    return check(written, QStringLiteral("the settings file holds ") + compatibilityLine) &&
                   check(compatibility(pages), QStringLiteral("the saved value stays"))
               ? 0
               : 1;
}

// The same click as in the save scenario, but left by the cancel button. The live value must be
// true before closing; otherwise finding false afterwards would prove nothing.
int closeScenario(PageDriver& pages)
{
    if (!openSettings(pages) || !pages.click(compatibilityCheck) ||
        !check(compatibility(pages), QStringLiteral("the check sets the setting")))
        return 1;
    if (!pages.click(QStringLiteral("settingsCancelButton")) || !e2e::waitShown(pages, window, false)) return 1;
    // A missing line cannot be waited for, since such a wait would end at once. The pause gives a
    // late write time to land before the file is read.
    pages.settle(200);
    return check(!compatibility(pages), QStringLiteral("closing restores the earlier value")) &&
                   check(!e2e::settingsFileText().contains(compatibilityLine), QStringLiteral("nothing was written"))
               ? 0
               : 1;
}

// Clicks RESET and answers its question; true when one question was shown.
bool resetAnswering(PageDriver& pages, bool answerNo)
{
    // Made before the click so that it is there when the question opens. Each call has its own
    // object, so the expected count of one belongs to this click alone.
    MessageAnswers answers(pages, answerNo);
    if (!pages.click(QStringLiteral("settingsResetButton"))) return false;
    // Waits until the question has been both shown and closed, so callers read the settings after
    // the answer.
    return check(pages.waitFor([&] { return answers.shown() == 1 && !answers.open(); }, e2e::stepTimeoutMs),
                 QStringLiteral("RESET asks once"));
}

// Puts a non-default scheme in the file first, then resets twice in the same open window: NO must
// leave the scheme at 2, YES must bring it to 0 and remove its entry.
int resetScenario(PageDriver& pages)
{
    QObject* settings = pages.contextObject("settings");
    // A tiling scheme other than the default, saved.
    settings->setProperty("tilingScheme", 2);
    // Called by name through the meta-object, with the result unused; the wait on the file below
    // is what shows that the save took place.
    QMetaObject::invokeMethod(settings, "save");
    if (!check(pages.waitFor([] { return e2e::settingsFileText().contains(QStringLiteral("tilingScheme=2")); },
                             e2e::stepTimeoutMs),
               QStringLiteral("the scheme is saved")))
        return 1;

    if (!openSettings(pages) || !resetAnswering(pages, true) ||
        !check(settings->property("tilingScheme").toInt() == 2, QStringLiteral("NO keeps the settings")))
        return 1;
    if (!resetAnswering(pages, false) ||
        !check(settings->property("tilingScheme").toInt() == 0, QStringLiteral("YES resets the scheme")))
        return 1;
    // Looks for the key alone, so a written tilingScheme=0 would fail too: the entry has to go.
    // Waiting for its absence means something here because the file was seen to hold it earlier.
    const bool removed = pages.waitFor([] { return !e2e::settingsFileText().contains(QStringLiteral("tilingScheme")); },
                                       e2e::stepTimeoutMs);
    return check(removed, QStringLiteral("the reset scheme leaves the settings file")) ? 0 : 1;
}

// Tries to save twice: first with no text, which must bring one message and leave the window open,
// then with a text, which must show a preview, close the window and reach the file.
int watermarkScenario(PageDriver& pages)
{
    if (!openSettings(pages) || !pages.click(QStringLiteral("settingsTextWatermarkRadio"))) return 1;
    {
        // The block ends the answering object's life before the second save, which is expected to
        // raise no message.
        MessageAnswers answers(pages, false);
        if (!pages.click(QStringLiteral("settingsSaveButton")) ||
            !check(pages.waitFor([&] { return answers.shown() == 1 && !answers.open(); }, e2e::stepTimeoutMs),
                   QStringLiteral("an empty watermark text is refused")) ||
            !check(pages.find(window)->property("visible").toBool(), QStringLiteral("the window stays open")))
            return 1;
    }
    if (!pages.type(QStringLiteral("settingsWatermarkTextField"), QStringLiteral("Velmora"), true)) return 1;
    // The preview is given time to appear after the typing; a non-empty source is taken as the
    // sign that it has.
    const bool preview = pages.waitFor([&] {
        return !pages.find(QStringLiteral("settingsWatermarkPreview"))->property("source").toString().isEmpty();
    }, e2e::stepTimeoutMs);
    if (!check(preview, QStringLiteral("the text shows its preview")) || !e2e::screenshotPage(pages, window) ||
        !pages.click(QStringLiteral("settingsSaveButton")) || !e2e::waitShown(pages, window, false))
        return 1;
    const bool written = pages.waitFor([] {
        // Both entries are looked for in one reading of the file, so they must be there together.
        const QString text = e2e::settingsFileText();
        return text.contains(QStringLiteral("use=2")) && text.contains(QStringLiteral("text=Velmora"));
    }, e2e::stepTimeoutMs);
    return check(written, QStringLiteral("the text watermark is saved")) ? 0 : 1;
}

// These objects are built during static initialisation, before main runs, and tie each command
// name to its scenario. The lambdas ignore the command's arguments and pass the scenario's 0 or 1
// on as the result.
const CommandRegistration saveRegistration({QStringLiteral("settings-save"), QString(),
                                            [](PageDriver& pages, const QStringList&) { return saveScenario(pages); }});
const CommandRegistration closeRegistration({QStringLiteral("settings-close"), QString(),
                                             [](PageDriver& pages, const QStringList&) { return closeScenario(pages); }});
const CommandRegistration resetRegistration({QStringLiteral("settings-reset"), QString(),
                                             [](PageDriver& pages, const QStringList&) { return resetScenario(pages); }});
const CommandRegistration watermarkRegistration({QStringLiteral("settings-watermark"), QString(),
                                                 [](PageDriver& pages, const QStringList&) { return watermarkScenario(pages); }});

}  // namespace

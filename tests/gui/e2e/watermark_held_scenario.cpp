// settings-watermark-held: a saved text watermark; in Settings, Image is
// clicked and the file chosen is one whose read waits (a raster of the
// tests' slow driver with its gate closed). CANCEL while it is read, then
// the gate opens: the reopened window shows the Text choice with its text,
// not the image's, and the store keeps the text watermark.

#include <fstream>

#include <QDir>
#include <QFile>
#include <QQuickItem>

#include "e2e/screenshots.h"
#include "e2e/steps.h"
#include "guitestkit/slow_read_gate.h"
#include "tools/main_thread_guard/driver_scope.h"
#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/page_driver.h"

namespace {

using e2e::check;

const QString window = QStringLiteral("globalSettingsWindow");

// While the gate file exists, every open and read of the held raster waits;
// the gate opens when this goes, whatever the scenario's end.
class HeldRaster {
public:
    explicit HeldRaster(const QDir& folder)
        : path(folder.filePath(QStringLiteral("held.slowread"))), gate_(folder.filePath(QStringLiteral("gate")))
    {
        const DriverFileScope driver;  // the scenario's own files
        std::ofstream(QFile::encodeName(path).constData()) << "32 16 0 0 " << QFile::encodeName(gate_).constData();
        std::ofstream(QFile::encodeName(gate_).constData()) << "closed";
    }
    ~HeldRaster() { open(); }
    HeldRaster(const HeldRaster&) = delete;
    HeldRaster& operator=(const HeldRaster&) = delete;

    void open()
    {
        const DriverFileScope driver;
        QFile::remove(gate_);
    }

    const QString path;

private:
    const QString gate_;
};

bool openSettings(PageDriver& pages)
{
    if (!e2e::trigger(pages, QStringLiteral("settingsAction")) || !e2e::waitShown(pages, window)) return false;
    pages.settle(300);
    return true;
}

bool radioChecked(PageDriver& pages, const QString& radio)
{
    QObject* button = pages.find(radio);
    return button && button->property("checked").toBool();
}

// The window shows the text watermark: its radio alone checked, the text
// fields with the text.
bool showsTextWatermark(PageDriver& pages, const QString& text)
{
    const bool radios = pages.waitFor([&] {
        return radioChecked(pages, QStringLiteral("settingsTextWatermarkRadio")) &&
               !radioChecked(pages, QStringLiteral("settingsImageWatermarkRadio")) &&
               !radioChecked(pages, QStringLiteral("settingsNoWatermarkRadio"));
    }, e2e::stepTimeoutMs);
    auto* field = pages.item(QStringLiteral("settingsWatermarkTextField"));
    return check(radios, QStringLiteral("the Text choice alone is checked")) &&
           check(field && field->isVisible() && field->property("text").toString() == text,
                 QStringLiteral("the text field shows ") + text);
}

int heldWatermarkScenario(PageDriver& pages)
{
    guitest::loadSlowReadDriver();
    const QString text = QStringLiteral("Velmora");
    QObject* settings = pages.contextObject("settings");
    QMetaObject::invokeMethod(settings, "setWatermarkText", Q_ARG(QString, text), Q_ARG(bool, false));
    settings->setProperty("useWatermark", 2);
    QMetaObject::invokeMethod(settings, "save");
    if (!check(pages.waitFor([] { return e2e::settingsFileText().contains(QStringLiteral("use=2")); },
                             e2e::stepTimeoutMs),
               QStringLiteral("the text watermark is saved")))
        return 1;

    HeldRaster held(QDir(e2e::artifactsFolder(QStringLiteral("watermark-held"))));
    ListedChooser chooser;
    chooser.answers = {held.path};
    if (!openSettings(pages) || !showsTextWatermark(pages, text) ||
        !pages.click(QStringLiteral("settingsImageWatermarkRadio")) ||
        !check(pages.waitFor([&] { return settings->property("watermarkLoading").toBool(); }, e2e::stepTimeoutMs),
               QStringLiteral("the chosen image is being read")) ||
        !pages.click(QStringLiteral("settingsCancelButton")) || !e2e::waitShown(pages, window, false))
        return 1;
    held.open();
    if (!check(pages.waitFor([&] { return !settings->property("watermarkLoading").toBool(); }, e2e::stepTimeoutMs),
               QStringLiteral("no image is being read after CANCEL")))
        return 1;

    if (!openSettings(pages) || !showsTextWatermark(pages, text) || !e2e::screenshotPage(pages, window)) return 1;
    QMetaObject::invokeMethod(pages.object(window), "close");
    const QString stored = e2e::settingsFileText();
    return check(stored.contains(QStringLiteral("use=2")) && !stored.contains(QStringLiteral("held.slowread")),
                 QStringLiteral("the store keeps the text watermark"))
               ? 0
               : 1;
}

const CommandRegistration registration({QStringLiteral("settings-watermark-held"), QString(),
                                        [](PageDriver& pages, const QStringList&) { return heldWatermarkScenario(pages); }});

}  // namespace

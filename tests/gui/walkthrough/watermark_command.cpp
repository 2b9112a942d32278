// watermark [IMAGE]: waits until the watermark configured at start was read
// (each message shown, then or later, is printed as "message: ..."), opens
// Settings and prints "watermark: opened: CHOICE", CHOICE being the radio
// checked (None, Image or Text) followed, for Image, by the image path the
// window shows. With IMAGE it then clicks Image with the file dialog
// cancelled, clicks Image again answering IMAGE and, once the image was
// read, clicks CHANGE with the dialog cancelled, printing the choice after
// each ("watermark: image, dialog cancelled: ...", "watermark: image, file
// chosen: ...", "watermark: change, dialog cancelled: ..."), and saves;
// without it the window is closed unsaved.

#include <iostream>

#include <QFileInfo>
#include <QQuickItem>

#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"
#include "walkthrough/support_forms.h"

namespace {

const QString settingsWindow = QStringLiteral("globalSettingsWindow");

bool watermarkRead(PageDriver& pages)
{
    QObject* settings = pages.contextObject("settings");
    return settings && pages.waitFor([settings] { return !settings->property("watermarkLoading").toBool(); },
                                     PageDriver::stepTimeoutMs);
}

// The radio checked, and the path shown beside an image.
QString shownChoice(PageDriver& pages)
{
    const struct {
        const char* radio;
        const char* choice;
    } radios[] = {{"settingsNoWatermarkRadio", "None"},
                  {"settingsImageWatermarkRadio", "Image"},
                  {"settingsTextWatermarkRadio", "Text"}};
    QStringList checked;
    for (const auto& radio : radios) {
        QObject* button = pages.object(QLatin1String(radio.radio));
        if (button && button->property("checked").toBool()) checked << QLatin1String(radio.choice);
    }
    QString shown = checked.isEmpty() ? QStringLiteral("nothing") : checked.join(QLatin1Char('+'));
    if (checked == QStringList{QStringLiteral("Image")}) {
        auto* path = pages.item(QStringLiteral("settingsWatermarkPathLabel"));
        shown += QLatin1Char(' ') + (path && path->isVisible() ? path->property("text").toString() : QStringLiteral("(no path shown)"));
    }
    return shown;
}

void printChoice(PageDriver& pages, const char* step)
{
    std::cout << "watermark: " << step << ": " << shownChoice(pages).toStdString() << std::endl;
}

// Clicks the control with the file dialog answering `answer` (cancelled when
// empty) and waits until the image chosen, if any, was read.
bool clickChoosing(PageDriver& pages, ListedChooser& chooser, const QString& control, const QString& answer)
{
    chooser.answers = answer.isEmpty() ? QStringList() : QStringList{answer};
    return pages.click(control) && watermarkRead(pages);
}

int runWatermark(PageDriver& pages, const QStringList& arguments)
{
    if (arguments.size() > 1) {
        std::cerr << CommandTable::usage().toStdString() << '\n';
        return 2;
    }
    const QString image = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).absoluteFilePath();
    ListedChooser chooser;
    MessageAnswers messages(pages, false);
    if (!watermarkRead(pages) || !supportforms::open(pages, QStringLiteral("settingsAction"), settingsWindow)) return 1;
    printChoice(pages, "opened");
    if (image.isEmpty()) {
        QMetaObject::invokeMethod(pages.object(settingsWindow), "close");
        return 0;
    }
    if (!clickChoosing(pages, chooser, QStringLiteral("settingsImageWatermarkRadio"), QString())) return 1;
    printChoice(pages, "image, dialog cancelled");
    if (!clickChoosing(pages, chooser, QStringLiteral("settingsImageWatermarkRadio"), image)) return 1;
    printChoice(pages, "image, file chosen");
    if (!clickChoosing(pages, chooser, QStringLiteral("settingsWatermarkPathButton"), QString())) return 1;
    printChoice(pages, "change, dialog cancelled");
    return supportforms::submitUntilClosed(pages, QStringLiteral("settingsSaveButton"), settingsWindow) ? 0 : 1;
}

const CommandRegistration watermark({QStringLiteral("watermark"), QStringLiteral("[IMAGE]"), runWatermark});

}  // namespace

// update [--install]: waits for the update dialog that the start-up check
// opens and prints "dialog: TEXT" (its offer line); with --install presses
// INSTALL UPDATE and prints "quit" when the program quits within 10 s.
// Messages on the way are printed and answered as the other commands do.

#include <iostream>

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>

#include "walkthrough/command_table.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"

namespace {

constexpr int kDialogWaitMs = 60000;
constexpr int kQuitWaitMs = 10000;
constexpr int kLeaveMs = 1500;

// Notes the application's quit request (the quit event of quit()).
class QuitWatch : public QObject {
public:
    QuitWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~QuitWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool quitRequested = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) quitRequested = true;
        return false;
    }
};

int runUpdate(PageDriver& pages, const QStringList& arguments)
{
    const bool install = arguments.contains(QStringLiteral("--install"));
    MessageAnswers messages(pages, false);
    QObject* dialog = pages.object(QStringLiteral("updateDialog"));
    if (!dialog) return 1;
    if (!pages.waitFor([dialog] { return dialog->property("opened").toBool(); }, kDialogWaitMs)) {
        std::cerr << "the update dialog did not open\n";
        return 1;
    }
    const QString text = pages.object(QStringLiteral("updateDialogText"))->property("text").toString();
    std::cout << "dialog: " << MessageAnswers::oneLine(text, false).toStdString() << std::endl;
    if (!install) {
        pages.settle(kLeaveMs);  // the dialog's usage event leaves before the program ends
        return 0;
    }

    QuitWatch quit;
    if (!pages.click(QStringLiteral("updateInstallButton"))) return 1;
    pages.waitFor([&] { return quit.quitRequested || pages.quitting(); }, kQuitWaitMs);
    if (quit.quitRequested || pages.quitting()) {
        std::cout << "quit" << std::endl;
        return 0;
    }
    // Let the message of a failed start be shown and printed.
    pages.waitFor([&] { return messages.shown() > 0 && !messages.open(); }, 2000);
    return 0;
}

const CommandRegistration updateCommand({QStringLiteral("update"), QStringLiteral("[--install]"), runUpdate});

}  // namespace

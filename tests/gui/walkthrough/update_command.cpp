// update [--install | --startup]: waits for the update dialog that the
// start-up check opens and prints "dialog: TEXT" (its offer line); with
// --install presses INSTALL UPDATE and prints "quit" when the program quits
// within 10 s. With --startup it waits instead until the start-up is over
// and a feed check it began, if any, has ended, and prints "start-up over"
// (then "dialog: TEXT" when a dialog opened): a feed request made at
// start-up has reached the server by then. Messages on the way are printed
// and answered as the other commands do.

#include <iostream>

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkReply>
#include <QVariant>

#include "support/updates/fv_updater.h"
#include "walkthrough/command_table.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"

namespace {

constexpr int kDialogWaitMs = 60000;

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

void printDialog(PageDriver& pages)
{
    const QString text = pages.object(QStringLiteral("updateDialogText"))->property("text").toString();
    std::cout << "dialog: " << MessageAnswers::oneLine(text, false).toStdString() << std::endl;
}

// The command runs once the main window is loaded, so the start-up check,
// when it runs, has begun its download by now.
int waitOutStartup(PageDriver& pages, QObject* dialog)
{
    const FvUpdater* feed = FvUpdater::instance();
    if (!pages.waitFor([feed] { return !feed->checking(); }, kDialogWaitMs)) {
        std::cerr << "the feed check did not end\n";
        return 1;
    }
    std::cout << "start-up over" << std::endl;
    if (dialog->property("visible").toBool()) printDialog(pages);
    return 0;
}

int runUpdate(PageDriver& pages, const QStringList& arguments)
{
    const bool install = arguments.contains(QStringLiteral("--install"));
    MessageAnswers messages(pages, false);
    QObject* dialog = pages.object(QStringLiteral("updateDialog"));
    if (!dialog) return 1;
    if (arguments.contains(QStringLiteral("--startup"))) return waitOutStartup(pages, dialog);
    if (!pages.waitFor([dialog] { return dialog->property("opened").toBool(); }, kDialogWaitMs)) {
        std::cerr << "the update dialog did not open\n";
        return 1;
    }
    printDialog(pages);
    if (!install) {
        // The dialog's usage events have left, and been answered, before the program ends.
        QObject* analytics = pages.contextObject("analytics");
        if (!analytics) {
            std::cerr << "no analytics service\n";
            return 1;
        }
        pages.waitFor([analytics] { return analytics->findChildren<QNetworkReply*>().isEmpty(); }, kDialogWaitMs);
        return 0;
    }

    QuitWatch quit;
    if (!pages.click(QStringLiteral("updateInstallButton"))) return 1;
    // The program quits for the updater, or shows why it could not start it.
    const auto quitting = [&] { return quit.quitRequested || pages.quitting(); };
    pages.waitFor([&] { return quitting() || (messages.shown() > 0 && !messages.open()); }, kDialogWaitMs);
    if (quitting()) std::cout << "quit" << std::endl;
    return 0;
}

const CommandRegistration updateCommand({QStringLiteral("update"), QStringLiteral("[--install | --startup]"), runUpdate});

}  // namespace

// messages: the message dialog answers each display once, by its buttons,
// its close button or Esc (not for questions); messages with details show
// them with "Wrap text"; the Yes button sits on the side asked for; the
// buttons of a question of one line or of several lie inside the dialog. The
// first one of the run is drawn on the screen itself, keeps its line break
// and opens only its web link.

#include <functional>
#include <vector>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtTest/QTest>

#include "app/messages/error_service.h"
#include "e2e/screen_picture.h"
#include "e2e/screenshots.h"
#include "e2e/steps.h"
#include "fakes/link_catcher.h"
#include "walkthrough/command_table.h"
#include "walkthrough/page_driver.h"

namespace {

using e2e::check;

QQuickWindow* dialogWindow(PageDriver& pages) { return qobject_cast<QQuickWindow*>(pages.find(QStringLiteral("messageDialog"))); }

// Esc as the user presses it: on the dialog once the window system gave it
// the keyboard. A key sent before that meets no shortcut (they answer the
// focused window only) and is lost, as it would be for the user.
bool pressEscape(PageDriver& pages)
{
    QQuickWindow* dialog = dialogWindow(pages);
    if (!check(pages.waitFor([dialog] { return QGuiApplication::focusWindow() == dialog; }, e2e::stepTimeoutMs),
               QStringLiteral("the dialog takes the keyboard")))
        return false;
    QTest::keyClick(dialog, Qt::Key_Escape);
    // What the key started, and anything it posted, has run.
    pages.settle(0);
    return true;
}

struct MessageCase {
    QString name;
    // Shows the message or asks the question; the question's answer, or -1.
    std::function<int(ErrorService&)> show;
    // What the user does once it is on screen; false when a check failed.
    std::function<bool(PageDriver&)> act;
    int expected;  // the answer, or -1 for a message
};

bool clickAfterEscape(PageDriver& pages)
{
    const bool pressed = pressEscape(pages);
    return check(dialogWindow(pages)->isVisible(), QStringLiteral("Esc leaves a question open")) && pressed &&
           pages.click(QStringLiteral("messageNoButton"));
}

bool detailsShown(PageDriver& pages)
{
    QQuickWindow* dialog = dialogWindow(pages);
    QQuickItem* wrap = pages.item(QStringLiteral("messageWrapCheck"));
    const bool shown = check(dialog->width() >= 600 && dialog->height() >= 400, QStringLiteral("details need 600 x 400")) &&
                       check(wrap && wrap->isVisible() && wrap->property("checked").toBool(),
                             QStringLiteral("\"Wrap text\" is shown ticked")) &&
                       e2e::screenshotPage(pages, QStringLiteral("messageDialog"));
    return shown && pages.click(wrap) &&
           check(pages.item(QStringLiteral("messageDetails"))->property("wrapMode").toInt() == 0,
                 QStringLiteral("unticked, the details do not wrap")) &&
           pages.click(QStringLiteral("messageYesButton"));
}

const QString webLink = QStringLiteral("https://velmora.example/help");
const QString fileLink = QStringLiteral("file:///etc/hostname");

// The first dialog of the run: drawn on the screen, two lines, and of its
// two links only the web one reaches the desktop.
bool drawnWithLinesAndWebLink(PageDriver& pages)
{
    QQuickItem* text = pages.item(QStringLiteral("messageText"));
    fakes::LinkCatcher links({QStringLiteral("https"), QStringLiteral("file")});
    for (const QString& link : {fileLink, webLink}) QMetaObject::invokeMethod(text, "linkActivated", Q_ARG(QString, link));
    const bool drawn = e2e::drawnOnScreen(pages, dialogWindow(pages), QStringLiteral("messageDialog"));
    const bool lines = check(text->property("lineCount").toInt() == 2, QStringLiteral("the message keeps its line break: lines ") +
                                                                           text->property("lineCount").toString());
    const bool opened = check(links.opened == QList<QUrl>{QUrl(webLink)}, QStringLiteral("only the https link is opened"));
    return pages.click(QStringLiteral("messageYesButton")) && drawn && lines && opened;
}

bool buttonInside(PageDriver& pages, const QString& name)
{
    QQuickWindow* dialog = dialogWindow(pages);
    const QRectF window(0, 0, dialog->width(), dialog->height());
    QQuickItem* button = pages.item(name);
    if (!check(button && button->isVisible(), name + QStringLiteral(" is shown"))) return false;
    const QRectF rect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    return check(window.contains(rect), QStringLiteral("%1 at %2,%3 %4x%5 lies inside the %6x%7 dialog")
                                            .arg(name).arg(rect.x()).arg(rect.y()).arg(rect.width())
                                            .arg(rect.height()).arg(window.width()).arg(window.height()));
}

// Both buttons of a question lie wholly inside the dialog's window once it
// has drawn its first frame, whatever the length of the text; YES is
// clicked there (and answered even when it lies outside, so that the run
// goes on).
bool buttonsInside(PageDriver& pages)
{
    QQuickWindow* dialog = dialogWindow(pages);
    SignalCounter frames(dialog, SIGNAL(frameSwapped()));
    dialog->update();
    const bool inside = check(pages.waitFor([&] { return frames.count() > 0; }, e2e::stepTimeoutMs),
                              QStringLiteral("the dialog draws a frame")) &&
                        buttonInside(pages, QStringLiteral("messageYesButton")) &&
                        buttonInside(pages, QStringLiteral("messageNoButton"));
    if (inside) return pages.click(QStringLiteral("messageYesButton"));
    QMetaObject::invokeMethod(dialog, "answer", Q_ARG(QVariant, QVariant(int(ErrorService::Yes))));
    return false;
}

bool yesOnTheRight(PageDriver& pages)
{
    QQuickItem* yes = pages.item(QStringLiteral("messageYesButton"));
    QQuickItem* no = pages.item(QStringLiteral("messageNoButton"));
    return check(yes && no && yes->x() > no->x(), QStringLiteral("Yes sits right of No")) && pages.click(yes);
}

int ask(ErrorService& error, ErrorService::ButtonPosition position = ErrorService::ButtonLeft,
        const QString& text = QStringLiteral("Go on?"))
{
    return error.raiseQuestion(text, QString(), ErrorService::MessageQuestion, position);
}

// Questions of one line, of several lines and of more lines than the
// dialog's first height holds.
MessageCase buttonsInsideCase(const QString& name, const QString& text)
{
    return {QStringLiteral("question of ") + name + QStringLiteral(", buttons inside"),
            [text](ErrorService& e) { return ask(e, ErrorService::ButtonLeft, text); }, buttonsInside,
            ErrorService::Yes};
}

const std::vector<MessageCase>& cases()
{
    static const std::vector<MessageCase> table{
        {QStringLiteral("message with a line break and links"),
         [](ErrorService& e) {
             e.requestShowMessage(ErrorService::MessageInfo,
                                  QStringLiteral("First line\nSecond: <a href=\"%1\">a file</a>, <a href=\"%2\">help</a>")
                                      .arg(fileLink, webLink));
             return -1;
         },
         drawnWithLinesAndWebLink, -1},
        buttonsInsideCase(QStringLiteral("one line"), QStringLiteral("Go on?")),
        buttonsInsideCase(QStringLiteral("three lines"), QStringLiteral("First.\nSecond.\nGo on?")),
        buttonsInsideCase(QStringLiteral("twelve lines"), QStringLiteral("A line.\n").repeated(11) + QStringLiteral("Go on?")),
        buttonsInsideCase(QStringLiteral("wrapped lines"),
                          QStringLiteral("This question is long enough to wrap onto several lines of the dialog. ")
                                  .repeated(3) + QStringLiteral("Go on?")),
        {QStringLiteral("question, NO after Esc"), [](ErrorService& e) { return ask(e); }, clickAfterEscape,
         ErrorService::No},
        {QStringLiteral("question, window closed"), [](ErrorService& e) { return ask(e); },
         [](PageDriver& p) { return dialogWindow(p)->close(); }, ErrorService::Cancel},
        {QStringLiteral("question, YES on the right"), [](ErrorService& e) { return ask(e, ErrorService::ButtonRight); },
         yesOnTheRight, ErrorService::Yes},
        {QStringLiteral("message, Esc"),
         [](ErrorService& e) { e.requestShowMessage(ErrorService::MessageWarning, QStringLiteral("Careful.")); return -1; },
         [](PageDriver& p) { return pressEscape(p); }, -1},
        {QStringLiteral("message with details, ok"),
         [](ErrorService& e) {
             e.requestShowMessage(ErrorService::MessageError, QStringLiteral("It failed."), QString(),
                                  QStringLiteral("line one\nline two, rather longer than the window is wide, to wrap"));
             return -1;
         },
         detailsShown, -1},
    };
    return table;
}

int messagesScenario(PageDriver& pages)
{
    auto* error = qobject_cast<ErrorService*>(pages.contextObject("error"));
    QObject* dialog = pages.find(QStringLiteral("messageDialog"));
    if (!check(error && dialog, QStringLiteral("the error service and the message dialog exist"))) return 1;
    int failures = 0;
    for (const MessageCase& messageCase : cases()) {
        bool acted = false;
        bool acting = false;
        QElapsedTimer waiting;  // since the display was asked for, then since its act returned
        waiting.start();
        QObject context;
        // Acts once the dialog is on screen, from the event loop that waits.
        // A display still unanswered a step's backstop later fails the case
        // and is answered Cancel, so that the run goes on.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &context, [&] {
            if (acting) return;
            if (!acted && dialogWindow(pages)->isVisible()) {
                acted = acting = true;
                if (!messageCase.act(pages)) ++failures;
                acting = false;
                waiting.start();
                return;
            }
            if (waiting.elapsed() < e2e::stepTimeoutMs) return;
            check(false, messageCase.name + QStringLiteral(": unanswered; answered Cancel"));
            ++failures;
            QMetaObject::invokeMethod(dialogWindow(pages), "answer", Q_ARG(QVariant, QVariant(int(ErrorService::Cancel))));
            waiting.start();
        });
        poll.start(50);
        const int answer = messageCase.show(*error);
        poll.stop();
        const bool ok = check(acted, messageCase.name + QStringLiteral(": shown")) &&
                        check(answer == messageCase.expected, messageCase.name + QStringLiteral(": answer ") +
                                                                  QString::number(answer)) &&
                        check(!dialogWindow(pages)->isVisible(), messageCase.name + QStringLiteral(": closed"));
        if (!ok) ++failures;
    }
    return failures == 0 ? 0 : 1;
}

const CommandRegistration messagesRegistration({QStringLiteral("messages"), QString(),
                                                [](PageDriver& pages, const QStringList&) { return messagesScenario(pages); }});

}  // namespace

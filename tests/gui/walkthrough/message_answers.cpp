/*
 * Answers the program's message dialog without a person. The dialog's shown() signal runs
 * onOpened(), which records and prints the message, picks a button and clicks it one event loop
 * turn later. The answers therefore come while the event loop runs, for instance inside the
 * driver's waits.
 */
#include "walkthrough/message_answers.h"

#include <iostream>

#include <QQuickItem>
#include <QTextDocumentFragment>
#include <QTimer>

#include "walkthrough/page_driver.h"

MessageAnswers::MessageAnswers(PageDriver& pages, bool answerNo) : pages_(pages), answerNo_(answerNo)
{
    // The dialog has to exist by now: without it nothing is connected and later messages stay
    // unanswered.
    if (QObject* dialog = pages_.object(QStringLiteral("messageDialog")))
        connect(dialog, SIGNAL(shown()), this, SLOT(onOpened()));
}

bool MessageAnswers::open() const
{
    QObject* dialog = pages_.object(QStringLiteral("messageDialog"));
    return dialog && dialog->property("visible").toBool();
}

QString MessageAnswers::oneLine(const QString& text, bool rich)
{
    QString lines = text;
    if (rich) {
        // HTML treats a newline as a space, so "a\nb" goes in as "a<br>b" and comes out as "a /
        // b".
        lines.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        lines = QTextDocumentFragment::fromHtml(lines).toPlainText();
        lines.replace(QChar::LineSeparator, QLatin1Char('\n'));
        lines.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    return lines.split(QLatin1Char('\n')).join(QStringLiteral(" / "));
}

void MessageAnswers::onOpened()
{
    ++shown_;
    QObject* dialog = pages_.object(QStringLiteral("messageDialog"));
    QObject* details = pages_.object(QStringLiteral("messageDetails"));
    const QString detailsText = details ? details->property("text").toString() : QString();
    QString line = QStringLiteral("%1: %2")
                       .arg(dialog->property("title").toString(),
                            oneLine(dialog->property("text").toString(), false));
    if (!detailsText.isEmpty()) line += QStringLiteral(" details: ") + oneLine(detailsText, false);
    seen_.append(line);
    std::cout << "message: " << line.toStdString() << std::endl;
    // A visible NO button marks a question; a plain message gets the YES button even when
    // answerNo_ is set.
    const bool question = pages_.item(QStringLiteral("messageNoButton"))->isVisible();
    const QString button = question && answerNo_ ? QStringLiteral("messageNoButton")
                                                 : QStringLiteral("messageYesButton");
    // This slot still runs inside the dialog's shown() signal, so the click waits for the next
    // turn.
    QTimer::singleShot(0, this, [this, button] { pages_.click(button); });
}

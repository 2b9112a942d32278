/*
 * Exercises the blocking conversation between ErrorService and the message dialog. On the main
 * thread a message or question emits showErrorMessage and waits in an event loop until setAnswer
 * is called, so the tests schedule their answers with zero timers before making the blocking call.
 * The fixture stands in for the dialog and records what it was asked to show. Further tests cover
 * core errors, calls from a worker thread, titles and line counts, and the links that may be
 * opened.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include "app/messages/error_service.h"
#include "guitestkit/message_capture.h"

namespace {

// What the message dialog was asked to show, in order.
struct Display {
    int type;
    QString title;
    QString message;
};

class ErrorServiceTest : public testing::Test {
protected:
    ErrorServiceTest()
    {
        // The connection has no receiver object, so the lambda runs directly inside the emission
        // and the display is recorded before the service starts to wait.
        QObject::connect(&errors, &ErrorService::showErrorMessage,
                         [this](int type, const QString& title, const QString& message) {
                             shown.append({type, title, message});
                         });
    }

    // Answers the display on screen once the event loop turns.
    void answerSoon(ErrorService::UserAnswer answer = ErrorService::Yes)
    {
        // Call this before the blocking call: once that waits, only a timer or another event can
        // still answer it, and without one the test would hang.
        QTimer::singleShot(0, &errors, [this, answer] { errors.setAnswer(answer); });
    }

    QStringList messages() const
    {
        QStringList texts;
        for (const Display& display : shown) texts.append(display.message);
        return texts;
    }

    ErrorService errors;
    QList<Display> shown;
};

// The first message waits while the timer asks for the second, which is queued and returns without
// being shown. The inner timer then answers the first and schedules an answer for the second. The
// outer call returns only after both have been shown.
TEST_F(ErrorServiceTest, QueuedMessagesShowOneAtATime)
{
    bool secondReturned = false;
    QTimer::singleShot(0, [&] {
        errors.requestShowMessage(ErrorService::MessageInfo, QStringLiteral("second"));
        secondReturned = true;
        EXPECT_EQ(messages(), QStringList({QStringLiteral("first")}));
        QTimer::singleShot(0, [&] {
            errors.setAnswer(ErrorService::Yes);
            answerSoon();
        });
    });
    errors.requestShowMessage(ErrorService::MessageError, QStringLiteral("first"));

    EXPECT_TRUE(secondReturned);
    EXPECT_EQ(messages(), QStringList({QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(shown.at(0).title, QStringLiteral("Error"));
    EXPECT_EQ(shown.at(1).title, QStringLiteral("Information"));
}

// The message takes the screen from the waiting question, so the scheduled Yes belongs to the
// message. The question still returns Cancel, since nobody answered it.
TEST_F(ErrorServiceTest, QuestionDisplacedByMessageReturnsCancelOnceMessageIsAnswered)
{
    bool messageReturned = false;
    QTimer::singleShot(0, [&] {
        answerSoon();
        errors.requestShowMessage(ErrorService::MessageWarning, QStringLiteral("displacing"));
        messageReturned = true;
    });
    const ErrorService::UserAnswer answer = errors.raiseQuestion(QStringLiteral("Apply?"));

    EXPECT_EQ(answer, ErrorService::Cancel);
    EXPECT_TRUE(messageReturned);
    EXPECT_EQ(shown.at(0).title, QStringLiteral("Question"));
    EXPECT_EQ(shown.at(0).type, ErrorService::MessageQuestion);
}

// While "first" is on screen, "second" is queued and the question takes over at once. The No ends
// the question; "first" is not shown again, and the queue continues with "second".
TEST_F(ErrorServiceTest, MessageDisplacedByQuestionCountsAsDismissedAndQueueGoesOn)
{
    ErrorService::UserAnswer questionAnswer = ErrorService::Cancel;
    QTimer::singleShot(0, [&] {
        errors.requestShowMessage(ErrorService::MessageInfo, QStringLiteral("second"));
        answerSoon(ErrorService::No);
        questionAnswer = errors.raiseQuestion(QStringLiteral("question"));
        // The queued message appears only after this callback is left, so it needs an answer of
        // its own or the outer call would never return.
        answerSoon();
    });
    errors.requestShowMessage(ErrorService::MessageError, QStringLiteral("first"));

    EXPECT_EQ(questionAnswer, ErrorService::No);
    EXPECT_EQ(messages(), QStringList({QStringLiteral("first"), QStringLiteral("question"),
                                       QStringLiteral("second")}));
}

TEST_F(ErrorServiceTest, AnswersOfAQuestion)
{
    answerSoon(ErrorService::Cancel);
    EXPECT_EQ(errors.raiseQuestion(QStringLiteral("closed")), ErrorService::Cancel);
    // Without an argument setAnswer means Yes.
    QTimer::singleShot(0, &errors, [this] { errors.setAnswer(); });
    EXPECT_EQ(errors.raiseQuestion(QStringLiteral("default answer")), ErrorService::Yes);
    errors.setAnswer(ErrorService::No);  // nothing waits: ignored
}

TEST_F(ErrorServiceTest, AnAnswerGivenWhileTheSignalIsEmittedEndsTheWait)
{
    // The answer arrives inside the emission, before any waiting has begun. It has to be
    // remembered, or raiseQuestion would wait for an answer that was already given.
    QObject::connect(&errors, &ErrorService::showErrorMessage, &errors,
                     [this] { errors.setAnswer(ErrorService::No); });
    EXPECT_EQ(errors.raiseQuestion(QStringLiteral("at once")), ErrorService::No);
}

TEST_F(ErrorServiceTest, QuietCoreErrorsAreClassifiedNotShown)
{
    // Code decides the severity within domain 8: 2 gives a warning and 3 an error. The first row
    // leaves the message unset and expects NoError.
    const struct {
        int domain;
        int code;
        bool hasMessage;
        int expected;
    } cases[] = {
        {0, -1, false, ErrorService::NoError},
        {8, 2, true, ErrorService::MessageWarning},
        {8, 3, true, ErrorService::MessageError},
        {1, 6, true, ErrorService::MessageError},
    };
    for (const auto& c : cases) {
        ErrorInfo* record = errors.coreError(true);
        record->domain = c.domain;
        record->code = c.code;
        if (c.hasMessage) record->message = "core message";
        // No answer is scheduled here, because a quiet error must return its class without showing
        // anything or waiting.
        EXPECT_EQ(errors.showCoreError(QString(), 0), c.expected) << c.domain << "/" << c.code;
    }
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ErrorServiceTest, CoreErrorsAreShownEscapedWithTheirContext)
{
    // Only the core's message is escaped: its angle brackets and ampersand become entities, while
    // the line break after the context sentence stays markup. Context 7 has no sentence, so the
    // message stands alone.
    const struct {
        int context;
        const char* expected;
    } cases[] = {
        {ErrorService::ContextTaskLoad, "Velmora Engine task cannot be loaded.<br/>Bad &lt;file&gt; a&amp;b"},
        {ErrorService::ContextTaskSave, "Velmora Engine task cannot be saved.<br/>Bad &lt;file&gt; a&amp;b"},
        {7, "Bad &lt;file&gt; a&amp;b"},
    };
    for (const auto& c : cases) {
        ErrorInfo* record = errors.coreError(false);
        record->domain = 1;
        record->code = 6;
        record->message = "Bad <file> a&b";
        answerSoon();
        EXPECT_EQ(errors.showCoreError(QString(), c.context), ErrorService::MessageError);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.last().message, QString::fromUtf8(c.expected));
        EXPECT_EQ(shown.last().title, QStringLiteral("Error"));
    }
}

// A worker must never wait for the dialog: its messages are posted to the main thread, its core
// error returns the class at once, and its question is refused with Cancel and a warning.
TEST_F(ErrorServiceTest, WorkerThreadsPostMessagesAndGetTheirOwnRecord)
{
    ErrorInfo* mainRecord = errors.coreError(false);
    mainRecord->message = "main thread's error";
    ErrorInfo* workerRecord = nullptr;
    int workerResult = -1;
    ErrorService::UserAnswer workerAnswer = ErrorService::Yes;

    QThread* worker = QThread::create([&] {
        errors.requestShowMessage(ErrorService::MessageWarning, QStringLiteral("from worker"));
        workerRecord = errors.coreError(false);
        workerRecord->domain = 1;
        workerRecord->code = 2;
        workerRecord->message = "worker's error";
        workerResult = errors.showCoreError(QString(), ErrorService::ContextTaskLoad);
        workerAnswer = errors.raiseQuestion(QStringLiteral("never asked"));
    });
    worker->start();
    // The main thread is blocked here, so a worker call that waited for an answer would deadlock.
    // It also means nothing posted can be shown before events are processed below.
    worker->wait();
    delete worker;

    // Only the addresses are compared; the worker's record is not read after its thread has ended.
    EXPECT_NE(workerRecord, mainRecord);
    EXPECT_EQ(*mainRecord->message, "main thread's error");
    EXPECT_EQ(workerResult, ErrorService::MessageError);
    EXPECT_EQ(workerAnswer, ErrorService::Cancel);
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("only be asked on the main thread")), 1);
    EXPECT_TRUE(shown.isEmpty());

    // Connected only now, this schedules one answer for each posted message as it is displayed.
    QObject::connect(&errors, &ErrorService::showErrorMessage, &errors, [this] { answerSoon(); });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages(), QStringList({QStringLiteral("from worker"),
                                       QStringLiteral("Velmora Engine task cannot be loaded.<br/>worker's error")}));
}

TEST(ErrorServiceText, DefaultTitlesAndLineCount)
{
    EXPECT_EQ(ErrorService::defaultTitle(ErrorService::MessageWarning), QStringLiteral("Warning"));
    // A type without a title of its own falls back to "Message".
    EXPECT_EQ(ErrorService::defaultTitle(4), QStringLiteral("Message"));
    ErrorService errors;
    const QString family = QStringLiteral("DejaVu Sans");
    EXPECT_EQ(errors.getLinesCount(QStringLiteral("one line"), family, 400, 14, 390), 1);
    EXPECT_EQ(errors.getLinesCount(QStringLiteral("a\nb\nc"), family, 400, 14, 390), 3);
}

// A message may quote outside text with links in it: only web and mail
// links reach the desktop's opener.
TEST(ErrorServiceText, OnlyWebAndMailLinksAreOpened)
{
    ErrorService errors;
    QList<QUrl> opened;
    // The replacement opener records the address instead of starting a program. It returns true,
    // so a false from openLink means that the link was refused before reaching it.
    errors.setLinkOpener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    // The scheme is matched without regard to case, and an accepted scheme is not enough: a web
    // link needs a host and a mail link an address. A plain path or an empty string has no scheme
    // and is refused.
    const struct {
        const char* link;
        bool opens;
    } cases[] = {
        {"https://velmora.example/help", true},
        {"http://127.0.0.1:8080/a?b=c", true},
        {"HTTPS://velmora.example/", true},
        {"mailto:support@velmora.example", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"ftp://velmora.example/f", false},
        {"/home/user/map.tif", false},
        {"http:///no-host", false},
        {"mailto:", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        opened.clear();
        EXPECT_EQ(errors.openLink(QString::fromLatin1(c.link)), c.opens);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    }
}

}  // namespace

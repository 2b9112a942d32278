/*
 * Shows messages and questions one at a time, and keeps the error records that core calls fill in.
 * A message from a worker thread is passed to the main thread, queued, and shown by a loop that
 * waits for each answer in a nested event loop; a question skips the queue and waits directly. The
 * window receives a signal and replies through setAnswer, which ends the current wait. Because
 * events run during a wait, the service may be called again or even destroyed before the wait
 * returns.
 */
#include "app/messages/error_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFont>
#include <QFontMetricsF>
#include <QPointer>
#include <QTextDocument>
#include <QTextOption>
#include <QThread>

#include "app/framework/rich_text.h"

// One pending answer, living on the stack of waitForAnswer; currentWait_ points to it and must not
// outlast that call.
struct ErrorService::Wait {
    QEventLoop loop;
    UserAnswer answer = Cancel;
    bool ended = false;
};

namespace {

QString contextPrefix(int context)
{
    switch (context) {
    case ErrorService::ContextTaskSave:
        return QStringLiteral("Velmora Engine task cannot be saved.\n");
    case ErrorService::ContextTaskLoad:
        return QStringLiteral("Velmora Engine task cannot be loaded.\n");
    default:
        return {};
    }
}

}  // namespace

ErrorService::ErrorService(QObject* parent) : QObject(parent) { setLinkOpener(nullptr); }

void ErrorService::setLinkOpener(std::function<bool(const QUrl&)> opener)
{
    // An empty function selects the desktop's opener, so there is always one to call.
    if (!opener) opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    linkOpener_ = std::move(opener);
}

bool ErrorService::isOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid()) return false;
    // A mail link has no host, so its path, the address, must be present instead.
    if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool ErrorService::openLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!isOpenableLink(url)) {
        // Only the scheme is logged, cut to 32 characters, which keeps the rest of the link out of
        // the log.
        qInfo().noquote() << "Not opening a message link of scheme" << url.scheme().left(32);
        return false;
    }
    return linkOpener_(url);
}

ErrorService::~ErrorService()
{
    // A waitForAnswer still on the stack gets Cancel and returns without touching the destroyed
    // members.
    if (currentWait_) endWait(currentWait_, Cancel);
}

QString ErrorService::defaultTitle(int type)
{
    switch (type) {
    case MessageError:
        return QCoreApplication::translate("ErrorService", "Error");
    case MessageWarning:
        return QCoreApplication::translate("ErrorService", "Warning");
    case MessageInfo:
        return QCoreApplication::translate("ErrorService", "Information");
    default:
        return QCoreApplication::translate("ErrorService", "Message");
    }
}

bool ErrorService::onMainThread() const
{
    return QThread::currentThread() == thread();
}

// Each worker thread has a record of its own, so no lock is needed. It also means that coreError
// and showCoreError must be called on the same thread to see the same error.
ErrorService::CoreErrorSlot& ErrorService::coreErrorSlot()
{
    if (onMainThread()) return mainCoreError_;
    thread_local CoreErrorSlot workerSlot;
    return workerSlot;
}

void ErrorService::setQuietMode(bool quietMode)
{
    coreErrorSlot().quiet = quietMode;
}

ErrorInfo* ErrorService::coreError(bool quiet)
{
    CoreErrorSlot& slot = coreErrorSlot();
    slot.quiet = quiet;
    // Clears what an earlier call left, so that showCoreError cannot report an old error.
    clearError(&slot.record);
    return &slot.record;
}

int ErrorService::showCoreError(const QString& title, int context)
{
    const CoreErrorSlot& slot = coreErrorSlot();
    if (!slot.record.message) return NoError;
    const int type =
        (slot.record.domain == 8 && slot.record.code == 2) ? MessageWarning : MessageError;
    // Quiet mode suppresses only the display; the caller still learns the type.
    if (slot.quiet) return type;
    const QString text = contextPrefix(context) + QString::fromStdString(*slot.record.message);
    requestShowMessage(type, plainToRichText(text), title);
    return type;
}

void ErrorService::requestShowMessage(int type, const QString& message, const QString& title,
                                      const QString& details)
{
    if (!onMainThread()) {
        // The lambda holds copies, because the worker goes on at once and its own strings may be
        // gone when the main thread gets to the call.
        QMetaObject::invokeMethod(
            this, [this, type, message, title, details] {
                requestShowMessage(type, message, title, details);
            },
            Qt::QueuedConnection);
        return;
    }
    queue_.append({type, title.isEmpty() ? defaultTitle(type) : title, message, details});
    // While a message is showing, this call comes from inside its nested loop; appending is
    // enough, as the outer processQueue takes the entry up next.
    if (!showing_) processQueue();
}

void ErrorService::processQueue()
{
    QPointer<ErrorService> alive(this);
    // Checked before any member is read, since the service may have been deleted during the wait.
    while (alive) {
        if (queue_.isEmpty()) {
            showing_ = false;
            return;
        }
        showing_ = true;
        const QueuedMessage next = queue_.takeFirst();
        waitForAnswer(next.type, next.title, next.message, next.details, ButtonLeft,
                      QStringLiteral("YES"), QStringLiteral("NO"), MessageDefault);
    }
}

ErrorService::UserAnswer ErrorService::raiseQuestion(const QString& message, const QString& title,
                                                     int type, int yesButtonPosition,
                                                     const QString& yesButtonText,
                                                     const QString& noButtonText, int icon)
{
    if (!onMainThread()) {
        qWarning() << "A question can only be asked on the main thread; answered Cancel:"
                   << message;
        return Cancel;
    }
    return waitForAnswer(type, title.isEmpty() ? QStringLiteral("Question") : title, message,
                         QString(), yesButtonPosition, yesButtonText, noButtonText, icon);
}

ErrorService::UserAnswer ErrorService::waitForAnswer(int type, const QString& title,
                                                     const QString& message,
                                                     const QString& details,
                                                     int yesButtonPosition,
                                                     const QString& yesButtonText,
                                                     const QString& noButtonText, int icon)
{
    Wait wait;
    // The newest wait wins. If question B is raised while message A is showing, A ends with
    // Cancel, but A's call returns only after B's, because B's loop runs on top of it.
    if (currentWait_) endWait(currentWait_, Cancel);
    currentWait_ = &wait;
    QPointer<ErrorService> alive(this);
    emit showErrorMessage(type, title, message, details, yesButtonPosition, yesButtonText,
                          noButtonText, icon);
    // A receiver may answer before the loop starts; exec would then wait for ever.
    if (!wait.ended) wait.loop.exec();
    // A later wait may have taken the pointer over, so it is cleared only when it is still this
    // one.
    if (alive && currentWait_ == &wait) currentWait_ = nullptr;
    return wait.answer;
}

void ErrorService::endWait(Wait* wait, UserAnswer answer)
{
    wait->answer = answer;
    // quit() does nothing to a loop that has not started, so this flag is what keeps waitForAnswer
    // from entering it.
    wait->ended = true;
    wait->loop.quit();
    if (currentWait_ == wait) currentWait_ = nullptr;
}

void ErrorService::setAnswer(ErrorService::UserAnswer answer)
{
    // An answer with no wait pending, such as a second click, is dropped.
    if (currentWait_) endWait(currentWait_, answer);
}

int ErrorService::getLinesCount(const QString& msg, const QString& family, int weight,
                                int pixelSize, int width)
{
    QFont font(family, -1, weight, false);
    font.setPixelSize(pixelSize);
    QTextDocument document;
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    document.setDefaultFont(font);
    document.setTextWidth(width);
    document.setDocumentMargin(0);
    QString html = msg;
    // HTML treats a line feed as a space, so the breaks are written out before measuring.
    document.setHtml(html.replace(QStringLiteral("\n"), QStringLiteral("<br/>")));
    // With the margin at 0 the height is that of the text alone: 48 at a line spacing of 16 gives
    // 3. A fraction is cut off.
    return int(document.size().height() / QFontMetricsF(font).lineSpacing());
}

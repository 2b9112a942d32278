#pragma once
// The program's one channel for telling the user something and asking a
// yes/no question. Messages are queued and shown one at a time by the QML
// message dialog (through showErrorMessage), each waiting in a nested event
// loop for the dialog's answer; questions skip the queue and return the
// answer to their caller. The service also holds the tiling core's error
// record that the services pass into core calls.
//
// Main-thread state. From another thread, requestShowMessage and
// showCoreError post to the main thread and return at once, coreError hands
// out that thread's own record, and raiseQuestion answers Cancel.

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

#include "job/base/error_info.h"

class QEventLoop;

class ErrorService : public QObject {
    Q_OBJECT

public:
    enum MessageType {
        NoError = 0,
        MessageError = 1,
        MessageWarning = 2,
        MessageInfo = 3,
        MessageQuestion = 5,
        MessageDefault = 6,
    };
    Q_ENUM(MessageType)

    enum UserAnswer { Cancel = 0, Yes = 1, No = 2 };
    Q_ENUM(UserAnswer)

    enum ButtonPosition { ButtonLeft = 0, ButtonRight = 1 };
    Q_ENUM(ButtonPosition)

    // Core errors shown with a leading line naming what failed.
    enum CoreErrorContext { ContextNone = 0, ContextTaskSave = 1, ContextTaskLoad = 2 };

    explicit ErrorService(QObject* parent = nullptr);
    ~ErrorService() override;

    // Clears the calling thread's core error record, sets its quiet flag and
    // returns the record for one core call.
    ErrorInfo* coreError(bool quiet);
    // NoError when the calling thread's record holds no error; else the
    // message type of the failure, queued as a message unless quiet.
    int showCoreError(const QString& title, int context);

    // "Error", "Warning", "Information" or "Message", translated.
    static QString defaultTitle(int type);

    // Opens a link the user clicked in a message: only http, https and
    // mailto links; any other is refused with a log line.
    Q_INVOKABLE bool openLink(const QString& link);
    static bool isOpenableLink(const QUrl& url);
    // What opens the links: the desktop's handler unless replaced; an empty
    // opener goes back to it.
    void setLinkOpener(std::function<bool(const QUrl&)> opener);

signals:
    void showErrorMessage(int type, const QString& title, const QString& message,
                          const QString& details = QString(), int yesButtonPosition = ButtonLeft,
                          const QString& yesButtonText = QStringLiteral("YES"),
                          const QString& noButtonText = QStringLiteral("NO"),
                          int icon = MessageDefault);

public slots:
    void setQuietMode(bool quietMode);
    void requestShowMessage(int type, const QString& message, const QString& title = QString(),
                            const QString& details = QString());
    ErrorService::UserAnswer raiseQuestion(const QString& message, const QString& title = QString(),
                                           int type = MessageQuestion,
                                           int yesButtonPosition = ButtonLeft,
                                           const QString& yesButtonText = QStringLiteral("YES"),
                                           const QString& noButtonText = QStringLiteral("NO"),
                                           int icon = MessageDefault);
    void processQueue();
    void setAnswer(ErrorService::UserAnswer answer = Yes);
    int getLinesCount(const QString& msg, const QString& family, int weight, int pixelSize,
                      int width);

private:
    struct QueuedMessage {
        int type;
        QString title;
        QString message;
        QString details;
    };
    struct Wait;
    struct CoreErrorSlot {
        ErrorInfo record;
        bool quiet = false;
    };

    bool onMainThread() const;
    CoreErrorSlot& coreErrorSlot();
    // Shows one display and waits for its answer; an older display still
    // waiting leaves the dialog and ends with Cancel.
    UserAnswer waitForAnswer(int type, const QString& title, const QString& message,
                             const QString& details, int yesButtonPosition,
                             const QString& yesButtonText, const QString& noButtonText, int icon);
    void endWait(Wait* wait, UserAnswer answer);

    QList<QueuedMessage> queue_;
    bool showing_ = false;
    Wait* currentWait_ = nullptr;
    CoreErrorSlot mainCoreError_;
    std::function<bool(const QUrl&)> linkOpener_;
};

/*
 * Holds the state of a render as properties that an interface can bind to, and the slots that
 * start, stop and feed it. Progress comes from the followed thread through private slots, while
 * the clock texts come from a timer, so the two change independently. The statistics methods are
 * asked after or during a render and take the running or the reported task as their source.
 */
#pragma once
// Renders the task the queue is running: starts and stops its TilerThread,
// turns the thread's signals into progress, clock and error properties for
// the interface and tells the queue when the render ended.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class UsageEvents;
class ErrorService;
class Task;
class TilerService;
class TilerThread;

class RenderService : public QObject {
    Q_OBJECT
    Q_PROPERTY(double done READ done WRITE setDone NOTIFY doneChanged)
    Q_PROPERTY(double total READ total WRITE setTotal NOTIFY totalChanged)
    Q_PROPERTY(bool rendering READ rendering NOTIFY renderingChanged)
    Q_PROPERTY(QString renderingTimeText READ renderingTimeText NOTIFY renderingTimeTextChanged)
    Q_PROPERTY(QString timeRemaining READ timeRemaining WRITE setTimeRemaining NOTIFY timeRemainingChanged)
    Q_PROPERTY(QString timeElapsed READ timeElapsed WRITE setTimeElapsed NOTIFY timeElapsedChanged)

public:
    explicit RenderService(QObject* parent = nullptr);
    ~RenderService() override;

    double done() const { return done_; }
    double total() const { return total_; }
    bool rendering() const { return rendering_; }
    QString renderingTimeText() const { return renderingTimeText_; }
    QString timeRemaining() const { return timeRemaining_; }
    QString timeElapsed() const { return timeElapsed_; }

    void clearErrors();
    bool hasRenderStats() const;
    double renderedSizeMB(bool running) const;
    quint64 renderedTiles(bool running) const;
    // The value last given to setRenderingTime: -1 before the first start, 0 during a render and
    // the whole seconds once it has ended.
    qint64 elapsedSeconds() const { return lastSeconds_; }
    // "0s", else "1h 1m 1s" with the parts that are not zero.
    static QString durationText(qint64 seconds);
    void setRenderingTime(qint64 seconds);
    // The thread being followed, or null.
    TilerThread* thread() const;

public slots:
    void startRender();
    void stopRender();
    void setDone(double done);
    void setTotal(double total);
    void setTimeRemaining(const QString& timeRemaining);
    void setTimeElapsed(const QString& timeElapsed);
    void setTask(Task* task);
    QStringList errorMessages() const { return errors_; }

signals:
    void doneChanged(double done);
    void totalChanged(double total);
    void renderingFinished();
    void renderingFailed();
    void renderingChanged(bool rendering);
    void renderingTimeTextChanged(QString renderingTimeText);
    void timeRemainingChanged(QString timeRemaining);
    void timeElapsedChanged(QString timeElapsed);

protected:
    // Milliseconds since the render started (tests replace the clock).
    virtual qint64 elapsedMilliseconds() const;

private slots:
    // These three slots are reached from the thread's signals, the next from the one-second timer.
    void renderTick(int stage, double done, double total);
    void onError(const QString& error);
    void onDone(bool success);
    void calculateRemainingTime();

private:
    QString secondsToString(qint64 seconds) const;
    void sendScreen(const QString& label);
    Task* taskForStats(bool running) const;

    UsageEvents* analyticsService_ = nullptr;
    ErrorService* errorService_ = nullptr;
    // This pointer becomes null by itself when the task is deleted. The two below are plain
    // pointers taken from the task and change only in setTask.
    QPointer<Task> task_;
    TilerService* tilerService_ = nullptr;
    TilerThread* thread_ = nullptr;
    // Restarted by each startRender and never invalidated, so it runs on after the end; the final
    // time is kept in lastSeconds_.
    QElapsedTimer elapsedTimer_;
    QTimer tick_;
    // Holds each distinct text once, in order of arrival, until the next start clears it.
    QStringList errors_;
    QString renderingTimeText_;
    double done_ = 0.0;
    double total_ = 0.0;
    bool rendering_ = false;
    // Starts at -1 so that the first call with 0 counts as a change and produces the text "0s".
    qint64 lastSeconds_ = -1;
    QString timeRemaining_;
    QString timeElapsed_;
};

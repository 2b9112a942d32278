/*
 * Drives one render at a time on the TilerThread taken from the task given to setTask, which has
 * to come before startRender. Starting hands the current job to the thread and starts the clocks;
 * the thread's progress, error and done signals come back through queued connections. A one-second
 * timer combines the elapsed time with the last progress to estimate what remains. Stopping and
 * errors only ask the thread to cancel, and the state changes back when onDone runs. The
 * statistics at the end are read from the tasks service's tasks and not from the followed one.
 */
#include "tasks/render_service.h"

#include <cmath>

#include "app/framework/usage_events.h"
#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "cloud/cloud_service.h"
#include "job/tiling_job.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "tasks/tiler_service.h"
#include "tasks/tiler_thread.h"

namespace {

// The tolerance is relative, one part in 10^12 of the smaller value. If either value is zero, any
// difference counts, so the first step away from 0 is always reported.
bool fuzzyDiffers(double a, double b)
{
    return std::abs(a - b) * 1e12 > std::min(std::abs(a), std::abs(b));
}

}  // namespace

RenderService::RenderService(QObject* parent) : QObject(parent)
{
    // Both services are looked up once and may be null, so their uses check them.
    const ServiceManager* registry = ServiceManager::instance();
    analyticsService_ = registry->get<UsageEvents>();
    errorService_ = registry->get<ErrorService>();
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &RenderService::calculateRemainingTime);
}

RenderService::~RenderService() = default;

TilerThread* RenderService::thread() const { return thread_; }

void RenderService::sendScreen(const QString& label)
{
    if (analyticsService_) analyticsService_->sendScreen(label, QString());
}

void RenderService::setTask(Task* task)
{
    // The old connections are cut first; setting the same task twice would otherwise run every
    // slot twice per signal.
    if (thread_) disconnect(thread_, nullptr, this, nullptr);
    task_ = task;
    tilerService_ = task ? task->tiler() : nullptr;
    thread_ = tilerService_ ? tilerService_->tilerThread() : nullptr;
    if (!thread_) return;
    // The queued connections make the slots run in this object's own thread, so the members need
    // no lock against the render thread.
    connect(thread_, &TilerThread::progress, this, &RenderService::renderTick, Qt::QueuedConnection);
    connect(thread_, &TilerThread::error, this, &RenderService::onError, Qt::QueuedConnection);
    connect(thread_, &TilerThread::done, this, &RenderService::onDone, Qt::QueuedConnection);
}

void RenderService::startRender()
{
    sendScreen(QStringLiteral("rendering-start"));
    if (errorService_) errorService_->coreError(false);
    // The flag and clocks are reset before the check below, so a start without a thread or job
    // leaves them cleared and emits no renderingChanged.
    rendering_ = false;
    setTimeElapsed(QStringLiteral("00:00:00"));
    setTimeRemaining(QString());
    if (!thread_ || !tilerService_ || !tilerService_->job()) return;
    TilingJob* job = tilerService_->job();
    // The job the task holds now: a task file loaded since may have brought a new one.
    thread_->setJob(job);
    // A cancel left from an earlier run is cleared before the thread starts again.
    thread_->resetCancel();
    // The key is emptied first, so a job rendered before while signed in does not keep the old key
    // after signing out.
    job->setHostingKey(std::string());
    const CloudService* cloud = ServiceManager::instance()->get<CloudService>();
    if (cloud && cloud->isSignedIn()) job->setHostingKey(cloud->hostingKey().toStdString());
    clearErrors();
    rendering_ = true;
    emit renderingChanged(true);
    setRenderingTime(0);
    elapsedTimer_.start();
    tick_.start();
    thread_->start();
    tilerService_->setWasRendering(true);
}

// This only asks for a cancel. The rendering flag, the timer and the final signals wait for
// onDone.
void RenderService::stopRender()
{
    sendScreen(QStringLiteral("rendering-stop"));
    if (thread_ && !thread_->isCancelled()) thread_->cancel();
}

void RenderService::setDone(double done)
{
    if (!fuzzyDiffers(done_, done)) return;
    done_ = done;
    emit doneChanged(done);
}

void RenderService::setTotal(double total)
{
    if (!fuzzyDiffers(total_, total)) return;
    total_ = total;
    emit totalChanged(total);
}

void RenderService::setTimeRemaining(const QString& timeRemaining)
{
    if (timeRemaining == timeRemaining_) return;
    timeRemaining_ = timeRemaining;
    emit timeRemainingChanged(timeRemaining);
}

void RenderService::setTimeElapsed(const QString& timeElapsed)
{
    if (timeElapsed == timeElapsed_) return;
    timeElapsed_ = timeElapsed;
    emit timeElapsedChanged(timeElapsed);
}

void RenderService::clearErrors() { errors_.clear(); }

void RenderService::renderTick(int stage, double done, double total)
{
    if (stage == kStageFinished) return;
    // The total goes first, so a listener to doneChanged already reads the total that belongs to
    // it.
    setTotal(total);
    setDone(done);
}

// An error text is recorded once per render. The first one cancels the thread; later different
// ones are still collected, without a second cancel.
void RenderService::onError(const QString& error)
{
    if (error.isEmpty() || errors_.contains(error)) return;
    sendScreen(QStringLiteral("rendering-error"));
    errors_.append(error);
    sendScreen(QStringLiteral("rendering-stop"));
    if (thread_ && !thread_->isCancelled()) thread_->cancel();
}

void RenderService::onDone(bool success)
{
    // The done signal can arrive while the thread is still leaving its run, so its real end is
    // awaited before the state changes.
    if (thread_) thread_->wait();
    tick_.stop();
    const qint64 elapsed = elapsedMilliseconds();
    if (elapsed > 0) setRenderingTime(elapsed / 1000);
    // The flag falls before the final signals, because hasRenderStats answers false while it is
    // set.
    rendering_ = false;
    emit renderingChanged(false);
    if (success) {
        sendScreen(QStringLiteral("rendering-succeed"));
        emit renderingFinished();
    } else {
        sendScreen(QStringLiteral("rendering-failed"));
        emit renderingFailed();
    }
}

qint64 RenderService::elapsedMilliseconds() const
{
    return elapsedTimer_.isValid() ? elapsedTimer_.elapsed() : 0;
}

void RenderService::calculateRemainingTime()
{
    const qint64 seconds = elapsedMilliseconds() / 1000;
    setTimeElapsed(secondsToString(seconds));
    // Below one whole unit of progress there is no estimate and the old text stays; this also
    // keeps the division away from zero.
    if (static_cast<qint64>(done_) > 0) {
        // The total time is projected from the share done: 30 seconds for 25 of 100 gives 120, so
        // 90 remain, shown as 00:01:30.
        const qint64 remaining = static_cast<qint64>(std::trunc(seconds * total_ / done_)) - seconds;
        setTimeRemaining(secondsToString(remaining));
    }
}

// Two digits are a minimum, so long renders widen the hours: 3661 gives 01:01:01 and 360000 gives
// 100:00:00.
QString RenderService::secondsToString(qint64 seconds) const
{
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString RenderService::durationText(qint64 seconds)
{
    // Zero needs its own case, as every part below would be left out. 3605 gives "1h 5s", without
    // the minutes.
    if (seconds == 0) return QStringLiteral("0s");
    QStringList parts;
    if (seconds > 3599) parts.append(QStringLiteral("%1h").arg(seconds / 3600));
    const qint64 rest = seconds % 3600;
    if (rest > 59) parts.append(QStringLiteral("%1m").arg(rest / 60));
    if (rest % 60 > 0) parts.append(QStringLiteral("%1s").arg(rest % 60));
    return parts.join(QLatin1Char(' '));
}

void RenderService::setRenderingTime(qint64 seconds)
{
    if (seconds == lastSeconds_) return;
    lastSeconds_ = seconds;
    const QString text = durationText(seconds);
    if (text == renderingTimeText_) return;
    renderingTimeText_ = text;
    emit renderingTimeTextChanged(text);
}

Task* RenderService::taskForStats(bool running) const
{
    const TasksService* tasks = ServiceManager::instance()->get<TasksService>();
    if (!tasks) return nullptr;
    return running ? tasks->running() : tasks->taskForReport();
}

// The timer becomes valid with the first start and stays so; before that there is nothing to show.
bool RenderService::hasRenderStats() const
{
    if (!elapsedTimer_.isValid() || rendering_) return false;
    const Task* task = taskForStats(false);
    return task && task->tiler()->wasRendering();
}

double RenderService::renderedSizeMB(bool running) const
{
    const Task* task = taskForStats(running);
    const TilingJob* job = task ? task->tiler()->job() : nullptr;
    // Bytes are divided down to units of 1024 x 1024, so 5242880 gives 5.0. Without a task or job
    // the size is 0.
    return job ? static_cast<double>(job->bytesWritten()) / 1024.0 / 1024.0 : 0.0;
}

quint64 RenderService::renderedTiles(bool running) const
{
    const Task* task = taskForStats(running);
    const TilingJob* job = task ? task->tiler()->job() : nullptr;
    return job ? job->tilesWritten() : 0;
}

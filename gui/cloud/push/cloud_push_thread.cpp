/*
 * Runs bucket operations one at a time on a worker thread, through an engine made at construction.
 * Every slot that starts work goes through startAction, which records the action and a copy of the
 * public fields before the thread starts. The run then hands that copy to the engine and turns a
 * false result into error(...), unless an interruption was requested.
 */
#include "cloud/push/cloud_push_thread.h"

namespace {

CloudPushEngineFactory& engineFactory()
{
    static CloudPushEngineFactory factory;
    return factory;
}

}  // namespace

CloudPushThread::CloudPushThread(QObject* parent, bool forMaps) : QThread(parent), forMaps_(forMaps)
{
    // Calling an empty std::function would throw, hence the test. A factory set later does not
    // reach this object.
    if (engineFactory()) engine_ = engineFactory()();
}

CloudPushThread::~CloudPushThread()
{
    // The interruption is only a request: a push can see it through stopRequested, while the other
    // operations get no reporter, so the wait lasts until their engine call returns.
    requestInterruption();
    wait();
}

void CloudPushThread::setEngineFactory(CloudPushEngineFactory factory) { engineFactory() = std::move(factory); }

QString CloudPushThread::notSupportedText()
{
    return tr("Upload to cloud is currently not supported on Linux OS!");
}

bool CloudPushThread::init(const QString& accessKey, const QString& secretKey)
{
    accessKey_ = accessKey;
    secretKey_ = secretKey;
    // Filled in beforehand because the && below skips prepare when there is no engine, leaving
    // this text for the error.
    QString message = notSupportedText();
    const bool ok = engine_ && engine_->prepare(job(), &message);
    prepared = ok;
    if (!ok) emit error(message);
    emit inited(ok);
    return ok;
}

void CloudPushThread::init() {}

void CloudPushThread::onProgress(const char* message, int done, int total)
{
    emit progress(QString::fromLocal8Bit(message), done, total);
}

void CloudPushThread::startUpload() { startAction(ActionUpload); }
void CloudPushThread::listMaps() { startAction(ActionList); }
void CloudPushThread::destroy() { startAction(ActionDestroy); }

void CloudPushThread::removeMap(const QString& map)
{
    // Repeats the check in startAction because the worker reads mapToRemove_ directly; writing it
    // during a run would change the name under the engine.
    if (!engine_ || isRunning()) return;
    mapToRemove_ = map;
    startAction(ActionRemoveMap);
}

QStack<QString> CloudPushThread::listMapsToRemove(const QList<int>& rows) const
{
    // Rows out of range are skipped. With three maps, rows 0, 2 and 9 push two names, and the name
    // of row 2 is popped first.
    QStack<QString> names;
    for (int row : rows)
        if (row >= 0 && row < maps_.size() && !maps_.at(row).isEmpty()) names.push(maps_.at(row).first());
    return names;
}

void CloudPushThread::startAction(int action)
{
    if (!engine_ || isRunning()) return;
    action_ = action;
    // Copied before the start, so the owners can change the fields while the engine works on the
    // old values.
    running_ = job();
    start();
}

CloudPushJob CloudPushThread::job() const
{
    return {scheme, bucket, endpoint, region, file, title, accessKey_, secretKey_};
}

void CloudPushThread::run()
{
    QString message = notSupportedText();
    if (!engine_) {
        emit error(message);
        return;
    }
    message.clear();
    if (!runAction(&message) && !isInterruptionRequested()) emit error(message);
}

bool CloudPushThread::runAction(QString* error)
{
    switch (action_) {
    case ActionUpload: {
        CloudPushReporter reporter{[this](const QString& text, int done, int total) { emit progress(text, done, total); },
                                   [this](const QString& text) { emit warning(text); },
                                   [this] { return isInterruptionRequested(); }};
        // Cleared first so that a failed push does not leave the host and region of an earlier
        // one.
        place_ = {};
        return engine_->push(running_, reporter, &place_, error);
    }
    case ActionList: {
        QList<QStringList> maps;
        const bool ok = engine_->list(running_, &maps, error);
        // A failed listing drops the earlier rows too, so listMapsToRemove then finds no names.
        maps_ = ok ? maps : QList<QStringList>();
        return ok;
    }
    case ActionRemoveMap: return engine_->remove(running_, mapToRemove_, error);
    case ActionDestroy:
        // Only a bucket that was prepared (and listed) is emptied.
        if (!prepared) {
            *error = tr("The maps of this bucket have not been listed.");
            return false;
        }
        return engine_->removeAll(running_, error);
    default: return true;
    }
}

#pragma once
// A bucket engine that pushes into a local folder: root/BUCKET/TITLE holds
// the pushed file and a "map.json" with the listing's six texts. Every engine
// the factory makes shares one state, so a test can script failures, hold a
// push until it is stopped and read what the engine was asked to do.

#include <atomic>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include "cloud/push/cloud_push_thread.h"

namespace fakes {

struct FolderPushState {
    QString root;
    QString prepareError;    // prepare fails with this text when set
    QString operationError;  // every worker operation fails with it when set
    QString pushWarning;     // a push reports this warning and stops
    QString endpointHost = QStringLiteral("s3.eu-west-1.example.test");
    QString region = QStringLiteral("eu-west-1");
    QStringList listingRow = {QString(), QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("1"),
                              QStringLiteral("png"), QStringLiteral("mercator")};
    std::atomic<bool> hold{false};  // a push waits until it is stopped
    std::atomic<bool> holding{false};

    void record(const QString& call)
    {
        QMutexLocker lock(&mutex);
        calls.append(call);
    }
    QStringList takeCalls()
    {
        QMutexLocker lock(&mutex);
        return std::exchange(calls, {});
    }

    QMutex mutex;
    QStringList calls;
};

class FolderPushEngine : public CloudPushEngine {
public:
    explicit FolderPushEngine(std::shared_ptr<FolderPushState> state) : state_(std::move(state)) {}

    bool prepare(const CloudPushJob& job, QString* error) override
    {
        state_->record(QStringLiteral("prepare %1%2 %3").arg(job.scheme, job.bucket, job.accessKey));
        *error = state_->prepareError;
        return error->isEmpty();
    }

    bool push(const CloudPushJob& job, const CloudPushReporter& reporter, CloudPushPlace* place,
              QString* error) override
    {
        state_->record(QStringLiteral("push %1/%2 endpoint=%3 region=%4")
                           .arg(job.bucket, job.title, job.endpoint, job.region));
        if (!noScriptedError(error)) return false;
        reporter.progress(QStringLiteral("pushing"), 1, 4);
        if (!state_->pushWarning.isEmpty()) {
            reporter.warning(state_->pushWarning);
            return true;
        }
        state_->holding = state_->hold.load();
        while (state_->hold && !reporter.stopRequested()) QThread::msleep(2);
        state_->holding = false;
        if (reporter.stopRequested()) return false;
        const QString folder = mapFolder(job, job.title);
        QDir().mkpath(folder);
        QFile::copy(job.file, folder + QLatin1Char('/') + QFileInfo(job.file).fileName());
        QStringList row = state_->listingRow;
        row[0] = job.title;
        writeRow(folder, row);
        reporter.progress(QStringLiteral("pushed"), 4, 4);
        *place = {state_->endpointHost, state_->region};
        return true;
    }

    bool list(const CloudPushJob& job, QList<QStringList>* maps, QString* error) override
    {
        state_->record(QStringLiteral("list %1").arg(job.bucket));
        if (!noScriptedError(error)) return false;
        const QDir bucket(bucketFolder(job));
        for (const QString& name : bucket.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            maps->append(readRow(bucket.filePath(name)));
        return true;
    }

    bool remove(const CloudPushJob& job, const QString& map, QString* error) override
    {
        state_->record(QStringLiteral("remove %1/%2").arg(job.bucket, map));
        return noScriptedError(error) && QDir(mapFolder(job, map)).removeRecursively();
    }

    bool removeAll(const CloudPushJob& job, QString* error) override
    {
        state_->record(QStringLiteral("removeAll %1").arg(job.bucket));
        return noScriptedError(error) && QDir(bucketFolder(job)).removeRecursively();
    }

private:
    // False, with the scripted error, when one is set.
    bool noScriptedError(QString* error) const
    {
        *error = state_->operationError;
        return error->isEmpty();
    }
    QString bucketFolder(const CloudPushJob& job) const { return state_->root + QLatin1Char('/') + job.bucket; }
    QString mapFolder(const CloudPushJob& job, const QString& map) const
    {
        return bucketFolder(job) + QLatin1Char('/') + map;
    }
    static void writeRow(const QString& folder, const QStringList& row)
    {
        QFile file(folder + QStringLiteral("/map.json"));
        if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(QJsonArray::fromStringList(row)).toJson());
    }
    static QStringList readRow(const QString& folder)
    {
        QFile file(folder + QStringLiteral("/map.json"));
        if (!file.open(QIODevice::ReadOnly)) return {QFileInfo(folder).fileName()};
        QStringList row;
        for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) row.append(value.toString());
        return row;
    }

    std::shared_ptr<FolderPushState> state_;
};

// Plugs the folder engine into every push thread made while it lives.
class ScopedFolderPushEngine {
public:
    explicit ScopedFolderPushEngine(const QString& root) : state(std::make_shared<FolderPushState>())
    {
        state->root = root;
        CloudPushThread::setEngineFactory(
            [s = state] { return std::make_unique<FolderPushEngine>(s); });
    }
    ~ScopedFolderPushEngine() { CloudPushThread::setEngineFactory({}); }

    std::shared_ptr<FolderPushState> state;
};

}  // namespace fakes

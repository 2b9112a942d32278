#pragma once
// The bucket engine behind the cloud push thread: it pushes a tile set to a
// storage bucket (Amazon S3, Google Cloud Storage, Azure Blob Storage) and
// lists or removes the maps pushed there. This build has none; tests plug
// one of their own through CloudPushThread::setEngineFactory.

#include <functional>
#include <memory>

#include <QList>
#include <QString>
#include <QStringList>

// What one operation works on, copied from the thread's fields when it starts.
struct CloudPushJob {
    QString scheme;     // "s3://", "gs://" or "az://"
    QString bucket;
    QString endpoint;   // an S3-compatible host, empty for the provider's own
    QString region;
    QString file;       // the tile set to push
    QString title;      // the map's name in the bucket
    QString accessKey;
    QString secretKey;
};

// How an operation reports back while it runs on the worker thread.
struct CloudPushReporter {
    std::function<void(const QString& message, int done, int total)> progress;
    // A problem that ends the push as failed, with this text.
    std::function<void(const QString& message)> warning;
    std::function<bool()> stopRequested;
};

// What a push leaves for its owner: the S3 host it used and the bucket's
// region (both may stay empty for the other clouds).
struct CloudPushPlace {
    QString endpointHost;
    QString region;
};

class CloudPushEngine {
public:
    virtual ~CloudPushEngine() = default;

    // Checks the credentials for the job's bucket (interface thread, quick);
    // false with a message when they cannot be used.
    virtual bool prepare(const CloudPushJob& job, QString* error) = 0;
    // The operations below run on the worker thread; each gives false with a
    // message when it fails.
    virtual bool push(const CloudPushJob& job, const CloudPushReporter& reporter, CloudPushPlace* place,
                      QString* error) = 0;
    // One row per map: name, minimum zoom, maximum zoom, scale, format, profile.
    virtual bool list(const CloudPushJob& job, QList<QStringList>* maps, QString* error) = 0;
    virtual bool remove(const CloudPushJob& job, const QString& map, QString* error) = 0;
    virtual bool removeAll(const CloudPushJob& job, QString* error) = 0;
};

using CloudPushEngineFactory = std::function<std::unique_ptr<CloudPushEngine>()>;

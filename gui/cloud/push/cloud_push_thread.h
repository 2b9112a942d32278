#pragma once
// The worker that pushes a finished tile set to a storage bucket and lists or
// removes the maps pushed there. The bucket work is done by an engine
// (CloudPushEngine); this build has none, so every operation that would reach
// a bucket reports that uploads to cloud are not supported on this system and
// the slots that would run one do nothing. The owners write the fields below
// on the interface thread before they start an operation; the signals reach
// them queued.

#include <memory>

#include <QList>
#include <QStack>
#include <QString>
#include <QStringList>
#include <QThread>

#include "cloud/push/cloud_push_engine.h"


class CloudPushThread : public QThread {
    Q_OBJECT

public:
    enum Action { ActionUpload = 0, ActionRemoveMap = 1, ActionDestroy = 2, ActionList = 3 };

    // `forMaps` is true for the map list's own thread, false for the push service's.
    CloudPushThread(QObject* parent, bool forMaps);
    // Stops a running operation and waits for it.
    ~CloudPushThread() override;

    // The engine every thread made afterwards gets; an empty factory (the
    // default) leaves them without one.
    static void setEngineFactory(CloudPushEngineFactory factory);
    // The text of every operation that cannot run without an engine.
    static QString notSupportedText();

    // True when an engine is at hand.
    bool supported() const { return engine_ != nullptr; }
    bool forMaps() const { return forMaps_; }

    // Prepares the engine with the credentials; without one, or when they
    // cannot be used, emits error(...) and gives false. Emits inited(ok).
    bool init(const QString& accessKey, const QString& secretKey);
    // The operation of the last run (Action).
    int action() const { return action_; }
    void setAction(int action) { action_ = action; }

    // The fields of the next operation.
    QString scheme;
    QString bucket;
    QString endpoint;
    QString region;
    QString file;
    QString title;
    // Cleared by the owners whenever the scheme or the bucket change; set by
    // a successful init.
    bool prepared = false;

    // After a push: the S3 host the engine used and the bucket's region.
    QString endpointHost() const { return place_.endpointHost; }
    QString bucketRegion() const { return place_.region; }
    // The maps of the last listing: name, minimum zoom, maximum zoom, scale,
    // format, profile.
    QList<QStringList> maps() const { return maps_; }

    // The hook through which an engine reports progress.
    void onProgress(const char* message, int done, int total);

public slots:
    void startUpload();
    void listMaps();
    // The names of the maps behind the rows of the last listing.
    QStack<QString> listMapsToRemove(const QList<int>& rows) const;
    void removeMap(const QString& map);
    void destroy();

signals:
    void progress(QString message, int done, int total);
    void warning(QString msg);
    void error(QString msg);
    void inited(bool ok);
    void remoteChanged();
    void bucketNotExists();
    void jsonNotExists();

protected slots:
    void init();

protected:
    void run() override;

private:
    // Starts the worker on `action` unless one is running already.
    void startAction(int action);
    CloudPushJob job() const;
    bool runAction(QString* error);

    std::unique_ptr<CloudPushEngine> engine_;
    bool forMaps_ = false;
    int action_ = ActionUpload;
    QString accessKey_;
    QString secretKey_;
    QString mapToRemove_;
    CloudPushJob running_;  // the job of the operation under way
    CloudPushPlace place_;
    QList<QStringList> maps_;
};

#pragma once
// The task queue as the cloud push sees it: the upload tasks whose tile sets
// it publishes and the queue's steps that end an upload. The task side
// implements both (`Task`, `TasksService`); the push services find the queue
// in the service registry.

#include <QString>
#include <QtPlugin>

// One task of the queue, as far as its upload goes.
class UploadTask {
public:
    // The tile set a task publishes: the merged output, or the preview of the
    // rendered output.
    struct PushedTileSet {
        // It exists and is an MBTiles file (the only kind a bucket takes).
        bool mbtiles = false;
        // A rendered vector tile set (a merged one never counts as vector).
        bool vector = false;
    };

    virtual ~UploadTask() = default;

    virtual QString id() const = 0;
    virtual QString tilesetTitle() const = 0;
    // The destination, a CloudPushService::CloudType.
    virtual int cloud() const = 0;
    virtual bool isCancelling() const = 0;
    virtual void setUploadPending(bool pending) = 0;
    virtual PushedTileSet pushedTileSet() const = 0;
    // Points the task's remote preview (when it has one) at the published TileJSON.
    virtual void setPublishedTileJson(const QString& url) = 0;
};

class UploadQueue {
public:
    virtual ~UploadQueue() = default;

    // The task that runs, the task being edited, the task of the options
    // dialog; each may be null.
    virtual UploadTask* runningUpload() const = 0;
    virtual UploadTask* activeUpload() const = 0;
    virtual UploadTask* optionsUpload() const = 0;

    // The end of the running task's upload, and the progress of the cloud's
    // processing of it.
    virtual void onUploadingFinished() = 0;
    virtual void onUploadingFailed() = 0;
    virtual void onUploadingCancelled() = 0;
    virtual void setVLUplodProcessing(int progress) = 0;
};

Q_DECLARE_INTERFACE(UploadQueue, "velmora.cloud.UploadQueue")

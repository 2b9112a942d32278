#pragma once
// The handler of the "gdal" web URL scheme: serves preview tiles of the
// task's inputs and merge list (asked of the task side's TileSourceProvider)
// and of the tile server's own sources to the program's pages. Tiles are read with
// readTile on the preview's reading threads (a few per source, never Qt's
// global pool), gzip vector tiles inflated, recent tiles kept in a cache;
// answers are given on the handler's thread. A request waits for its read
// while the file answers (`pageTileWait`, `tile_wait.h`) and fails once the
// source's reads all wait with none moving on, so that a file that stopped
// answering holds none of the page's loads: the page asks again when it
// shows the image again. A read whose request went (the page no longer
// wants the tile) or gave up before the read began is never run; one that
// began keeps its tile in the cache.
//
// Only the program's own pages (initiator "qrc:") and the configured
// georeferencer origin may read tiles; others are denied.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

#include <memory>

#include "preview/server/tile_cache.h"
#include "preview/server/tile_source_provider.h"
#include "preview/server/tile_wait.h"

class QTimer;
class QWebEngineUrlRequestJob;
class ViewerSource;

// One request waiting for its tile; answers the job when it still exists.
class TileGDALReply : public QObject {
    Q_OBJECT

public:
    explicit TileGDALReply(QObject* parent = nullptr);
    TileGDALReply(QWebEngineUrlRequestJob* job, const QString& uid, const QString& mimeType, QObject* parent);

    void setData(const QByteArray& data) { data_ = data; }
    // Fails the job once the wait gives up; the job's going gives the wait
    // up.
    void waitWithin(const std::shared_ptr<TileWait>& wait);

public slots:
    // Forgets the job, which the page no longer wants.
    void cleanJob();
    // Answers the job with the data (a buffer that goes with the job) and
    // deletes this reply later.
    void submitDelete();
    // Fails the job with `error` when it still exists and deletes this reply
    // later.
    void failDelete(int error);

private:
    QPointer<QWebEngineUrlRequestJob> job_;
    QString uid_;
    QString mimeType_;
    QByteArray data_;
    std::shared_ptr<TileWait> wait_;
    QTimer* waiting_ = nullptr;
};

class TileGDALHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT

public:
    explicit TileGDALHandler(QObject* parent = nullptr);
    ~TileGDALHandler() override;

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // How long a request waits for its read: `pageTileWait`, unless a test
    // changes it.
    void setTileWaitBounds(const TileWaitBounds& bounds) { waitBounds_ = bounds; }

public slots:
    void cleanCache();
    void cleanCacheUid(const QString& uid);

private:
    class Poster;

    bool allowsInitiator(const QWebEngineUrlRequestJob& job) const;
    // The source of the uid in the task being worked on, through the task side's provider.
    static TileSourceProvider::Lookup taskSource(const QString& uid);
    static ViewerSource* keptSource(const QString& uid);
    void startRead(ViewerSource* source, int z, int x, int y, const QString& path, const QString& uid,
                   TileGDALReply* reply, const QString& prefix);

    TileCache cache_;
    TileWaitBounds waitBounds_ = pageTileWait;
    int requestCounter_ = 0;
    std::shared_ptr<Poster> poster_;
};

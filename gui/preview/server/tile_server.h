#pragma once
// The local HTTP tile server: publishes every viewer source of the program
// (the list of uids, each source's TileJSON and style, its tiles), the map
// fonts' glyphs and the base style's sprite, on the loopback address only.
// It also makes the viewer sources of input files and tile sets, choosing
// the class by the file's kind, and keeps them by uid.
//
// Requests are answered on a thread pool of the server's own; their tiles
// are read on the preview's reading threads, a few per source, and a request
// waits for its tile within a bound, so that a source whose file stops
// answering holds none of the request threads. Sources are
// looked up under a lock and held through their guard while a request reads
// them; a source that is destroyed leaves the map at once. Sources of the
// same file share a uid: the newest is served, and when it goes the one
// before it is served again.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QTcpServer>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/framework/bounded_work.h"
#include "preview/documents/style_json.h"
#include "preview/server/tile_wait.h"
#include "preview/sources/base/source_guard.h"

class TileRenders;
class ViewerSource;

class TileServer : public QTcpServer {
    Q_OBJECT

public:
    explicit TileServer(QObject* parent = nullptr);
    ~TileServer() override;

    quint16 port() const { return port_; }
    QHostAddress address() const { return address_; }
    // The source kept under the uid, or null.
    ViewerSource* keptSource(const QString& uid) const;

    // The source under a uid, held for the caller's use; empty when none.
    SourceUse useSource(const QString& uid) const;
    // The uids of the live sources, in ascending order.
    QStringList sourceUids() const;
    QByteArray spriteImage() const { return spriteImage_; }
    QByteArray spriteIndex() const { return spriteIndex_; }
    // The folder whose Stack/Range.pbf files the fonts route reads.
    QString fontsFolder() const { return fontsFolder_; }
    void setFontsFolder(const QString& folder) { fontsFolder_ = folder; }

    // The raster tiles being rendered, one render per tile file at a time.
    std::shared_ptr<TileRenders> renders() const { return renders_; }
    // How long a tile request waits for its read (`tile_wait.h`); the
    // defaults, unless a test shortens them before the first request.
    TileWaitBounds tileWaitBounds() const { return tileWaitBounds_; }
    void setTileWaitBounds(const TileWaitBounds& bounds) { tileWaitBounds_ = bounds; }

signals:
    void sourceInserted(ViewerSource* source);
    void sourceRemoved(ViewerSource* source);
    // The preview of the request `request` of requestSource; null when
    // none fits.
    void sourceMade(int request, ViewerSource* source);

public slots:
    void setAddress(const QHostAddress& address);
    void setPort(quint16 port);
    // The viewer source of an input (`source`, a PreviewInput: its file) or,
    // without one (null, as the pages pass it), of the file at `inputPath`:
    // a GeoPackage, an MBTiles file or a raster GDAL opens.
    // Kept under its uid; null with a warning when none fits or its
    // documents cannot be read.
    virtual ViewerSource* addSource(QObject* source, const QString& inputPath);
    ViewerSource* addSource(QObject* source);
    // addSource(null, path) off the server's thread, since making a preview
    // reads the file and may wait for good: the preview (null when none
    // fits), moved to the receiver's thread, reaches `done` there by a queued
    // call; one the receiver is gone for is deleted later. The previews are
    // made by a few workers, the others queued (see `previewWork_`); the
    // receiver lives on the server's thread.
    void addSourceDetached(QObject* receiver, const QString& path, std::function<void(ViewerSource*)> done);
    // The previews asked for `receiver` that are not made yet are dropped:
    // one still queued is never made (its file is not opened), and one held
    // in its file gives its worker's place up. The receiver's destruction
    // drops them as well.
    void dropDetached(const QObject* receiver);
    // Those of every receiver, at once: a worker's place given up goes to a
    // preview that stays.
    void dropDetached(const QList<const QObject*>& receivers);
    // The same for a page: the preview, the server's until its caller takes
    // it, comes by sourceMade with the number returned here.
    int requestSource(const QString& path);
    // Drops a source this server made and deletes it later, once its running
    // reads have ended (never waiting for them); called by the source's
    // owner only.
    // Two owners of the same tile set hold two sources under one uid: the
    // other stays, and is served again. A source the server does not keep
    // changes nothing.
    void removeSource(ViewerSource* source);
    // Removes the temporary folder with every rendered tile.
    void clearCache();
    // Refuses every further read of every source and waits for the running
    // ones within the guards' bound (at exit). False when a read still runs:
    // it counts as waiting work, and nothing it reads may be freed.
    bool retireSources();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    // A source as the server keeps it: the guard requests hold it through.
    struct Kept {
        std::shared_ptr<SourceGuard> guard;
        ViewerSource* source;
    };

    // Keeps a source made and initialised (on any thread) under its uid.
    void keep(ViewerSource* viewer);
    void forget(const QString& uid, const std::shared_ptr<SourceGuard>& guard);
    // The source served under the uid: the one added last; null when none.
    const Kept* served(const QString& uid) const;

    mutable QMutex mutex_;
    // Every live source by uid, in the order they were added.
    QMap<QString, QList<Kept>> sources_;
    // Shared with the previews being made off the server's thread.
    std::shared_ptr<StyleLayer> backgroundLayer_;
    QByteArray spriteImage_;
    QByteArray spriteIndex_;
    QString fontsFolder_;
    QHostAddress address_ = QHostAddress::LocalHost;
    quint16 port_ = 0;
    // Shared with the reads that outlive their request, and this server.
    std::shared_ptr<TileRenders> renders_;
    TileWaitBounds tileWaitBounds_;
    QThreadPool requests_;
    int lastRequest_ = 0;
public:
    // The previews being made: a few at once however many inputs come at
    // once (a folder of hundreds), the others queued in turn. One
    // not made within the patience is taken for held in its file: it gives
    // its place to the next, up to as many such as there are workers, so
    // that a few files that stopped answering keep no later preview waiting
    // while the threads stay bounded.
    static constexpr int kPreviewThreads = 4;
    static constexpr int kPreviewOverdue = kPreviewThreads;
    static constexpr std::chrono::milliseconds kPreviewPatience{5000};

private:
    BoundedWork previewWork_{kPreviewThreads, kPreviewThreads};
    // The previews on their way, by receiver: their jobs' tokens (a job's
    // key while it lives) and the receiver's destruction that drops them.
    struct Detached {
        QMetaObject::Connection gone;
        std::vector<std::weak_ptr<char>> tokens;
    };
    QHash<const QObject*, Detached> detached_;
    void forgetDetached(const QObject* receiver, const std::shared_ptr<char>& token);
};

// The viewer sources the tile server makes and keeps by uid.

#include <QDebug>
#include <QMutexLocker>
#include <QPointer>

#include <utility>

#include "app/framework/common_exception.h"
#include "app/framework/detached_work.h"
#include "app/framework/special_file.h"
#include "app/utils/gdal_utils.h"
#include "app/utils/sql_utils.h"
#include "preview/sources/packages/folder_source.h"
#include "preview/sources/raster/gdal_source.h"
#include "preview/server/tile_server.h"
#include "preview/sources/base/preview_input.h"
#include "preview/sources/packages/tile_set_sources.h"

namespace {

// A preview on its way to its receiver: deleted later, on its own thread,
// unless taken.
struct PreviewHandOff {
    PreviewHandOff() = default;
    PreviewHandOff(const PreviewHandOff&) = delete;
    PreviewHandOff& operator=(const PreviewHandOff&) = delete;
    ~PreviewHandOff()
    {
        if (preview) preview->deleteLater();
    }
    ViewerSource* take() { return std::exchange(preview, nullptr); }

    ViewerSource* preview = nullptr;
};

ViewerSource* makeViewerSource(const QString& path, qintptr port, StyleLayer* background)
{
    // Every probe below opens the file; a FIFO in its place, or as the
    // journal SQLite looks at beside it, would hold the caller until some
    // writer came.
    if (path.isEmpty() || !waitingTileSetText(path).isEmpty()) return nullptr;
    if (FolderSource::isTileFolder(path)) return new FolderSource(path, port, background);
    if (SqlUtils::isGeoPackage(path)) return new GeopackageSource(path, port, background);
    if (SqlUtils::isMBTiles(path)) return new MBTilesSource(path, port, background);
    if (GDALUtils::canOpen(path)) return new GDALSource(path, port, background);
    return nullptr;
}

// A source made and initialised; null with a message when none fits or its
// documents cannot be read.
ViewerSource* madeViewerSource(const QString& path, qintptr port, StyleLayer* background)
{
    ViewerSource* viewer = makeViewerSource(path, port, background);
    if (!viewer) {
        // Every vector input comes here: no raster preview is no fault.
        qInfo("Can't open source");
        return nullptr;
    }
    try {
        viewer->init();
    } catch (const CommonException& error) {
        qWarning().noquote() << error.what();
        delete viewer;
        return nullptr;
    }
    return viewer;
}

}  // namespace

ViewerSource* TileServer::addSource(QObject* input, const QString& inputPath)
{
    auto* source = dynamic_cast<PreviewInput*>(input);
    const QString path = source ? source->fileInfo().absoluteFilePath() : inputPath;
    ViewerSource* viewer = madeViewerSource(path, port_, backgroundLayer_.get());
    if (!viewer) return nullptr;
    // A preview of a path alone stays the server's until its caller takes
    // it, so that a page that asked for it does not hand it to its garbage
    // collector.
    if (!source && viewer->thread() == thread()) viewer->setParent(this);
    keep(viewer);
    if (source) source->setViewerSource(viewer);
    return viewer;
}

void TileServer::keep(ViewerSource* viewer)
{
    const QString uid = viewer->uid();
    const std::shared_ptr<SourceGuard> guard = viewer->guard();
    {
        QMutexLocker lock(&mutex_);
        sources_[uid].append({guard, viewer});
    }
    // Destroyed by its owner or by removeSource: no request finds it again.
    connect(viewer, &QObject::destroyed, this, [this, uid, guard] { forget(uid, guard); }, Qt::DirectConnection);
    QMetaObject::invokeMethod(this, [this, inserted = QPointer<ViewerSource>(viewer)] {
        if (inserted) emit sourceInserted(inserted);
    });
}

ViewerSource* TileServer::addSource(QObject* source) { return addSource(source, QString()); }

void TileServer::addSourceDetached(QObject* receiver, const QString& path, std::function<void(ViewerSource*)> done)
{
    // The worker reads nothing of the server, which may go before it ends.
    // The job's own token names it in the queue; the handing over keeps it
    // too, so that no later job takes its name before it is forgotten.
    auto token = std::make_shared<char>();
    Detached& detached = detached_[receiver];
    if (!detached.gone && receiver != this)
        detached.gone = connect(receiver, &QObject::destroyed, this, [this, receiver] { dropDetached(receiver); });
    detached.tokens.push_back(token);
    postBounded(
        previewWork_, token.get(), false, receiver,
        [token, path, port = port_, background = backgroundLayer_, home = receiver->thread()] {
            auto handOff = std::make_shared<PreviewHandOff>();
            handOff->preview = madeViewerSource(path, port, background.get());
            if (handOff->preview) handOff->preview->moveToThread(home);
            return handOff;
        },
        [server = QPointer<TileServer>(this), receiver, token,
         done = std::move(done)](const std::shared_ptr<PreviewHandOff>& handOff) {
            if (server) server->forgetDetached(receiver, token);
            ViewerSource* preview = server ? handOff->take() : nullptr;
            if (preview) server->keep(preview);
            done(preview);
        });
}

void TileServer::dropDetached(const QObject* receiver) { dropDetached(QList<const QObject*>{receiver}); }

void TileServer::dropDetached(const QList<const QObject*>& receivers)
{
    // Held while they are dropped: no other job takes their names meanwhile.
    std::vector<std::shared_ptr<char>> tokens;
    std::vector<BoundedWork::Key> keys;
    for (const QObject* receiver : receivers) {
        const auto found = detached_.find(receiver);
        if (found == detached_.end()) continue;
        for (const std::weak_ptr<char>& token : found->tokens) {
            if (std::shared_ptr<char> alive = token.lock()) {
                keys.push_back(alive.get());
                tokens.push_back(std::move(alive));
            }
        }
        disconnect(found->gone);
        detached_.erase(found);
    }
    if (!keys.empty()) previewWork_.drop(keys);
}

void TileServer::forgetDetached(const QObject* receiver, const std::shared_ptr<char>& token)
{
    const auto found = detached_.find(receiver);
    if (found == detached_.end()) return;
    std::erase_if(found->tokens, [&token](const std::weak_ptr<char>& one) { return one.lock() == token; });
    if (!found->tokens.empty()) return;
    disconnect(found->gone);
    detached_.erase(found);
}

int TileServer::requestSource(const QString& path)
{
    const int request = ++lastRequest_;
    addSourceDetached(this, path, [this, request](ViewerSource* preview) {
        if (preview) preview->setParent(this);
        emit sourceMade(request, preview);
    });
    return request;
}

ViewerSource* TileServer::keptSource(const QString& uid) const
{
    QMutexLocker lock(&mutex_);
    const Kept* kept = served(uid);
    return kept ? kept->source : nullptr;
}

const TileServer::Kept* TileServer::served(const QString& uid) const
{
    const auto found = sources_.constFind(uid);
    return found == sources_.cend() || found->isEmpty() ? nullptr : &found->constLast();
}

void TileServer::removeSource(ViewerSource* source)
{
    if (!source) return;
    std::shared_ptr<SourceGuard> guard;
    {
        QMutexLocker lock(&mutex_);
        const auto found = sources_.find(source->uid());
        if (found == sources_.end()) return;
        for (qsizetype i = 0; i < found->size() && !guard; ++i) {
            if (found->at(i).source != source) continue;
            guard = found->at(i).guard;
            found->removeAt(i);
        }
        if (found->isEmpty()) sources_.erase(found);
    }
    if (guard && !guard->retired()) disposeViewerSource(source);
}

void TileServer::forget(const QString& uid, const std::shared_ptr<SourceGuard>& guard)
{
    QMutexLocker lock(&mutex_);
    const auto found = sources_.find(uid);
    if (found == sources_.end()) return;
    found->removeIf([&guard](const Kept& kept) { return kept.guard == guard; });
    if (found->isEmpty()) sources_.erase(found);
}

bool TileServer::retireSources()
{
    QList<std::shared_ptr<SourceGuard>> guards;
    {
        QMutexLocker lock(&mutex_);
        for (const QList<Kept>& kept : std::as_const(sources_))
            for (const Kept& one : kept) guards.append(one.guard);
    }
    return retireAll(guards);
}

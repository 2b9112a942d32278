// The viewer sources the tile server makes and keeps by uid.

#include <QDebug>
#include <QMutexLocker>
#include <QPointer>

#include "app/framework/common_exception.h"
#include "app/framework/special_file.h"
#include "app/utils/gdal_utils.h"
#include "app/utils/sql_utils.h"
#include "preview/sources/packages/folder_source.h"
#include "preview/sources/raster/gdal_source.h"
#include "preview/server/tile_server.h"
#include "preview/sources/base/preview_input.h"
#include "preview/sources/packages/tile_set_sources.h"

namespace {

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

}  // namespace

ViewerSource* TileServer::addSource(QObject* input, const QString& inputPath)
{
    auto* source = dynamic_cast<PreviewInput*>(input);
    const QString path = source ? source->fileInfo().absoluteFilePath() : inputPath;
    ViewerSource* viewer = makeViewerSource(path, port_, &backgroundLayer_);
    if (!viewer) {
        // Every vector input comes here: no raster preview is no fault.
        qInfo("Can't open source");
        return nullptr;
    }
    connect(viewer, &ViewerSource::initFinished, this, [this, inserted = QPointer<ViewerSource>(viewer)] {
        if (inserted) emit sourceInserted(inserted);
    });
    try {
        viewer->init();
    } catch (const CommonException& error) {
        qWarning().noquote() << error.what();
        delete viewer;
        return nullptr;
    }
    // A preview of a path alone stays the server's until its caller takes
    // it, so that a page that asked for it does not hand it to its garbage
    // collector.
    if (!source && viewer->thread() == thread()) viewer->setParent(this);
    const QString uid = viewer->uid();
    const std::shared_ptr<SourceGuard> guard = viewer->guard();
    {
        QMutexLocker lock(&mutex_);
        sources_[uid].append({guard, viewer});
    }
    // Destroyed by its input or by removeSource: no request finds it again.
    connect(viewer, &QObject::destroyed, this, [this, uid, guard] { forget(uid, guard); }, Qt::DirectConnection);
    if (source) source->setViewerSource(viewer);
    return viewer;
}

ViewerSource* TileServer::addSource(QObject* source) { return addSource(source, QString()); }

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
    if (guard && !guard->retired()) source->deleteLater();
}

void TileServer::forget(const QString& uid, const std::shared_ptr<SourceGuard>& guard)
{
    QMutexLocker lock(&mutex_);
    const auto found = sources_.find(uid);
    if (found == sources_.end()) return;
    found->removeIf([&guard](const Kept& kept) { return kept.guard == guard; });
    if (found->isEmpty()) sources_.erase(found);
}

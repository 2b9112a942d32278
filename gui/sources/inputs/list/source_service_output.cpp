// The tile set for upload, or the one the task's render produced, as the
// task's output file. Opening a tile set may wait for good (SQLite opens the
// journal beside it, which may be a FIFO), so the upload page's tile set and
// a finished render's output are opened off the window's thread: a worker that nobody joins opens the core
// input and the tile server's preview, and the window's thread takes them.

#include <QFileInfo>
#include <QThread>

#include "app/framework/detached_work.h"
#include "app/framework/rich_text.h"
#include "app/framework/special_file.h"
#include "app/messages/error_service.h"
#include "job/inputs/input.h"
#include "preview/server/tile_server.h"
#include "preview/sources/base/viewer_source.h"
#include "preview/sources/raster/gdal_source.h"
#include "render/sqlite/description_rows.h"
#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/source.h"
#include "sources/inputs/source/vector_source.h"

// Does the opening that may block, and is called both directly and from a detached worker. The
// worker's lambda does not capture the service, so this must stay free of its members. The result
// holds either a refusal text, or an input with or without a preview, or neither when the input
// could not be opened.
SourceService::OpenedOutput SourceService::openOutput(const QString& path, TileServer* server, QThread* home)
{
    OpenedOutput opened;
    // Has to come first: the two openings further down could wait without end on a file that this
    // check turns away.
    opened.refusal = waitingTileSetText(path);
    if (!opened.refusal.isEmpty()) return opened;
    // GDAL reads a tile set's description whole: one past the bound is
    // refused, named, before it opens it.
    ErrorInfo bound;
    if (checkStoreDescriptionBound(path.toUtf8().toStdString(), &bound) != 0) {
        opened.refusal = QString::fromUtf8(errorMessage(&bound));
        return opened;
    }
    opened.input = Source::openStandaloneInput(path);
    // Without a core input there is no point in making a preview, and the caller reports the
    // failure from the empty input.
    if (!opened.input || !server) return opened;
    opened.preview = server->addSource(nullptr, path);
    // Qt lets an object be pushed to another thread only from the thread it lives in, and only
    // while it has no parent. So the move happens here, and takeOutputSource sets the parent
    // afterwards.
    if (opened.preview && opened.preview->thread() != home) opened.preview->moveToThread(home);
    return opened;
}

// Sorts out names that need no opening: 0 for an empty or nonexistent path, 1 for a folder or the
// file that is already the output, -1 for a file still to be opened.
int SourceService::knownOutput(const QString& filename) const
{
    const QFileInfo info(filename);
    if (filename.isEmpty() || !info.exists()) return 0;
    if (info.isDir()) return 1;
    // Canonical paths make a symbolic link or a relative spelling of the current output count as
    // the same file.
    if (outputFile_ && outputFile_->fileInfo().canonicalFilePath() == info.canonicalFilePath()) return 1;
    return -1;
}

// Opens on the calling thread and so may block it; the result tells at once whether the tile set
// became the output.
bool SourceService::insertOutputSource(const QString& filename, bool upload)
{
    if (const int known = knownOutput(filename); known >= 0) return known == 1;
    OpenedOutput opened = openOutput(filename, tileServer(), thread());
    return takeOutputSource(filename, upload, opened);
}

void SourceService::insertUploadSource(const QString& filename)
{
    // One upload file is opened at a time: while uploadOpening_ holds a name, further requests are
    // ignored.
    if (knownOutput(filename) >= 0 || !uploadOpening_.isEmpty()) return;
    uploadOpening_ = filename;
    openOutputDetached(filename, true, [] {});
}

// Runs then whether or not the file is accepted, so the caller's next step is never tied to
// success. For a known or nonexistent file it runs before this returns.
void SourceService::insertRenderedOutput(const QString& filename, std::function<void()> then)
{
    if (knownOutput(filename) >= 0) {
        then();
        return;
    }
    openOutputDetached(filename, false, std::move(then));
}

void SourceService::openOutputDetached(const QString& filename, bool upload, std::function<void()> then)
{
    auto opened = std::make_shared<OpenedOutput>();
    // The capture list reads tileServer() and thread() here, on the calling thread, so the worker
    // has no need to touch the service.
    runDetached(
        this,
        [filename, server = tileServer(), home = thread(), opened] {
            *opened = openOutput(filename, server, home);
            return opened;
        },
        [this, filename, upload, then = std::move(then)](const std::shared_ptr<OpenedOutput>& result) {
            // Cleared before the result is judged, so that a refused file can be chosen again.
            if (upload) uploadOpening_.clear();
            takeOutputSource(filename, upload, *result);
            then();
        },
        [](const std::shared_ptr<OpenedOutput>& result) {
            // openOutput has moved the preview to the home thread, and deleteLater leaves the
            // deletion to that thread.
            if (result->preview) result->preview->deleteLater();
        });
}

// Turns an opened file into the output, or undoes what was made. The input is moved out of opened,
// so a result can be taken only once.
bool SourceService::takeOutputSource(const QString& filename, bool upload, OpenedOutput& opened)
{
    const QFileInfo info(filename);
    // A refusal is shown to the user for an upload; for a render's output it only ends the
    // attempt.
    if (!opened.refusal.isEmpty()) {
        if (upload && errors())
            errors()->requestShowMessage(ErrorService::MessageError, plainToRichText(opened.refusal),
                                         tr("Error processing file"));
        return false;
    }
    Source* source = makeOpenedSource(filename, std::move(opened.input));
    ViewerSource* preview = opened.preview;
    if (!source) {
        // The preview has no parent yet, so nothing else would delete it.
        if (preview) preview->deleteLater();
        if (upload && errors())
            errors()->requestShowMessage(ErrorService::MessageWarning,
                                         tr("File '%1' could not be loaded.").arg(plainToRichText(filename)),
                                         tr("Error processing file"));
        return false;
    }
    if (VectorSource* vector = source->vectorSource()) vector->setParent(source);
    if (!preview) {
        const bool mbtiles = info.suffix().compare(QLatin1String("mbtiles"), Qt::CaseInsensitive) == 0;
        if (errors())
            errors()->requestShowMessage(ErrorService::MessageError,
                                         (mbtiles ? tr("Could not open %1. The MBTiles file is malformed.")
                                                  : tr("Could not open %1. The GeoPackage file is malformed."))
                                             .arg(plainToRichText(info.fileName())));
        // Also takes the source out of the uid and path lookups, which would otherwise keep a
        // pointer to a deleted object.
        removeSource(source);
        return false;
    }
    preview->setParent(source);
    source->setViewerSource(preview);
    if (auto* gdal = qobject_cast<GDALSource*>(preview); gdal && source->isRaster()) gdal->setSource(source);
    if (upload && !preview->isGeoPackage() && !preview->isMBTiles()) {
        if (errors())
            errors()->requestShowMessage(ErrorService::MessageError,
                                         tr("Uploading utility requires GeoPackage or MBTiles format."),
                                         tr("Invalid input format"));
        // The preview is a child of the source by now and is deleted with it.
        removeSource(source);
        return false;
    }
    // The earlier tile set goes only once the new one is accepted.
    dropOutputFile(info.canonicalFilePath());
    setOutputFile(source);
    if (tilerService_) tilerService_->setOutputDestination(info.absolutePath());
    return true;
}

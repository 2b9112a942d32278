/*
 * Previews a raster by rendering tiles from it through GDAL on request, and builds its overviews
 * in the background. init() or setSource() fills rasterSize_, from which calculateZoom() derives
 * the deepest level that the extents and tile requests use. Tile reads pass through readLocked(),
 * which picks the input, takes the shared lock when needed, opens the dataset and calls a
 * renderer. source_ is guarded by sourceMutex_, and the overview build reaches the object only
 * through its SourceGuard and calls queued to its thread.
 */
#include "preview/sources/raster/gdal_source.h"

#include <QDebug>

#include <gdal_priv.h>

#include <algorithm>
#include <cmath>

#include "app/framework/rich_text.h"
#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/utils/gdal_utils.h"
#include "app/utils/tile_arithmetic.h"
#include "job/inputs/input.h"
#include "job/inputs/pdf_render_options.h"
#include "job/tiling_job.h"
#include "preview/sources/raster/gdal_tile_reading.h"
#include "preview/sources/base/source_guard.h"
#include "preview/sources/base/preview_reads.h"

namespace {

// Inputs that are not thread-safe are read one at a time across all sources.
std::mutex& gdalSourceReadLock()
{
    static std::mutex lock;
    return lock;
}

// Half the side of the square a raster without georeference is fitted into,
// rounded as the preview has always placed it.
constexpr double previewSquareHalf = 20037508.3427892;

// Runs `call(source)` on the source's own thread unless the source is being
// destroyed; a call queued for a source deleted meanwhile is dropped.
template <typename Call>
void postToSource(const std::shared_ptr<SourceGuard>& guard, Call call)
{
    SourceUse use(guard);
    if (!use) return;
    auto* source = static_cast<GDALSource*>(use.get());
    // The source is given twice: as the context object, which sets the thread and cancels the call
    // if it is deleted, and as the pointer the call works on.
    QMetaObject::invokeMethod(source, [source, call] { call(source); }, Qt::QueuedConnection);
}

// An overview count of zero asks GDAL to delete the overviews there are, so a failed build leaves
// no partial set behind.
void removeOverviews(GDALDataset* dataset)
{
    dataset->BuildOverviews("AVERAGE", 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

GDALSource::GDALSource(QObject* parent) : ViewerSource(parent) {}

GDALSource::GDALSource(QString filepath, qintptr port, StyleLayer* backgroundLayer, QObject* parent)
    : ViewerSource(std::move(filepath), port, backgroundLayer, parent)
{
    // The number of columns and rows depends on the tile size, so a new size means a new deepest
    // level.
    connect(this, &ViewerSource::tileWidthChanged, this, &GDALSource::calculateZoom);
    connect(this, &ViewerSource::tileHeightChanged, this, &GDALSource::calculateZoom);
}

GDALSource::~GDALSource() { retire(); }

void GDALSource::init()
{
    // The size has to be read first, because calculateZoom() below divides it into tiles.
    GDALUtils::openShared(filepath(), GA_ReadOnly, [this](GDALDataset* dataset) {
        rasterSize_ = QSize(dataset->GetRasterXSize(), dataset->GetRasterYSize());
        setNeedsOverview(GDALUtils::needsOverview(dataset));
    });
    ViewerSource::init();
    calculateZoom();
}

void GDALSource::setSource(PreviewInput* source)
{
    if (source == source_) return;
    {
        // The lock covers only the pointer change. The signals follow after its release, since a
        // directly connected slot that came back to attachedFacts() would lock the same mutex
        // twice.
        const std::lock_guard<std::mutex> held(sourceMutex_);
        source_ = source;
    }
    emit sourceChanged(source);
    if (source && source->input()) {
        rasterSize_ = QSize(source->input()->width(), source->input()->height());
        emit widthChanged(width());
        emit heightChanged(height());
    }
    calculateZoom();
}

// Finds the first level whose grid of 2^level by 2^level tiles covers the raster. A raster of 1000
// by 600 with tiles of 256 needs 4 columns and 3 rows; log2 gives 2 and 1.58, rounded up to 2, so
// maxZoom_ is 2.
void GDALSource::calculateZoom()
{
    // Dividing as double keeps the partly filled last tile: 1000 / 256 is 3.9 and rounds up to 4,
    // where integer division would give 3.
    columns_ = int(std::ceil(double(rasterSize_.width()) / tileWidth()));
    rows_ = int(std::ceil(double(rasterSize_.height()) / tileHeight()));
    maxZoom_ = 0;
    // An empty raster stays at level 0, as the logarithm of 0 is no usable number.
    if (columns_ > 0 && rows_ > 0)
        maxZoom_ = std::max(int(std::ceil(std::log2(double(columns_)))), int(std::ceil(std::log2(double(rows_)))));
    emit zoomChanged();
}

// Detaches the input under the lock; reads that start afterwards fall back to the source's own
// input in readingInput().
void GDALSource::forgetInput()
{
    const std::lock_guard<std::mutex> held(sourceMutex_);
    source_ = nullptr;
}

GDALSource::ReadingFacts GDALSource::attachedFacts() const
{
    // One lock for both values, so the input and its thread-safety flag belong to the same source.
    const std::lock_guard<std::mutex> held(sourceMutex_);
    if (!source_) return {};
    return {source_->input(), source_->isThreadSafe(), true};
}

const Input* GDALSource::readingInput()
{
    {
        const std::lock_guard<std::mutex> held(sourceMutex_);
        if (source_) return source_->input();
    }
    // Concurrent readers wait here for a single attempt to open the file. If it fails, ownInput_
    // stays null and openForPreview() opens the file by its path.
    std::call_once(ownInputOnce_, [this] {
        auto input = std::make_unique<Input>();
        ErrorInfo ignored;
        if (input->open(nullptr, filepath().toUtf8().toStdString(), &ignored) == 0) ownInput_ = std::move(input);
    });
    return ownInput_.get();
}

GDALDataset* GDALSource::openForPreview(const Input* input) const
{
    if (!input) {
        return GDALDataset::FromHandle(GDALOpenShared(filepath().toUtf8().constData(), GA_ReadOnly));
    }
    if (input->isPdf() && input->pdfDpi() > 0.0) {
        // The scope object must live across the opening for its options to apply. release() passes
        // ownership to the caller, and readLocked() puts the dataset in a unique pointer.
        PdfRenderOptionsScope scope(input->pdfDpi(), input->usesAlpha());
        return input->openForReading().release();
    }
    return input->openForReading().release();
}

QByteArray* GDALSource::readTile(int z, int x, int y, int requestNumber)
{
    const QString prefix = QStringLiteral("[%1/%2/%3]#%4 - ").arg(z).arg(x).arg(y).arg(requestNumber);
    const TileRequest request{z, x, y, maxZoom_, QSize(tileWidth(), tileHeight()), rasterSize_};
    // Refused before any lock is taken or dataset opened, so a stray request costs nothing but a
    // log line.
    if (!request.isInPyramid()) {
        qWarning().noquote() << prefix + QStringLiteral("Tile outside the preview pyramid of ") + filepath();
        return nullptr;
    }
    QString failure;
    const QByteArray png = readLocked(prefix, [&](GDALDataset& dataset, const Input* input) {
        return renderPreviewTile(dataset, input, request, &failure);
    });
    if (png.isEmpty()) return nullptr;
    return new QByteArray(png);
}

// Takes the same path as readTile() but renders a pixel window, without a pyramid check or a log
// prefix, and returns the bytes by value.
QByteArray GDALSource::readFittedTile(const QRect& window, int tileSide, QString* failure)
{
    return readLocked(QString(), [&](GDALDataset& dataset, const Input* input) {
        return renderFittedTile(dataset, input, window, tileSide, failure);
    });
}

QByteArray GDALSource::readLocked(const QString& prefix, const TileRenderer& render)
{
    // Taken before the wait for the read lock: the input's owner may be gone
    // by the time another read releases it.
    const ReadingFacts facts = attachedFacts();
    // Declared before the dataset, so it is released after the dataset is closed: for an input
    // that is not thread-safe, opening, rendering and closing all happen under the lock.
    std::unique_lock<std::mutex> lock(gdalSourceReadLock(), std::defer_lock);
    if (!facts.threadSafe) lock.lock();
    // An attached source may still have a null input; the file is then opened by its path and
    // readingInput() is not asked.
    const Input* input = facts.attached ? facts.input : readingInput();
    GDALDatasetUniquePtr dataset(openForPreview(input));
    if (!dataset) {
        qWarning().noquote() << prefix + QStringLiteral("Couldn't open shared dataset ") + filepath();
        return {};
    }
    const QByteArray png = render(*dataset, input);
    if (png.isEmpty()) qWarning().noquote() << prefix + QStringLiteral("couldn't write to buffer: 3");
    return png;
}

int GDALSource::width() const { return rasterSize_.width(); }
int GDALSource::height() const { return rasterSize_.height(); }
int GDALSource::maxZoom() const { return maxZoom_; }

QString GDALSource::mapExtent() const
{
    // Map units are raster pixels with y growing upwards, so the raster lies below zero: 1000 by
    // 600 gives "[0, -600, 1000, 0]".
    return QStringLiteral("[0, -%1, %2, 0]").arg(rasterSize_.height()).arg(rasterSize_.width());
}

QRectF GDALSource::extentRect() const
{
    QRectF rect;
    rect.setLeft(0);
    rect.setTop(0);
    rect.setRight(rasterSize_.width());
    rect.setBottom(-rasterSize_.height());
    return rect;
}

QString GDALSource::gridExtent() const
{
    // The whole square grid at the deepest level, usually larger than the raster: at maxZoom_ 2 it
    // is "[0, -1024, 1024, 0]". The 64-bit shift avoids overflow from level 23 on.
    const qint64 side = qint64(256) << maxZoom_;
    return QStringLiteral("[0, -%1, %2, 0]").arg(side).arg(side);
}

// One pixel is one unit at the deepest level and doubles with each level up, so level 0 has
// 2^maxZoom_ units per pixel, "4" for level 2.
QString GDALSource::maxResolution() const { return QString::number(qint64(1) << maxZoom_); }

void GDALSource::buildOverviews()
{
    // The building flag is set before the work is posted, so a second call during a build returns
    // here.
    if (!needsOverview() || buildingOverview()) return;
    setBuildingOverview(true);
    const std::shared_ptr<SourceGuard> guard = this->guard();
    const QString path = filepath();
    // One of the source's reading places: a file that stops answering holds
    // it, and nothing of the window's.
    previewReads().post(guard.get(), [guard, path] {
        bool built = false;
        QString message = tr("The file could not be opened.");
        GDALUtils::openShared(path, GA_ReadOnly, [&](GDALDataset* dataset) {
            // GDAL takes a plain function pointer, so this lambda may capture nothing and gets the
            // guard through its data argument. Returning 1 tells GDAL to go on.
            const auto progress = [](double done, const char* text, void* data) -> int {
                // A build that moves on is no file that stopped.
                previewReadMoves(done, text, nullptr);
                postToSource(*static_cast<const std::shared_ptr<SourceGuard>*>(data),
                             [done](GDALSource* source) { source->setOverviewProgress(done); });
                return 1;
            };
            // Clears errors left by earlier GDAL calls on this thread, so the message read after a
            // failure belongs to this build.
            CPLErrorReset();
            built = GDALUtils::buildOverviews(dataset, progress, const_cast<std::shared_ptr<SourceGuard>*>(&guard));
            if (!built) {
                // Copied before removeOverviews(), whose own GDAL call could replace the last
                // error.
                message = QString::fromUtf8(CPLGetLastErrorMsg());
                removeOverviews(dataset);
            }
        });
        postToSource(guard, [built, message](GDALSource* source) { source->finishOverviewBuild(built, message); });
    });
}

void GDALSource::finishOverviewBuild(bool built, const QString& message)
{
    if (!built) {
        if (auto* errors = ServiceManager::instance()->get<ErrorService>())
            errors->requestShowMessage(ErrorService::MessageWarning,
                                       tr("Overviews of '%1' could not be built: %2").arg(plainToRichText(filepath()), plainToRichText(message)),
                                       tr("Overviews"));
    }
    // Cleared after a failure too, so buildOverviews() does not start again unless the flag is set
    // anew.
    setNeedsOverview(false);
    setBuildingOverview(false);
}

TileJSON GDALSource::buildTileJSON()
{
    TileJSON doc;
    doc.setName(filepath());
    doc.setVersion(QStringLiteral("1.0.0"));
    doc.setFormat(QStringLiteral("png"));
    doc.setScheme(QStringLiteral("xyz"));
    doc.setMinzoom(0);
    if (rasterSize_.width() > 0 && rasterSize_.height() > 0) {
        doc.setMaxzoom(Utils::zoomLevelsToFit(rasterSize_, 256));
        // Scales the raster into the square with its proportions kept, centred on zero: 1000 by
        // 600 fills the full width and reaches about 12022505 up and down.
        const QSizeF fitted = QSizeF(rasterSize_).scaled(2 * previewSquareHalf, 2 * previewSquareHalf, Qt::KeepAspectRatio);
        double xs[2] = {-fitted.width() / 2, fitted.width() / 2};
        double ys[2] = {-fitted.height() / 2, fitted.height() / 2};
        // The arrays are converted in place from metres to degrees; index 0 holds west and south,
        // index 1 east and north, the order the bounds take.
        GDALUtils::transformFromEPSG(3857, 4326, 2, xs, ys);
        doc.setBounds(TileJSON::TileBounds(xs[0], ys[0], xs[1], ys[1]));
    }
    doc.setCenter(0, 0, 0);
    doc.addTile(baseUrl() + QStringLiteral("/sources/%1/{z}/{x}/{y}.%2").arg(uid(), doc.format()));
    return doc;
}

StyleJSON GDALSource::buildStyleJSON()
{
    StyleJSON style = previewStyle(QStringLiteral("GDAL source"), baseUrl(), uid(), tileJSON().isVector());
    style.setLayers(rasterPreviewLayers(backgroundLayer()));
    return style;
}

/*
 * Holds the state and default behaviour that the preview's sources share. Construction fixes the
 * identifier, the base URL and the guard; `init` then has the subclass build its documents, caches
 * them and announces the properties, several of which are read straight from the cached TileJSON
 * and so mean little before `init`. The property setters signal only a change. Waiting in `retire`
 * and leaving in `retireOrLeave` both end the use of a source through its guard.
 */
#include "preview/sources/base/viewer_source.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cmath>

#include "preview/sources/base/preview_reads.h"
#include "preview/sources/base/source_guard.h"
#include "preview/sources/base/web_mercator.h"

namespace {

// The sides of extentRect, rounded as the preview pages have always read them.
constexpr double extentRectHalf = 20037508.34278924;
constexpr double zeroLevelResolution = 156543.03392804097;

}  // namespace

void disposeViewerSource(ViewerSource* source)
{
    // False means that the last running read calls deleteLater itself. A deletion from here would
    // reach the destructor, which waits for that read on the source's own thread.
    if (source->retireOrLeave()) source->deleteLater();
}

QString viewerSourceUid(const QString& filepath, qint64 size)
{
    const QByteArray key = filepath.toUtf8() + QByteArray::number(size);
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
}

ViewerSource::ViewerSource(QObject* parent) : QObject(parent), guard_(std::make_shared<SourceGuard>(this)) {}

ViewerSource::ViewerSource() : ViewerSource(static_cast<QObject*>(nullptr)) {}

ViewerSource::ViewerSource(QString filepath, qintptr port, StyleLayer* backgroundLayer, QObject* parent)
    : QObject(parent),
      filepath_(std::move(filepath)),
      port_(port),
      backgroundLayer_(backgroundLayer),
      guard_(std::make_shared<SourceGuard>(this))
{
    QFile file(filepath_);
    // A readable file gets the same uid for as long as its path and size stay the same. Without
    // one, this object gets a random uid of 32 hex digits and the filename stays empty.
    if (!filepath_.isEmpty() && file.open(QIODevice::ReadOnly)) {
        uid_ = viewerSourceUid(filepath_, file.size());
        filename_ = QFileInfo(filepath_).fileName();
    } else {
        uid_ = QUuid::createUuid().toString(QUuid::Id128);
    }
    baseUrl_ = QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

ViewerSource::ViewerSource(QString filepath, qintptr port, StyleLayer* backgroundLayer)
    : ViewerSource(std::move(filepath), port, backgroundLayer, nullptr)
{
}

// By now a subclass's part is gone, so its destructor must have called `retire` already; this
// second call then returns at once, as no user is left.
ViewerSource::~ViewerSource() { retire(); }

void ViewerSource::retire() { guard_->retire(-1); }

bool ViewerSource::readsHeld() const
{
    // Shorter than a tile request's quiet time: a load that failed for it
    // always finds the reads held, and a slow file's reads move on far more
    // often than this.
    constexpr std::chrono::milliseconds quiet(1000);
    return previewReads().held(guard_.get(), quiet);
}

bool ViewerSource::retireOrLeave(std::shared_ptr<const void> kept)
{
    // deleteLater is safe from any thread: the source goes on its own.
    if (guard_->retireThen([this, kept = std::move(kept)]() mutable {
            // Released before the deletion is posted, so this hold on what the reads used ends
            // before the source can go.
            kept.reset();
            deleteLater();
        }))
        return true;
    // A parent being destroyed would delete the source and wait in its destructor for the running
    // read, so the tie is cut.
    setParent(nullptr);
    return false;
}

void ViewerSource::forgetInput() {}

void ViewerSource::init()
{
    // The TileJSON is cached before the style is built, so `buildStyleJSON` can use `tileJSON()`.
    // If this first builder throws, the old documents stay and nothing is announced.
    const TileJSON tileJSON = buildTileJSON();
    tileJSON_ = tileJSON;
    styleJSON_ = buildStyleJSON();
    emit initFinished();
    announceProperties();
}

void ViewerSource::setTileJSON(const TileJSON& tileJSON) { tileJSON_ = tileJSON; }

void ViewerSource::announceProperties()
{
    emit widthChanged(width());
    emit heightChanged(height());
    announceDocumentProperties();
}

void ViewerSource::announceDocumentProperties()
{
    emit nameChanged(name());
    emit boundsChanged(bounds());
    emit extChanged(ext());
    emit epsgChanged(epsg());
    emit gridExtentChanged(gridExtent());
    emit mapExtentChanged(mapExtent());
    emit maxResolutionChanged(maxResolution());
    emit zeroResolutionChanged(zeroResolution());
    emit isTmsChanged(isTms());
}

QByteArray* ViewerSource::readTile(int, int, int, int) { return nullptr; }
int ViewerSource::width() const { return 0; }
int ViewerSource::height() const { return 0; }
bool ViewerSource::isPackage() const { return false; }
bool ViewerSource::isGeoPackage() const { return false; }
bool ViewerSource::isMBTiles() const { return false; }
bool ViewerSource::isVector() const { return false; }
int ViewerSource::minZoom() const { return tileJSON_.minzoom(); }
int ViewerSource::maxZoom() const { return tileJSON_.maxzoom(); }

QString ViewerSource::ext() const
{
    const QString format = tileJSON_.format();
    // A format of "pbf" gives ".pbf"; one that contains "hybrid", or an empty one, gives ".png".
    if (format.contains(QLatin1String("hybrid")) || format.isEmpty()) return QStringLiteral(".png");
    return QLatin1Char('.') + format;
}

QString ViewerSource::epsg() const { return QStringLiteral("EPSG:900913"); }
QString ViewerSource::crsWkt() const { return tileJSON_.crsWkt(); }
QString ViewerSource::mapExtent() const { return QString::fromLatin1(webMercatorSquareText); }

QRectF ViewerSource::extentRect() const
{
    // Y grows upwards here, so top is the larger number: height() is bottom minus top, about
    // -40075016.69, and isValid() is false.
    QRectF rect;
    rect.setLeft(-extentRectHalf);
    rect.setBottom(-extentRectHalf);
    rect.setRight(extentRectHalf);
    rect.setTop(extentRectHalf);
    return rect;
}

QString ViewerSource::gridExtent() const { return QString::fromLatin1(webMercatorSquareText); }

QString ViewerSource::maxResolution() const
{
    // Each zoom level halves the metres per pixel: a `maxZoom` of 2 divides by 4 and gives about
    // 39135.758.
    return QString::number(zeroLevelResolution / std::pow(2.0, maxZoom()), 'f', 15);
}

QString ViewerSource::zeroResolution() const { return QString::number(zeroLevelResolution, 'f', 11); }

QString ViewerSource::vectorLayers() const
{
    if (!isVector() || tileJSON_.vectorLayers().isEmpty()) return QStringLiteral("[]");
    const QJsonArray list = QJsonArray::fromVariantList(vectorLayersToVariant(tileJSON_.vectorLayers()));
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented));
}

void ViewerSource::buildOverviews() {}
TileJSON ViewerSource::buildTileJSON() { return TileJSON(); }
StyleJSON ViewerSource::buildStyleJSON() { return StyleJSON(); }

QString ViewerSource::completeBaseName() const { return QFileInfo(filepath_).completeBaseName(); }
QString ViewerSource::name() const { return tileJSON_.name(); }
QString ViewerSource::attribution() const { return tileJSON_.attribution(); }
QString ViewerSource::bounds() const { return boundsText(tileJSON_.bounds()); }
bool ViewerSource::isTms() const { return tileJSON_.scheme() == QLatin1String("tms"); }

void ViewerSource::setNeedsOverview(bool needsOverview)
{
    if (needsOverview == needsOverview_) return;
    needsOverview_ = needsOverview;
    emit needsOverviewChanged(needsOverview_);
}

void ViewerSource::setBuildingOverview(bool buildingOverview)
{
    if (buildingOverview == buildingOverview_) return;
    buildingOverview_ = buildingOverview;
    emit buildingOverviewChanged(buildingOverview_);
}

void ViewerSource::setOverviewProgress(double overviewProgress)
{
    // The comparison is relative, to about one part in 10^12, so rounding noise sends no signal. A
    // step from 0.0 to 0.01 does, since only zero compares equal to zero.
    if (qFuzzyCompare(overviewProgress, overviewProgress_)) return;
    overviewProgress_ = overviewProgress;
    emit overviewProgressChanged(overviewProgress_);
}

void ViewerSource::setScale(double scale)
{
    if (qFuzzyCompare(scale, scale_)) return;
    scale_ = scale;
    emit scaleChanged(scale_);
}

void ViewerSource::setTileSize(int width, int height)
{
    if (width == tileWidth_ && height == tileHeight_) return;
    // Both sides are stored before either signal, so a slot that reads the pair sees no mix of old
    // and new. Both signals go out even when one side changed.
    tileWidth_ = width;
    tileHeight_ = height;
    emit tileWidthChanged(width);
    emit tileHeightChanged(height);
}

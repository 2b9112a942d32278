/*
 * Puts a raster preview on top of ViewerSource. Extents, grid and resolution are passed on to the
 * base class, while width, height and highest zoom are answered from the object's own fields. The
 * Source it is given is held as a plain pointer and not deleted here.
 */
#include "preview/gdal_source.h"

GDALSource::GDALSource(QObject* parent) : ViewerSource(parent) {}

GDALSource::GDALSource(QString filepath, qintptr port, StyleLayer* backgroundLayer, QObject* parent)
    : ViewerSource(std::move(filepath), port, backgroundLayer, parent)
{
    // Either tile dimension can change on its own, so both signals lead to calculateZoom. Only
    // this constructor makes the connections; an object built with just a parent has none.
    connect(this, &ViewerSource::tileWidthChanged, this, &GDALSource::calculateZoom);
    connect(this, &ViewerSource::tileHeightChanged, this, &GDALSource::calculateZoom);
}

// Called here and not left to the base destructor, because by then the GDALSource part is gone and
// virtual calls no longer reach its overrides.
GDALSource::~GDALSource() { retire(); }

void GDALSource::init() { ViewerSource::init(); }
QByteArray* GDALSource::readTile(int, int, int, int) { return nullptr; }
int GDALSource::width() const { return rasterSize_.width(); }
int GDALSource::height() const { return rasterSize_.height(); }
int GDALSource::maxZoom() const { return maxZoom_; }
QString GDALSource::mapExtent() const { return ViewerSource::mapExtent(); }
QRectF GDALSource::extentRect() const { return ViewerSource::extentRect(); }
QString GDALSource::gridExtent() const { return ViewerSource::gridExtent(); }
QString GDALSource::maxResolution() const { return ViewerSource::maxResolution(); }
GDALDataset* GDALSource::openDataset() { return nullptr; }
void GDALSource::reopen() {}
void GDALSource::closeDataset() {}
void GDALSource::setSource(Source* source) { source_ = source; }
void GDALSource::calculateZoom() {}
void GDALSource::buildOverviews() {}
void GDALSource::cleanOverviews() {}
QColor GDALSource::getColor(int, int) { return QColor(Qt::white); }
TileJSON GDALSource::buildTileJSON() { return TileJSON(); }
StyleJSON GDALSource::buildStyleJSON() { return StyleJSON(); }
GDALDataset* GDALSource::openForPreview() const { return nullptr; }
void GDALSource::finishOverviewBuild(bool, const QString&) {}

#include "sources/inputs/source.h"

#include <QDebug>

#include "job/georef/georeference.h"
#include "job/inputs/input.h"

Source::Source(QObject* parent) : QObject(parent) {}
Source::~Source() = default;

bool Source::openFile(const QString& path, bool, bool, Input*, bool)
{
    qInfo() << "stand-in Source::openFile" << path;
    return false;
}

QString Source::filename() const { return fileInfo_.fileName(); }
QString Source::basename() const { return fileInfo_.completeBaseName(); }
bool Source::isRaster() const { return false; }
bool Source::isVector() const { return false; }
int Source::width() const { return 0; }
int Source::height() const { return 0; }
bool Source::hasPreview() const { return false; }
bool Source::hasCutline() const { return false; }
bool Source::scaled() const { return false; }
bool Source::needDataScales() const { return false; }
QString Source::humanFilesize() const { return {}; }
QString Source::embeddedGeolocation() const { return {}; }
QString Source::embeddedEpsgCode() const { return {}; }
QString Source::embeddedTransparency() const { return {}; }
QString Source::transparency() const { return {}; }
QString Source::bandsLabel() const { return {}; }
QColor Source::nodata() const { return QColor(Qt::white); }
void Source::updateGeoreference() {}
QString Source::georeferenceText(const Georeference*) { return {}; }
QStringList Source::splitNumbers(const QString&) { return {}; }
void Source::loadSupportiveFiles(const QStringList&) {}
void Source::loadCutlineFile(const QString&) {}
QJsonObject Source::transformationJson() const { return {}; }
QJsonArray Source::gcpsJson() { return {}; }
QJsonArray Source::cutlinePoints() { return {}; }
void Source::setTransformation(const QString&, const QString&, const QJsonArray&) {}
void Source::setGcps(const QJsonArray&) {}
void Source::setCutlinePoints(const QJsonArray&) {}
void Source::updateSrs() {}
bool Source::setWKTDefinition(const QString&) { return false; }
QRectF Source::previewBounds(QRectF*) const { return {}; }
QString Source::bandDescription(int) const { return {}; }
QString Source::colorModel() const { return {}; }
QColor Source::getColor(int, int) const { return QColor(Qt::white); }
void Source::openDialogSupportiveFiles(int) {}
void Source::openDialogCutline(QObject*) {}
void Source::openDialogCutline() {}
bool Source::setCorners(const QString&) { return false; }
bool Source::setBoundingBox(const QString&) { return false; }
bool Source::setGeotransformation(const QString&) { return false; }
void Source::setEmbeddedGeolocation() {}
void Source::setBand(int, int) {}
int Source::setDataScale(int, double, double) { return -1; }
bool Source::verifyDataScales() { return false; }
bool Source::setMinZoom(int) { return true; }
int Source::setMaxZoom(int, bool) { return 0; }
int Source::setMaxZoom(int maxZoom) { return setMaxZoom(maxZoom, false); }
void Source::setViewerSource(ViewerSource*) {}
bool Source::setWKT(const QString&) { return false; }
void Source::setEpsg(const QString&) {}
void Source::setGeoreference(const QString&) {}
void Source::setCorrectGeoreference(bool) {}
void Source::setCorrectSRS(bool) {}
void Source::setIsThreadSafe(bool isThreadSafe) { isThreadSafe_ = isThreadSafe; }
void Source::setBands(int) {}
void Source::setApplyCutline(bool) {}
void Source::modelReinit() {}
void Source::setEmbeddedCoordinates() {}
void Source::setEmbeddedTransparency() {}
void Source::setNodata(const QColor&) {}
void Source::getWktDetails() {}
void Source::setWktCode(const QString&) {}
void Source::setWktName(const QString&) {}
void Source::setWktDatum(const QString&) {}
void Source::setWktToWgs84(const QString&) {}
void Source::setIgnoreAlpha(bool) {}
void Source::unsetIgnoreAlpha() {}
void Source::setVisibilityIndex(int) {}
void Source::deleteSourceLayers() {}
int Source::band(int) const { return -1; }
QVariantList Source::dataScale(int) const { return {0.0, 0.0}; }
QString Source::getGeotransformation() const { return {}; }
QString Source::getBoundingBox() const { return {}; }
void Source::setEmbeddedBands() {}
QString Source::embeddedBands() const { return {}; }
void Source::calcPreview() {}

QString srsDisplayName(const QString&) { return QStringLiteral("No coordinates"); }

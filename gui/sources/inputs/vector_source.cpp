/*
 * Implements VectorSource with no layers behind it: registering and removing do nothing, counts
 * stay zero, and the zoom setters store their value without emitting a signal.
 */
#include "sources/inputs/vector_source.h"

VectorSource::VectorSource(QObject* parent, bool) : QObject(parent) {}

void VectorSource::setSource(Source* source) { source_ = source; }
void VectorSource::registerLayers() {}
void VectorSource::removeLayers() {}
int VectorSource::layerCount() const { return 0; }
qint64 VectorSource::featureCount() const { return 0; }
QString VectorSource::summary() const { return QStringLiteral("0 l, 0 fts"); }
void VectorSource::setMinZoom(int minZoom) { minZoom_ = minZoom; }
void VectorSource::setMaxZoom(int maxZoom) { maxZoom_ = maxZoom; }

/*
 * Refuses every open and ignores every setter, so a Source keeps no state and emits no signal.
 */
#include "sources/inputs/source.h"

#include <QDebug>

Source::Source(QObject* parent) : QObject(parent) {}

bool Source::openFile(const QString& path, bool standalone, bool quiet, Input*, bool)
{
    qInfo().nospace() << "stand-in Source::openFile(" << path << ", " << standalone << ", " << quiet << ")";
    // False tells the caller that nothing was opened; the Input passed in is neither kept nor
    // freed.
    return false;
}

QRectF Source::previewBounds(QRectF& mercator) const
{
    // The output argument is cleared too, so a caller never goes on with bounds it held before the
    // call.
    mercator = QRectF();
    return {};
}

void Source::detachInput() {}
bool Source::setWKT(const QString&) { return false; }
void Source::setIsThreadSafe(bool) {}
void Source::modelReinit() {}
void Source::setEmbeddedGeolocation() {}
void Source::setEmbeddedCoordinates() {}
void Source::setEmbeddedTransparency() {}
void Source::setEmbeddedBands() {}
void Source::setNodata(const QColor&) {}
void Source::setIgnoreAlpha(bool) {}
void Source::setVisibilityIndex(int) {}
void Source::deleteSourceLayers() {}

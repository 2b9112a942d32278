/*
 * Each setter stores the value before signalling it and stays silent when nothing changes, so
 * two-way bindings settle.
 */
#include "preview/tile_format.h"

TileFormat::TileFormat(QObject* parent) : QObject(parent) {}

void TileFormat::setTitle(const QString& title)
{
    if (title == title_) return;
    title_ = title;
    emit titleChanged(title_);
}

void TileFormat::setScheme(int scheme)
{
    if (scheme == scheme_) return;
    scheme_ = scheme;
    emit schemeChanged(scheme_);
}

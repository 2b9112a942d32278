#include "preview/tile_format.h"

TileFormat::TileFormat(QObject* parent) : QObject(parent) {}

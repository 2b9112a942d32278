#include "preview/server/tile_gdal_handler.h"

#include <QDebug>
#include <QWebEngineUrlRequestJob>

TileGDALHandler::TileGDALHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

void TileGDALHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    qInfo().nospace() << "stand-in TileGDALHandler::requestStarted(" << job->requestUrl() << ")";
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
}

#pragma once
// The handler of the "gdal" web URL scheme, which serves preview tiles to
// the pages. For now a stand-in that answers every request "not found".

#include <QWebEngineUrlSchemeHandler>

class TileGDALHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT

public:
    explicit TileGDALHandler(QObject* parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

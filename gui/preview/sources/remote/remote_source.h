#pragma once
// A tile set published on a web server and described by a TileJSON document
// at a known address. The source downloads that document and derives from it
// what a map page needs to draw the tiles straight from the server: address
// template, scheme, coordinate system, grid, resolutions, zooms and vector
// layers. It serves no tiles and no style itself.
//
// Downloads verify the server's certificate whatever the process-wide TLS
// defaults say, end after a time limit and refuse bodies beyond a size
// limit; a body that is no JSON object is a failed download, like an error
// status: the source stays not ready and keeps its previous document.

#include <QString>

#include <chrono>

#include "preview/sources/base/viewer_source.h"

class QNetworkAccessManager;
class QNetworkReply;

class RemoteSource : public ViewerSource {
    Q_OBJECT
    Q_PROPERTY(bool tileJsonReady READ tileJsonReady NOTIFY tileJsonReadyChanged)
    Q_PROPERTY(QString tileJsonUrl READ tileJsonUrl WRITE setTileJsonUrl NOTIFY tileJsonUrlChanged)

public:
    static constexpr std::chrono::milliseconds kDownloadTimeout{20000};
    static constexpr qint64 kMaxBodyBytes = 16 * 1024 * 1024;

    explicit RemoteSource(QObject* parent = nullptr);
    ~RemoteSource() override;

    bool tileJsonReady() const { return tileJsonReady_; }
    QString tileJsonUrl() const { return tileJsonUrl_; }
    void setTileJsonUrl(const QString& url);
    // The tile address template: the document's first tile address, else
    // the document's folder followed by /{z}/{x}/{y} (or {-y}) and `ext`.
    Q_INVOKABLE QString tiles() const;
    // Tests shorten the time limit of the downloads started afterwards.
    void setDownloadTimeout(std::chrono::milliseconds timeout) { downloadTimeout_ = timeout; }

    void init() override {}
    QByteArray* readTile(int z, int x, int y, int requestNumber) override;
    int width() const override { return 0; }
    int height() const override { return 0; }
    bool isPackage() const override { return false; }
    bool isGeoPackage() const override { return false; }
    bool isMBTiles() const override { return false; }
    bool isVector() const override;
    QString ext() const override;
    QString epsg() const override;
    QString mapExtent() const override;
    QString gridExtent() const override;
    QString maxResolution() const override;
    QString zeroResolution() const override;

signals:
    void tileJsonReadyChanged(bool tileJsonReady);
    void tileJsonUrlChanged(QString url);

public slots:
    void downloadTileJson(QString url);
    void downloadTileJson();

private slots:
    void downloadFinished();
    void onTileJsonReadyChanged();

private:
    void limitReply(QNetworkReply* reply);

    QNetworkAccessManager* network_;
    QString tileJsonUrl_;
    bool tileJsonReady_ = false;
    std::chrono::milliseconds downloadTimeout_ = kDownloadTimeout;
};

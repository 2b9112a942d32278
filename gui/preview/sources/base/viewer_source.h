#pragma once
// The base of every tile set the map preview shows: its identifier, its
// TileJSON and style documents, the properties a map page sets up its tile
// grid from, and its tiles by z/x/y.

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QRectF>
#include <QString>

#include <memory>

#include "preview/documents/style_json.h"
#include "preview/documents/tile_json.h"
#include "preview/sources/base/source_guard.h"


class ViewerSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString filepath READ filepath CONSTANT)
    Q_PROPERTY(QString filename READ filename CONSTANT)
    Q_PROPERTY(QString uid READ uid CONSTANT)
    Q_PROPERTY(int width READ width NOTIFY widthChanged)
    Q_PROPERTY(int height READ height NOTIFY heightChanged)
    Q_PROPERTY(bool needsOverview READ needsOverview WRITE setNeedsOverview NOTIFY needsOverviewChanged)
    Q_PROPERTY(bool buildingOverview READ buildingOverview NOTIFY buildingOverviewChanged)
    Q_PROPERTY(double overviewProgress READ overviewProgress WRITE setOverviewProgress NOTIFY
                   overviewProgressChanged)
    Q_PROPERTY(bool isPackage READ isPackage NOTIFY isPackageChanged)
    Q_PROPERTY(bool isGeoPackage READ isGeoPackage NOTIFY isGeoPackageChanged)
    Q_PROPERTY(bool isMBTiles READ isMBTiles NOTIFY isMBTilesChanged)
    Q_PROPERTY(bool isVector READ isVector NOTIFY isVectorChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString bounds READ bounds NOTIFY boundsChanged)
    Q_PROPERTY(int minZoom READ minZoom NOTIFY minZoomChanged)
    Q_PROPERTY(int maxZoom READ maxZoom NOTIFY maxZoomChanged)
    Q_PROPERTY(QString ext READ ext NOTIFY extChanged)
    Q_PROPERTY(QString epsg READ epsg NOTIFY epsgChanged)
    Q_PROPERTY(QString crsWkt READ crsWkt NOTIFY crsWktChanged)
    Q_PROPERTY(QString gridExtent READ gridExtent NOTIFY gridExtentChanged)
    Q_PROPERTY(QString mapExtent READ mapExtent NOTIFY mapExtentChanged)
    Q_PROPERTY(QString maxResolution READ maxResolution NOTIFY maxResolutionChanged)
    Q_PROPERTY(QString zeroResolution READ zeroResolution NOTIFY zeroResolutionChanged)
    Q_PROPERTY(bool isTms READ isTms NOTIFY isTmsChanged)
    Q_PROPERTY(double scale READ scale NOTIFY scaleChanged)
    Q_PROPERTY(int tileWidth READ tileWidth NOTIFY tileWidthChanged)
    Q_PROPERTY(int tileHeight READ tileHeight NOTIFY tileHeightChanged)
    Q_PROPERTY(QString vectorLayers READ vectorLayers NOTIFY vectorLayersChanged)
    Q_PROPERTY(QString attribution READ attribution CONSTANT)

public:
    Q_INVOKABLE explicit ViewerSource(QObject* parent);
    Q_INVOKABLE ViewerSource();
    Q_INVOKABLE ViewerSource(QString filepath, qintptr port, StyleLayer* backgroundLayer, QObject* parent);
    Q_INVOKABLE ViewerSource(QString filepath, qintptr port, StyleLayer* backgroundLayer);
    ~ViewerSource() override;

    // Builds and caches the documents, then announces the properties. A
    // builder's CommonException passes to the caller.
    virtual void init();
    // The bytes of tile (z, x, y), owned by the caller: null when the tile
    // cannot be read, empty when the tile set holds none there. Called on
    // pool threads, several at once.
    virtual QByteArray* readTile(int z, int x, int y, int requestNumber);
    virtual int width() const;
    virtual int height() const;
    virtual bool isPackage() const;
    virtual bool isGeoPackage() const;
    virtual bool isMBTiles() const;
    virtual bool isVector() const;
    virtual int minZoom() const;
    virtual int maxZoom() const;
    virtual QString ext() const;
    virtual QString epsg() const;
    virtual QString crsWkt() const;
    virtual QString mapExtent() const;
    virtual QRectF extentRect() const;
    virtual QString gridExtent() const;
    virtual QString maxResolution() const;
    virtual QString zeroResolution() const;
    virtual QString vectorLayers() const;

    QString uid() const { return uid_; }
    QString filepath() const { return filepath_; }
    QString filename() const { return filename_; }
    qintptr port() const { return port_; }
    TileJSON tileJSON() const { return tileJSON_; }
    StyleJSON styleJSON() const { return styleJSON_; }
    QString baseUrl() const { return baseUrl_; }
    StyleLayer* backgroundLayer() const { return backgroundLayer_; }
    QString completeBaseName() const;
    QString name() const;
    QString attribution() const;
    QString bounds() const;
    bool isTms() const;
    bool needsOverview() const { return needsOverview_; }
    bool buildingOverview() const { return buildingOverview_; }
    double overviewProgress() const { return overviewProgress_; }
    double scale() const { return scale_; }
    int tileWidth() const { return tileWidth_; }
    int tileHeight() const { return tileHeight_; }

    void setBuildingOverview(bool buildingOverview);
    void setScale(double scale);
    void setTileSize(int width, int height);

    // The guard that pool threads acquire before reading this source.
    std::shared_ptr<SourceGuard> guard() const { return guard_; }
    // Whether the source's reads all wait in its file with none moving on
    // (the file stopped answering, for now): a map page asks it of a tile
    // load that failed, to ask the tile again once the file answers.
    Q_INVOKABLE bool readsHeld() const;
    // Refuses new readers and waits for the running ones, as long as it
    // takes; a subclass calls it first in its destructor.
    void retire();
    // Refuses new readers without waiting for the running ones (a read may
    // wait for good); an owner calls it before it deletes the source or
    // takes away what the source reads. True when no read runs. Otherwise
    // the source leaves its parent, and once the last running read has
    // ended, `kept` (what the reads still use) is released on that read's
    // thread and the source is deleted on its own; nothing else deletes it
    // meanwhile.
    bool retireOrLeave(std::shared_ptr<const void> kept = nullptr);
    // Forgets the input it reads through, whose owner goes while a read may
    // still run; later reads follow the file's own rules.
    virtual void forgetInput();

signals:
    void initFinished();
    void widthChanged(int width);
    void heightChanged(int height);
    void needsOverviewChanged(bool needsOverview);
    void buildingOverviewChanged(bool buildingOverview);
    void overviewProgressChanged(double overviewProgress);
    void isPackageChanged(bool isPackage);
    void isGeoPackageChanged(bool isGeoPackage);
    void isMBTilesChanged(bool isMBTiles);
    void isVectorChanged(bool isVector);
    void nameChanged(QString name);
    void boundsChanged(QString bounds);
    void minZoomChanged(int minZoom);
    void maxZoomChanged(int maxZoom);
    void extChanged(QString ext);
    void epsgChanged(QString epsg);
    void crsWktChanged(QString crsWkt);
    void gridExtentChanged(QString gridExtent);
    void mapExtentChanged(QString gridExtent);
    void maxResolutionChanged(QString maxResolution);
    void zeroResolutionChanged(QString zeroResolution);
    void isTmsChanged(bool tms);
    void scaleChanged(double scale);
    void tileWidthChanged(int tileWidth);
    void tileHeightChanged(int tileHeight);
    void vectorLayersChanged(QString vectorLayers);

public slots:
    void setNeedsOverview(bool needsOverview);
    void setOverviewProgress(double overviewProgress);
    virtual void buildOverviews();

protected:
    virtual TileJSON buildTileJSON();
    virtual StyleJSON buildStyleJSON();
    // Replaces the cached TileJSON: a source whose document arrives later
    // stores it here and announces its properties itself.
    void setTileJSON(const TileJSON& tileJSON);
    void announceProperties();
    // The name, bounds, extension, projection, extents, resolutions and
    // scheme, announced with their current values.
    void announceDocumentProperties();

private:
    TileJSON tileJSON_;
    QString uid_;
    QString filepath_;
    QString filename_;
    qintptr port_ = 0;
    StyleJSON styleJSON_;
    StyleLayer* backgroundLayer_ = nullptr;
    QString baseUrl_;
    bool needsOverview_ = false;
    bool buildingOverview_ = false;
    double overviewProgress_ = 0.0;
    double scale_ = 1.0;
    int tileWidth_ = 256;
    int tileHeight_ = 256;
    std::shared_ptr<SourceGuard> guard_;
};

// Deletes the source later, at once when no read of it runs, else once the
// last of them has ended; the caller never waits for them.
void disposeViewerSource(ViewerSource* source);

// The identifier of an existing file: the SHA-256 of its path's UTF-8 bytes
// followed by its size in decimal, as 64 lower-case hex digits.
QString viewerSourceUid(const QString& filepath, qint64 size);

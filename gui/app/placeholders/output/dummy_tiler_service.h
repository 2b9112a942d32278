#pragma once
// Stands for the TilerService of the task being edited while no task is
// selected: the same names for QML, neutral reads, writes that keep nothing,
// signals that are never emitted, calls that do nothing.

#include <QColor>
#include <QObject>
#include <QString>

class TilingJob;
Q_DECLARE_OPAQUE_POINTER(TilingJob*)

class DummyTilerService : public QObject {
    Q_OBJECT
    Q_PROPERTY(TilingJob* tiler READ tiler CONSTANT)
    Q_PROPERTY(int profile READ profile WRITE setDummyInt NOTIFY profileChanged)
    Q_PROPERTY(int tilingPreset READ tilingPreset WRITE setDummyInt NOTIFY tilingPresetChanged)
    Q_PROPERTY(int storeType READ storeType WRITE setDummyInt NOTIFY storeTypeChanged)
    Q_PROPERTY(bool retina READ retina WRITE setDummyBool NOTIFY retinaChanged)
    Q_PROPERTY(QString outputDestination READ outputDestination WRITE setDummyString NOTIFY outputDestinationChanged)
    Q_PROPERTY(int tileFormat READ tileFormat WRITE setDummyInt NOTIFY tileFormatChanged)
    Q_PROPERTY(bool formatOverlay READ formatOverlay WRITE setDummyBool NOTIFY formatOverlayChanged)
    Q_PROPERTY(int formatCompression READ formatCompression WRITE setDummyInt NOTIFY formatCompressionChanged)
    Q_PROPERTY(int formatSize READ formatSize WRITE setDummyInt NOTIFY formatSizeChanged)
    Q_PROPERTY(int qualityPNG READ qualityPNG WRITE setDummyInt NOTIFY qualityPNGChanged)
    Q_PROPERTY(int qualityJPEG READ qualityJPEG WRITE setDummyInt NOTIFY qualityJPEGChanged)
    Q_PROPERTY(int qualityWEBP READ qualityWEBP WRITE setDummyInt NOTIFY qualityWEBPChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setDummyColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(bool ignoreAlpha READ ignoreAlpha WRITE setDummyBool NOTIFY ignoreAlphaChanged)
    Q_PROPERTY(QString name READ name WRITE setDummyString NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDummyString NOTIFY descriptionChanged)
    Q_PROPERTY(QString legend READ legend WRITE setDummyString NOTIFY legendChanged)
    Q_PROPERTY(QString attribution READ attribution WRITE setDummyString NOTIFY attributionChanged)
    Q_PROPERTY(bool useGlobalZoom READ useGlobalZoom NOTIFY useGlobalZoomChanged)
    Q_PROPERTY(int minGlobalZoom READ minGlobalZoom WRITE setDummyInt NOTIFY minGlobalZoomChanged)
    Q_PROPERTY(int maxGlobalZoom READ maxGlobalZoom WRITE setDummyInt NOTIFY maxGlobalZoomChanged)
    Q_PROPERTY(int minZoomLimit READ minZoomLimit WRITE setDummyInt NOTIFY minZoomLimitChanged)
    Q_PROPERTY(int maxZoomLimit READ maxZoomLimit WRITE setDummyInt NOTIFY maxZoomLimitChanged)
    Q_PROPERTY(int publishType READ publishType WRITE setDummyInt NOTIFY publishTypeChanged)
    Q_PROPERTY(QString output READ output WRITE setDummyString NOTIFY outputChanged)
    Q_PROPERTY(QString outputIndex READ outputIndex WRITE setDummyString NOTIFY outputIndexChanged)
    Q_PROPERTY(QColor nodata READ nodata WRITE setDummyColor NOTIFY nodataChanged)
    Q_PROPERTY(bool wasRendering READ wasRendering WRITE setDummyBool NOTIFY wasRenderingChanged)
    Q_PROPERTY(QString renderMultiplier READ renderMultiplier NOTIFY renderMultiplierChanged)
    Q_PROPERTY(QString outputCoordinatesLabel READ outputCoordinatesLabel NOTIFY outputCoordinatesLabelChanged)
    Q_PROPERTY(int minTileSize READ minTileSize CONSTANT)
    Q_PROPERTY(int maxTileSize READ maxTileSize CONSTANT)
    Q_PROPERTY(int maxTileZoom READ maxTileZoom CONSTANT)
    Q_PROPERTY(int minTileZoom READ minTileZoom CONSTANT)
    Q_PROPERTY(bool vectorConversion READ vectorConversion NOTIFY vectorConversionChanged)
    Q_PROPERTY(bool garmin READ garmin WRITE setDummyBool NOTIFY garminChanged)
    Q_PROPERTY(bool clampToSeaFloor READ clampToSeaFloor WRITE setDummyBool NOTIFY clampToSeaFloorChanged)
    Q_PROPERTY(int resampling READ resampling WRITE setDummyInt NOTIFY resamplingChanged)
    Q_PROPERTY(int overviewsResampling READ overviewsResampling WRITE setDummyInt NOTIFY overviewsResamplingChanged)
    Q_PROPERTY(int tilingScheme READ tilingScheme WRITE setDummyInt NOTIFY tilingSchemeChanged)
    Q_PROPERTY(bool sparse READ sparse WRITE setDummyBool NOTIFY sparseChanged)
    Q_PROPERTY(double retinaScale READ retinaScale WRITE setDummyDouble NOTIFY retinaScaleChanged)
    Q_PROPERTY(bool MBTilesCompatibility READ MBTilesCompatibility WRITE setDummyBool NOTIFY MBTilesCompatibilityChanged)
    Q_PROPERTY(bool srsSaveEpsg READ srsSaveEpsg WRITE setDummyBool NOTIFY srsSaveEpsgChanged)

public:
    explicit DummyTilerService(QObject* parent = nullptr);

    TilingJob* tiler() const { return nullptr; }
    int profile() const { return 0; }
    int tilingPreset() const { return 0; }
    int storeType() const { return 0; }
    bool retina() const { return false; }
    QString outputDestination() const { return QStringLiteral(""); }
    int tileFormat() const { return 0; }
    bool formatOverlay() const { return false; }
    int formatCompression() const { return 0; }
    int formatSize() const { return 0; }
    int qualityPNG() const { return 0; }
    int qualityJPEG() const { return 0; }
    int qualityWEBP() const { return 0; }
    QColor backgroundColor() const { return QColor(Qt::white); }
    bool ignoreAlpha() const { return false; }
    QString name() const { return QStringLiteral(""); }
    QString description() const { return QStringLiteral(""); }
    QString legend() const { return QStringLiteral(""); }
    QString attribution() const { return QStringLiteral(""); }
    bool useGlobalZoom() const { return false; }
    int minGlobalZoom() const { return 0; }
    int maxGlobalZoom() const { return 0; }
    int minZoomLimit() const { return 0; }
    int maxZoomLimit() const { return 0; }
    int publishType() const { return 0; }
    QString output() const { return QStringLiteral(""); }
    QString outputIndex() const { return QStringLiteral(""); }
    QColor nodata() const { return QColor(Qt::white); }
    bool wasRendering() const { return false; }
    QString renderMultiplier() const { return QStringLiteral(""); }
    QString outputCoordinatesLabel() const { return QStringLiteral(""); }
    int minTileSize() const { return 0; }
    int maxTileSize() const { return 0; }
    int maxTileZoom() const { return 0; }
    int minTileZoom() const { return 0; }
    bool vectorConversion() const { return false; }
    bool garmin() const { return false; }
    bool clampToSeaFloor() const { return false; }
    int resampling() const { return 0; }
    int overviewsResampling() const { return 0; }
    int tilingScheme() const { return 0; }
    bool sparse() const { return false; }
    double retinaScale() const { return 0.0; }
    bool MBTilesCompatibility() const { return false; }
    bool srsSaveEpsg() const { return false; }

    Q_INVOKABLE bool setOutputFile();
    Q_INVOKABLE bool saveTaskAsk();
    Q_INVOKABLE void saveTask();
    Q_INVOKABLE bool loadTask(const QString& path = QString());
    Q_INVOKABLE void reset(bool);

signals:
    void tilerChanged(TilingJob* tiler);
    void retinaChanged(bool);
    void updateRetinaCheckbox(bool);
    void profileChanged(int);
    void tilingPresetChanged(int);
    void storeTypeChanged(int);
    void ignoreAlphaChanged(bool);
    void tileFormatChanged(int);
    void formatOverlayChanged(bool);
    void formatCompressionChanged(int);
    void formatSizeChanged(int);
    void qualityPNGChanged(int);
    void qualityJPEGChanged(int);
    void qualityWEBPChanged(int);
    void backgroundColorChanged(const QColor&);
    void nameChanged(const QString&);
    void descriptionChanged(const QString&);
    void attributionChanged(const QString&);
    void legendChanged(const QString&);
    void useGlobalZoomChanged(bool);
    void minGlobalZoomChanged(int);
    void maxGlobalZoomChanged(int);
    void minZoomLimitChanged(int);
    void maxZoomLimitChanged(int);
    void baseLayerChanged(bool);
    void qualityLabelChanged(const QString&);
    void qualityVisibleChanged(bool);
    void publishTypeChanged(int);
    void transparencyTypeChanged(int);
    void outputChanged(const QString&);
    void outputDestinationChanged(const QString&);
    void outputIndexChanged(const QString&);
    void modelChanged();
    void nodataChanged(const QColor&);
    void wasRenderingChanged(bool);
    void renderMultiplierChanged();
    void outputCoordinatesLabelChanged();
    void projectChanged();
    void taskLoaded();
    void vectorConversionChanged();
    void garminChanged(bool);
    void clampToSeaFloorChanged(bool);
    void resamplingChanged(int);
    void overviewsResamplingChanged(int);
    void tilingSchemeChanged(int);
    void sparseChanged(bool);
    void retinaScaleChanged(double);
    void MBTilesCompatibilityChanged(bool);
    void srsSaveEpsgChanged(bool);

public slots:
    void setDummyInt(int) {}
    void setDummyBool(bool) {}
    void setDummyString(const QString&) {}
    void setDummyColor(const QColor&) {}
    void setDummyDouble(double) {}

    // The calls of the pages: nothing happens, the answers are neutral.
public slots:
    void reInit() {}
};

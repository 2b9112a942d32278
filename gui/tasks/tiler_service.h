#pragma once
// A task's output settings over its tiling job: every option the output pages
// show is one property here; setters write the job, getters read members kept
// in step with it (or the job itself). The service owns the task's job and the
// task's render thread; task files, the application settings copied into the
// job, the output location and the tiling grid live here too.
//
// Interface-thread object. While the task renders, its job belongs to the
// render thread and nothing here may write or prepare it.

#include <QColor>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

#include "job/tiling_job.h"
#include "sources/task/source_task.h"

class ErrorService;
class SettingsService;
class Task;
class TilerThread;

class TilerService : public QObject, public SourceTaskOutput {
    Q_OBJECT
    Q_PROPERTY(TilingJob* tiler READ tiler)
    Q_PROPERTY(int profile READ profile WRITE setProfile NOTIFY profileChanged)
    Q_PROPERTY(int tilingPreset READ tilingPreset WRITE setTilingPreset NOTIFY tilingPresetChanged)
    Q_PROPERTY(int storeType READ storeType WRITE setStoreType NOTIFY storeTypeChanged)
    Q_PROPERTY(bool retina READ retina WRITE setRetina NOTIFY retinaChanged)
    Q_PROPERTY(QString outputDestination READ outputDestination WRITE setOutputDestination NOTIFY outputDestinationChanged)
    Q_PROPERTY(int tileFormat READ tileFormat WRITE setTileFormat NOTIFY tileFormatChanged)
    Q_PROPERTY(bool formatOverlay READ formatOverlay WRITE setFormatOverlay NOTIFY formatOverlayChanged)
    Q_PROPERTY(int formatCompression READ formatCompression WRITE setFormatCompression NOTIFY formatCompressionChanged)
    Q_PROPERTY(int formatSize READ formatSize WRITE setFormatSize NOTIFY formatSizeChanged)
    Q_PROPERTY(int qualityPNG READ qualityPNG WRITE setQualityPNG NOTIFY qualityPNGChanged)
    Q_PROPERTY(int qualityJPEG READ qualityJPEG WRITE setQualityJPEG NOTIFY qualityJPEGChanged)
    Q_PROPERTY(int qualityWEBP READ qualityWEBP WRITE setQualityWEBP NOTIFY qualityWEBPChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(bool ignoreAlpha READ ignoreAlpha WRITE setIgnoreAlpha NOTIFY ignoreAlphaChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(QString legend READ legend WRITE setLegend NOTIFY legendChanged)
    Q_PROPERTY(QString attribution READ attribution WRITE setAttribution NOTIFY attributionChanged)
    Q_PROPERTY(bool useGlobalZoom READ useGlobalZoom NOTIFY useGlobalZoomChanged)
    Q_PROPERTY(int minGlobalZoom READ minGlobalZoom WRITE setMinGlobalZoom NOTIFY minGlobalZoomChanged)
    Q_PROPERTY(int maxGlobalZoom READ maxGlobalZoom WRITE setMaxGlobalZoom NOTIFY maxGlobalZoomChanged)
    Q_PROPERTY(int minZoomLimit READ minZoomLimit WRITE setMinZoomLimit NOTIFY minZoomLimitChanged)
    Q_PROPERTY(int maxZoomLimit READ maxZoomLimit WRITE setMaxZoomLimit NOTIFY maxZoomLimitChanged)
    Q_PROPERTY(int publishType READ publishType WRITE setPublishType NOTIFY publishTypeChanged)
    Q_PROPERTY(QString output READ output WRITE setOutput NOTIFY outputChanged)
    Q_PROPERTY(QString outputIndex READ outputIndex WRITE setOutputIndex NOTIFY outputIndexChanged)
    Q_PROPERTY(QColor nodata READ nodata WRITE setNodata NOTIFY nodataChanged)
    Q_PROPERTY(bool wasRendering READ wasRendering WRITE setWasRendering NOTIFY wasRenderingChanged)
    Q_PROPERTY(QString outputCoordinatesLabel READ outputCoordinatesLabel NOTIFY outputCoordinatesLabelChanged)
    Q_PROPERTY(int minTileSize READ minTileSize CONSTANT)
    Q_PROPERTY(int maxTileSize READ maxTileSize CONSTANT)
    Q_PROPERTY(int maxTileZoom READ maxTileZoom CONSTANT)
    Q_PROPERTY(int minTileZoom READ minTileZoom CONSTANT)
    Q_PROPERTY(bool vectorConversion READ vectorConversion NOTIFY vectorConversionChanged)
    Q_PROPERTY(bool garmin READ garmin WRITE setGarmin NOTIFY garminChanged)
    Q_PROPERTY(bool clampToSeaFloor READ clampToSeaFloor WRITE setClampToSeaFloor NOTIFY clampToSeaFloorChanged)
    Q_PROPERTY(int resampling READ resampling WRITE setResampling NOTIFY resamplingChanged)
    Q_PROPERTY(int overviewsResampling READ overviewsResampling WRITE setOverviewsResampling NOTIFY overviewsResamplingChanged)
    Q_PROPERTY(int tilingScheme READ tilingScheme WRITE setTilingScheme NOTIFY tilingSchemeChanged)
    Q_PROPERTY(SparseOutput sparse READ sparse WRITE setSparseOutput NOTIFY sparseChanged)
    Q_PROPERTY(double retinaScale READ retinaScale WRITE setRetinaScale NOTIFY retinaScaleChanged)
    Q_PROPERTY(bool MBTilesCompatibility READ MBTilesCompatibility WRITE setMBTilesCompatibility NOTIFY MBTilesCompatibilityChanged)
    Q_PROPERTY(bool srsSaveEpsg READ srsSaveEpsg WRITE setSrsSaveEpsg NOTIFY srsSaveEpsgChanged)

public:
    enum Profiles { ProfileMercator = 0, ProfileGearth = 1, ProfileCustom = 2, ProfileRaster = 3 };
    Q_ENUM(Profiles)
    enum TilingPresets {
        PresetGeodetic = 1,
        PresetUk = 2,
        PresetSwiss = 3,
        PresetLambert = 4,
        PresetBaidu = 5,
        PresetJtsk = 6,
        PresetYandex = 7,
        PresetNl = 8,
        PresetNz = 9,
        CustomPreset = 10,
        InvalidPreset = 11,
    };
    Q_ENUM(TilingPresets)
    enum StoreType {
        StoreSqlite = 0,
        StoreFolder = 1,
        StoreMBTiles = 2,
        StoreMBTilesCloud = 3,
        StoreMBTilesMobile = 4,
        StoreGeopackage = 5,
    };
    Q_ENUM(StoreType)
    enum FormatType {
        FormatPNG8A = 0,
        FormatPNG8QA = 1,
        FormatPNG32 = 2,
        FormatJPEG = 3,
        FormatPNG8 = 4,
        FormatPNG8Q = 5,
        FormatPNG24 = 6,
        FormatHYBRID = 7,
        FormatWEBP24 = 8,
        FormatWEBP32 = 9,
    };
    Q_ENUM(FormatType)
    enum FormatCompression {
        FormatCompressionPNG = 0,
        FormatCompressionWEBP = 1,
        FormatCompressionJPEG = 2,
        FormatCompressionHybrid = 3,
    };
    Q_ENUM(FormatCompression)
    enum FormatSize { FormatSizeSmall = 0, FormatSizeQuantized = 1, FormatSizeLarge = 2, FormatSizeNone = 3 };
    Q_ENUM(FormatSize)
    enum TilingSchemes { SchemeZXY = 0, SchemeTMS = 1, SchemeZYX = 2, SchemeQuadkey = 3 };
    Q_ENUM(TilingSchemes)
    enum ResamplingMethod {
        ResamplingNearest = 0,
        ResamplingBilinear = 1,
        ResamplingCubic = 2,
        ResamplingCubicSpline = 3,
        ResamplingAverage = 4,
        ResamplingMode = 5,
    };
    Q_ENUM(ResamplingMethod)
    enum OverviewsResamplingMethod { OverviewsResamplingNearest = 0, OverviewsResamplingAverage = 1 };
    Q_ENUM(OverviewsResamplingMethod)
    enum PublishType {
        PublishNone = 0,
        PublishiCloud = 1,
        PublishMobile = 2,
        PublishCloud = 3,
        PublishRaster = 4,
        PublishMerge = 5,
    };
    Q_ENUM(PublishType)
    enum TransparencyType { TransparencyDefault = 0, TransparencyAlphaColor = 1 };
    Q_ENUM(TransparencyType)
    enum SparseOutput { SparseDefault = 0, Sparse = 1, NoSparse = 2 };
    Q_ENUM(SparseOutput)

    explicit TilerService(QObject* parent = nullptr);
    // Joins a render still running before the job goes.
    ~TilerService() override;

    // The task's job (never null while the service lives) and render thread.
    TilingJob* job() const { return job_.get(); }
    virtual TilingJob* tiler() const { return job_.get(); }
    TilerThread* tilerThread() const { return thread_; }
    // The render thread under the name the render run uses; it hides
    // QObject::thread(), which callers here name in full.
    TilerThread* thread() const { return thread_; }

    int profile() const { return profile_; }
    int tilingPreset() const { return tilingPreset_; }
    int storeType() const { return storeType_; }
    bool retina() const { return retina_; }
    QString outputDestination() const { return outputDestination_; }
    int tileFormat() const { return tileFormat_; }
    bool formatOverlay() const;
    int formatCompression() const;
    int formatSize() const;
    int qualityPNG() const { return qualityPNG_; }
    int qualityJPEG() const { return qualityJPEG_; }
    int qualityWEBP() const { return qualityWEBP_; }
    QColor backgroundColor() const { return backgroundColor_; }
    bool ignoreAlpha() const { return ignoreAlpha_; }
    QString name() const { return name_; }
    QString description() const { return description_; }
    QString legend() const { return legend_; }
    QString attribution() const { return attribution_; }
    bool useGlobalZoom() const { return useGlobalZoom_; }
    int minGlobalZoom() const { return minGlobalZoom_; }
    int maxGlobalZoom() const { return maxGlobalZoom_; }
    int minZoomLimit() const { return minZoomLimit_; }
    int maxZoomLimit() const { return maxZoomLimit_; }
    int publishType() const { return publishType_; }
    int transparencyType() const { return transparencyType_; }
    QString output() const { return output_; }
    QString outputIndex() const { return outputIndex_; }
    QColor nodata() const { return nodata_; }
    bool wasRendering() const { return wasRendering_; }
    QString outputCoordinatesLabel() const;
    int minTileSize() const { return 16; }
    int maxTileSize() const { return 4096; }
    int maxTileZoom() const { return 27; }
    int minTileZoom() const { return 0; }
    virtual bool vectorConversion() const { return vectorConversion_; }
    bool garmin() const { return garmin_; }
    bool clampToSeaFloor() const { return clampToSeaFloor_; }

    // Plain methods for the other services of the task.
    virtual QList<int> drawingOrder() const;
    void updateVectorConversion();
    void unsetThreads();
    QString formatCompressionName() const;
    QString storeTypeName() const;
    void readTileFormat();
    void readTexts();
    void readBackgroundColor();
    void applyGlobalZoom();

    // Task files and application settings.
    void loadAppDefaults();
    virtual void loadAppSettings(bool force = false);
    virtual void applyAppSettings();

    // Tiling grid, read back by the output coordinate system page.
    QSize tileSize() const;
    QString tilingBoxText() const;
    bool tilingCentered() const;
    QString tilingSrsCode() const;
    QString tilingSrsWkt() const;
    TilingResolution tilingResolution() const;

    Q_INVOKABLE virtual void listInvalidPaths();
    void finishTaskLoad() override;
    void connectModelChanged(Source* source) override;

    // The task-loaded mark and the change count a task file was loaded with,
    // kept for the task-file load of the task's loader.
    virtual void setTaskLoaded(bool loaded) { taskLoaded_ = loaded; }
    bool isTaskLoaded() const { return taskLoaded_; }
    virtual void setSavedChangeCount(qint64 count) { savedChangeCount_ = count; }
    qint64 savedChangeCount() const { return savedChangeCount_; }

signals:
    void tilerChanged(TilingJob* tiler);
    void retinaChanged(bool retina);
    void updateRetinaCheckbox(bool retina);
    void profileChanged(int profile);
    void tilingPresetChanged(int tilingPreset);
    void storeTypeChanged(int storeType);
    void ignoreAlphaChanged(bool ignoreAlpha);
    void tileFormatChanged(int tileFormat);
    void formatOverlayChanged(bool formatOverlay);
    void formatCompressionChanged(int formatCompression);
    void formatSizeChanged(int formatSize);
    void qualityPNGChanged(int qualityPNG);
    void qualityJPEGChanged(int qualityJPEG);
    void qualityWEBPChanged(int qualityWEBP);
    void backgroundColorChanged(const QColor& backgroundColor);
    void nameChanged(const QString& name);
    void descriptionChanged(const QString& description);
    void attributionChanged(const QString& attribution);
    void legendChanged(const QString& legend);
    void useGlobalZoomChanged(bool use);
    void minGlobalZoomChanged(int minGlobalZoom);
    void maxGlobalZoomChanged(int maxGlobalZoom);
    void minZoomLimitChanged(int minZoomLimit);
    void maxZoomLimitChanged(int maxZoomLimit);
    void baseLayerChanged(bool baseLayer);
    void qualityLabelChanged(const QString& qualityLabel);
    void qualityVisibleChanged(bool qualityVisible);
    void publishTypeChanged(int publishType);
    void transparencyTypeChanged(int transparencyType);
    void outputChanged(const QString& output);
    void outputDestinationChanged(const QString& outputDestination);
    void outputIndexChanged(const QString& outputIndex);
    void modelChanged();
    void nodataChanged(const QColor& nodata);
    void wasRenderingChanged(bool rendering);
    void outputCoordinatesLabelChanged();
    void projectChanged();
    void vectorConversionChanged();
    void garminChanged(bool garmin);
    void clampToSeaFloorChanged(bool clampToSeaFloor);
    void taskLoaded();
    void resamplingChanged(int resampling);
    void overviewsResamplingChanged(int resampling);
    void tilingSchemeChanged(int scheme);
    void sparseChanged(TilerService::SparseOutput sparse);
    void retinaScaleChanged(double scale);
    void MBTilesCompatibilityChanged(bool MBTilesCompatibility);
    void srsSaveEpsgChanged(bool srsSaveEpsg);

public slots:
    virtual void init(bool objectCreate = false);
    void reInit();
    void checkUseGlobalZoom();
    // Takes the job (a task file is read into a fresh one) and frees the
    // old one; refused while the task renders.
    virtual void setTiler(TilingJob* job);
    void setRetina(bool on);
    void setRetinaScale(double scale);
    bool validateRetinaScale(double scale) const;
    void setProfile(int profile);
    virtual void unsetExplicitProfile();
    void setGarmin(bool on);
    void setClampToSeaFloor(bool on);
    void setTilingPreset(int preset);
    void setStoreType(int type);
    virtual void unsetExplicitStoreType();
    void setTileFormat(int type);
    void setFormatOverlay(bool overlay);
    void setFormatCompression(int compression);
    void setFormatSize(int size);
    void setQualityPNG(int quality);
    void setQualityJPEG(int quality);
    void setQualityWEBP(int quality);
    void setIgnoreAlpha(bool ignore);
    void setBackgroundColor(const QColor& color);
    void setNodata(const QColor& color);
    void setName(const QString& text);
    void setDescription(const QString& text);
    void setLegend(const QString& text);
    void setAttribution(const QString& text);
    void setMinGlobalZoom(int min, bool force = false);
    void setMaxGlobalZoom(int max, bool force = false);
    virtual void unsetGlobalZoom();
    void setMinZoomLimit(int limit);
    void setMaxZoomLimit(int limit);
    void setPublishType(int type);
    void setTransparencyType(int type);
    void setWasRendering(bool rendering);
    void setWorkingDir(const QString& path);
    void setGoogleMapsAPIKey(const QString& key);
    void setThreads(int threads);
    virtual void setVisibilityOrder(int index, int order);
    virtual void setResampling(int code);
    void setOverviewsResampling(int code);
    void setTilingScheme(int scheme);
    void setSparse(int sparse);
    virtual void setMBTilesCompatibility(bool flag);
    void setSrsSaveEpsg(bool flag);
    virtual void unsetOverviewsResampling();
    virtual void unsetTilingScheme();
    virtual void unsetSparseOutput();
    virtual void unsetSrsSaveEpsg();

    int resampling() const;
    int overviewsResampling() const;
    int tilingScheme() const;
    TilerService::SparseOutput sparse() const;
    double retinaScale() const { return retinaScale_; }
    bool MBTilesCompatibility() const;
    bool srsSaveEpsg() const;

    // Task files and application settings.
    void saveTask();
    bool saveTaskAsk();
    bool loadTask(const QString& path = QString());
    void reset();
    virtual void resetFinalize();
    virtual void settingsUnsetAppLevel();
    void setCustomWatermarkText(std::shared_ptr<const WatermarkImage> record);
    void setCustomWatermarkImage(std::shared_ptr<const WatermarkImage> record);
    void unsetCustomWatermark();
    void setWatermarkOpacity(int percent);
    virtual void unsetWatermarkOpacity();

    // Output location and tiling grid.
    bool setOutputFile();
    void setOutput(const QString& path);
    virtual void setOutputDestination(const QString& destination);
    void setOutputIndex(const QString& index);
    bool setTileSize(const QSize& size);
    void unsetExplicitTileSize();
    bool setTilingBox(const QString& text);
    void unsetExplicitTilingBox();
    bool setTilingResolution(int type, int zoom = 0, const QString& value = QString());
    void unsetExplicitTilingResolution();
    void setTilingCentered(bool centered);
    void unsetExplicitTilingCentered();
    bool setTilingWktEpsg(const QString& wkt);
    void unsetExplicitTilingWkt();

private:
    void setSparseOutput(SparseOutput sparse) { setSparse(sparse); }
    // Setter helpers shared by the three quality settings.
    void applyQuality(int quality, int& member, int (TilingJob::*write)(int));
    // False while the task's render thread holds the job.
    bool jobIsFree() const;
    // True, with a warning, while the render thread holds the job: a setter
    // then changes neither the job nor what it shows.
    bool jobLocked() const;
    int highestNativeMaxZoom() const;
    void turnGarminOff();
    void readZoomLimits();
    void readOutput();
    void copyRetinaFromJob();
    void dropJobWatermark();
    void copyEcwAndJpegSettings();
    bool prepareForOutput();
    QString chooseOutputPath();
    bool createOutputFolder(QString* path);
    QString proposedBaseName() const;
    void setIntMember(int value, int& member, void (TilerService::*notify)(int));
    void emitDerivedFormat();
    void setJobText(const QString& text, QString& member, void (TilingJob::*set)(const std::string&),
                    void (TilingJob::*unset)());
    void message(int type, const QString& text, const QString& title = QString()) const;

    // Looked up at each use until found; a task without them (tests of other
    // parts) copies no settings and shows nothing.
    ErrorService* errorService() const;
    SettingsService* settingsService() const;

    mutable ErrorService* errorService_ = nullptr;
    mutable SettingsService* settingsService_ = nullptr;
    Task* task_ = nullptr;
    TilerThread* thread_ = nullptr;
    std::unique_ptr<TilingJob> job_;

    bool retina_ = false;
    double retinaScale_ = 2.0;
    int profile_ = ProfileMercator;
    int tilingPreset_ = InvalidPreset;
    int storeType_ = StoreFolder;
    bool ignoreAlpha_ = false;
    int tileFormat_ = FormatPNG8A;
    int qualityPNG_ = 0;
    int qualityJPEG_ = 0;
    int qualityWEBP_ = 0;
    QColor backgroundColor_;
    QString name_;
    QString description_;
    QString attribution_;
    QString legend_;
    bool useGlobalZoom_ = true;
    int minGlobalZoom_ = 0;
    int maxGlobalZoom_ = 0;
    int minZoomLimit_ = 0;
    int maxZoomLimit_ = 27;
    int publishType_ = PublishNone;
    int transparencyType_ = TransparencyDefault;
    QString output_;
    QString outputDestination_;
    QString outputIndex_;
    QColor nodata_;
    bool wasRendering_ = false;
    bool vectorConversion_ = false;
    bool garmin_ = false;
    bool clampToSeaFloor_ = false;
    bool resetting_ = false;
    bool taskLoaded_ = false;
    qint64 savedChangeCount_ = -1;
};

#pragma once
// A task's output settings over its tiling job: every option the output pages
// show is one property here; setters write the job, getters read members kept
// in step with it (or the job itself). The service owns the task's job and the
// task's render thread; task files, the application settings copied into the
// job, the output location and the tiling grid live here too.
//
// Interface-thread object. While the task renders, its job belongs to the
// render thread and nothing here may write or prepare it. The job is never
// prepared here: `reInit` and `setOutputFile` prepare a copy of it on a
// worker (`job_preparation.h`) and take the figures of the newest one asked
// for when they come.

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <string>

#include "job/tiling_job.h"
#include "sources/task/source_task.h"
#include "tasks/tiler_service_interface.h"

class ErrorService;
struct JobPreparationOutcome;
class SettingsService;
class Task;
class TilerThread;

class TilerService : public TilerServiceInterface, public SourceTaskOutput {
    Q_OBJECT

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

    explicit TilerService(QObject* parent = nullptr);
    // Joins a render still running before the job goes.
    ~TilerService() override;

    // The task's job (never null while the service lives) and render thread.
    TilingJob* job() const { return job_.get(); }
    TilingJob* tiler() const override { return job_.get(); }
    TilerThread* tilerThread() const { return thread_; }
    // The render thread under the name the render run uses; it hides
    // QObject::thread(), which callers here name in full.
    TilerThread* thread() const { return thread_; }

    int profile() const override { return profile_; }
    int tilingPreset() const override { return tilingPreset_; }
    int storeType() const override { return storeType_; }
    bool retina() const override { return retina_; }
    QString outputDestination() const override { return outputDestination_; }
    int tileFormat() const override { return tileFormat_; }
    bool formatOverlay() const override;
    int formatCompression() const override;
    int formatSize() const override;
    int qualityPNG() const override { return qualityPNG_; }
    int qualityJPEG() const override { return qualityJPEG_; }
    int qualityWEBP() const override { return qualityWEBP_; }
    QColor backgroundColor() const override { return backgroundColor_; }
    bool ignoreAlpha() const override { return ignoreAlpha_; }
    QString name() const override { return name_; }
    QString description() const override { return description_; }
    QString legend() const override { return legend_; }
    QString attribution() const override { return attribution_; }
    bool useGlobalZoom() const override { return useGlobalZoom_; }
    int minGlobalZoom() const override { return minGlobalZoom_; }
    int maxGlobalZoom() const override { return maxGlobalZoom_; }
    int minZoomLimit() const override { return minZoomLimit_; }
    int maxZoomLimit() const override { return maxZoomLimit_; }
    int publishType() const override { return publishType_; }
    int transparencyType() const { return transparencyType_; }
    QString output() const override { return output_; }
    QString outputIndex() const override { return outputIndex_; }
    QColor nodata() const override { return nodata_; }
    bool wasRendering() const override { return wasRendering_; }
    QString outputCoordinatesLabel() const override;
    int minTileSize() const override { return 16; }
    int maxTileSize() const override { return 4096; }
    int maxTileZoom() const override { return 27; }
    int minTileZoom() const override { return 0; }
    bool vectorConversion() const override { return vectorConversion_; }
    bool garmin() const override { return garmin_; }
    bool clampToSeaFloor() const override { return clampToSeaFloor_; }
    // Slots on the interface; declared plainly here, so that the pages still
    // find the properties of the same names.
    int resampling() const override;
    int overviewsResampling() const override;
    int tilingScheme() const override;
    SparseOutput sparse() const override;
    double retinaScale() const override { return retinaScale_; }
    bool MBTilesCompatibility() const override;
    bool srsSaveEpsg() const override;
    bool preparing() const override { return preparing_; }

    // The figures of the last preparation taken, null before the first came.
    const JobPreparationOutcome* preparation() const { return preparation_.get(); }
    // Its tile count, and the resolution of its grid at a zoom.
    double plannedTileCount() const;
    double resolutionAtZoom(int zoom) const;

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

public slots:
    virtual void init(bool objectCreate = false);
    void reInit() override;
    void checkUseGlobalZoom();
    // Takes the job (a task file is read into a fresh one) and frees the
    // old one; refused while the task renders.
    virtual void setTiler(TilingJob* job);
    void setRetina(bool on) override;
    void setRetinaScale(double scale) override;
    bool validateRetinaScale(double scale) const;
    void setProfile(int profile) override;
    virtual void unsetExplicitProfile();
    void setGarmin(bool on) override;
    void setClampToSeaFloor(bool on) override;
    void setTilingPreset(int preset) override;
    void setStoreType(int type) override;
    virtual void unsetExplicitStoreType();
    void setTileFormat(int type) override;
    void setFormatOverlay(bool overlay) override;
    void setFormatCompression(int compression) override;
    void setFormatSize(int size) override;
    void setQualityPNG(int quality) override;
    void setQualityJPEG(int quality) override;
    void setQualityWEBP(int quality) override;
    void setIgnoreAlpha(bool ignore) override;
    void setBackgroundColor(const QColor& color) override;
    void setNodata(const QColor& color) override;
    void setName(const QString& text) override;
    void setDescription(const QString& text) override;
    void setLegend(const QString& text) override;
    void setAttribution(const QString& text) override;
    void setMinGlobalZoom(int min, bool force = false) override;
    void setMaxGlobalZoom(int max, bool force = false) override;
    virtual void unsetGlobalZoom();
    void setMinZoomLimit(int limit) override;
    void setMaxZoomLimit(int limit) override;
    void setPublishType(int type) override;
    void setTransparencyType(int type);
    void setWasRendering(bool rendering) override;
    void setWorkingDir(const QString& path);
    void setGoogleMapsAPIKey(const QString& key);
    void setThreads(int threads);
    virtual void setVisibilityOrder(int index, int order);
    void setResampling(int code) override;
    void setOverviewsResampling(int code) override;
    void setTilingScheme(int scheme) override;
    void setSparse(int sparse);
    void setMBTilesCompatibility(bool flag) override;
    void setSrsSaveEpsg(bool flag) override;
    virtual void unsetOverviewsResampling();
    virtual void unsetTilingScheme();
    virtual void unsetSparseOutput();
    virtual void unsetSrsSaveEpsg();

    // Task files and application settings.
    void saveTask() override;
    bool saveTaskAsk() override;
    bool loadTask(const QString& path = QString()) override;
    void reset();
    virtual void resetFinalize();
    virtual void settingsUnsetAppLevel();
    void setCustomWatermarkText(std::shared_ptr<const WatermarkImage> record);
    void setCustomWatermarkImage(std::shared_ptr<const WatermarkImage> record);
    void unsetCustomWatermark();
    void setWatermarkOpacity(int percent);
    virtual void unsetWatermarkOpacity();

    // Output location and tiling grid.
    bool setOutputFile() override;
    void setOutput(const QString& path) override;
    void setOutputDestination(const QString& destination) override;
    void setOutputIndex(const QString& index) override;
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

signals:
    // A task file SAVE TASK chose was written (or, with `written` false, its
    // write failed and said why): the write runs on a worker.
    void taskFileWritten(const QString& path, bool written);

private:
    struct TaskFileWrite;
    // Writes the task file's text on a worker; the outcome comes back here.
    void writeTaskText(const QString& path, std::string text);
    void setSparseOutput(SparseOutput sparse) override { setSparse(sparse); }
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
    void startPreparation();
    void takePreparation(const std::shared_ptr<const JobPreparationOutcome>& outcome);
    void setPreparing(bool preparing);
    // Drops the figures of the job's preparations: it was replaced or cleared.
    void forgetPreparation();
    Input* heldInput(const JobPreparationOutcome& outcome, int position) const;
    void applyInputFigures(const JobPreparationOutcome& outcome);
    void applyAutomaticLayers(const JobPreparationOutcome& outcome);
    void refreshFromPreparation(const JobPreparationOutcome& outcome);
    void reInitUnlessApplying();
    bool prepareForOutput(const JobPreparationOutcome& outcome);
    bool chooseOutputFile();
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
    // The number of the newest preparation asked for; workers read it to
    // know they were superseded.
    std::shared_ptr<std::atomic<unsigned long long>> preparationGeneration_ =
        std::make_shared<std::atomic<unsigned long long>>(0);
    std::shared_ptr<const JobPreparationOutcome> preparation_;
    bool preparing_ = false;
    bool applyingPlan_ = false;
    bool outputRequested_ = false;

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

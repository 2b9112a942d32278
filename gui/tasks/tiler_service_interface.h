/*
 * Declares an abstract QObject that pages can bind to by property name, without knowing which
 * implementation stands behind it. Values are read through pure virtual getters and written mostly
 * through slots, and the NOTIFY signals tell the pages to read again. It stores no values and
 * emits nothing itself, so an implementation has to keep the state and emit the matching signal on
 * each change. Work that takes longer is answered later: preparingChanged goes with the
 * preparation, outputFileChosen answers setOutputFile and taskLoaded ends a load.
 */
#pragma once
// What the pages see of a task's output settings: every option the output
// pages show, the calls that save, load and choose the output, and the
// signals the pages follow. The TilerService gives it for the task being
// edited; a placeholder gives it while no task is selected.

#include <QColor>
#include <QObject>
#include <QString>

#include "job/tiling_job.h"

// The property names are looked up as text at run time, so renaming one breaks its users without a
// compile error. A new option needs its property, getter, setter and signal here, and an override
// in every implementation, as a class that misses one pure virtual can't be created. The tiler
// property has no NOTIFY, so a binding to it isn't refreshed; connect to tilerChanged instead.
class TilerServiceInterface : public QObject {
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
    // True while the job is being prepared off the window's thread: the
    // zooms, the estimates and the layers shown wait for its figures.
    Q_PROPERTY(bool preparing READ preparing NOTIFY preparingChanged)

public:
    // Three states, because a bool couldn't tell "left at the default" from an explicit no. The
    // numbers are fixed, so an int holding one keeps its meaning if the order changes.
    enum SparseOutput { SparseDefault = 0, Sparse = 1, NoSparse = 2 };
    // Registers the enum with the meta-object system, so that it can be a property type and its
    // names can be turned into text and back. It has to follow the enum's declaration.
    Q_ENUM(SparseOutput)

    using QObject::QObject;

    // Can be null, as finishTaskLoad allows for. Code that keeps the pointer should follow
    // tilerChanged, or it may go on using an earlier job.
    virtual TilingJob* tiler() const = 0;
    // While this is true, figures such as the zooms may still change; wait for preparingChanged
    // with false before relying on them.
    virtual bool preparing() const = 0;
    virtual int profile() const = 0;
    virtual int tilingPreset() const = 0;
    virtual int storeType() const = 0;
    virtual bool retina() const = 0;
    virtual QString outputDestination() const = 0;
    virtual int tileFormat() const = 0;
    virtual bool formatOverlay() const = 0;
    virtual int formatCompression() const = 0;
    virtual int formatSize() const = 0;
    // Each of the three formats has its own quality with its own signal, so a page showing one of
    // them must follow the signal of that format.
    virtual int qualityPNG() const = 0;
    virtual int qualityJPEG() const = 0;
    virtual int qualityWEBP() const = 0;
    virtual QColor backgroundColor() const = 0;
    virtual bool ignoreAlpha() const = 0;
    virtual QString name() const = 0;
    virtual QString description() const = 0;
    virtual QString legend() const = 0;
    virtual QString attribution() const = 0;
    // Read-only for the pages: there is no setter here, and a change is seen only through
    // useGlobalZoomChanged.
    virtual bool useGlobalZoom() const = 0;
    virtual int minGlobalZoom() const = 0;
    virtual int maxGlobalZoom() const = 0;
    virtual int minZoomLimit() const = 0;
    virtual int maxZoomLimit() const = 0;
    virtual int publishType() const = 0;
    virtual QString output() const = 0;
    virtual QString outputIndex() const = 0;
    virtual QColor nodata() const = 0;
    virtual bool wasRendering() const = 0;
    // Its signal carries no text, so a receiver has to call this getter again.
    virtual QString outputCoordinatesLabel() const = 0;
    // This and the next three are declared CONSTANT, so a binding reads them once and never again.
    // An implementation must return the same value for as long as the object lives.
    virtual int minTileSize() const = 0;
    virtual int maxTileSize() const = 0;
    virtual int maxTileZoom() const = 0;
    virtual int minTileZoom() const = 0;
    // Has no setter either, and its signal has no argument, so receivers read the value back from
    // here.
    virtual bool vectorConversion() const = 0;
    virtual bool garmin() const = 0;
    virtual bool clampToSeaFloor() const = 0;

    // Declared outside the slots section, so it can't be reached by name through SLOT() or
    // invokeMethod. Writing the sparse property or connecting with a member function pointer does
    // work.
    virtual void setSparseOutput(SparseOutput sparse) = 0;

signals:
    void tilerChanged(TilingJob* tiler);
    void retinaChanged(bool retina);
    // Separate from retinaChanged, which is the NOTIFY of the property. TilerService emits this
    // one on a reset, after changing the value without going through setRetina.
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
    // No property here goes with this signal or the next two, so the argument is the only way to
    // learn the value; a page that connects late has nothing to read back.
    void baseLayerChanged(bool baseLayer);
    void qualityLabelChanged(const QString& qualityLabel);
    void qualityVisibleChanged(bool qualityVisible);
    void publishTypeChanged(int publishType);
    // Also without a property or getter here, so the value has to be taken from the argument.
    void transparencyTypeChanged(int transparencyType);
    void outputChanged(const QString& output);
    void outputDestinationChanged(const QString& outputDestination);
    void outputIndexChanged(const QString& outputIndex);
    void modelChanged();
    void nodataChanged(const QColor& nodata);
    void wasRenderingChanged(bool rendering);
    void outputCoordinatesLabelChanged();
    // Sent when the project as a whole has changed, for example after a reset or during a load. It
    // names no option, so receivers should read everything they show again.
    void projectChanged();
    void vectorConversionChanged();
    void garminChanged(bool garmin);
    void clampToSeaFloorChanged(bool clampToSeaFloor);
    // TilerService emits this last in a load, after projectChanged and once the application
    // settings are copied and the saved change count is set, so a receiver sees the finished
    // state.
    void taskLoaded();
    void resamplingChanged(int resampling);
    void overviewsResamplingChanged(int resampling);
    void tilingSchemeChanged(int scheme);
    // The type is written with its class because Qt compares signal signatures as text; the short
    // form would fail to match in connections made with SIGNAL().
    void sparseChanged(TilerServiceInterface::SparseOutput sparse);
    void retinaScaleChanged(double scale);
    void MBTilesCompatibilityChanged(bool MBTilesCompatibility);
    void srsSaveEpsgChanged(bool srsSaveEpsg);
    void preparingChanged(bool preparing);
    // The answer to setOutputFile: true once the output was chosen, false
    // when the preparation failed or the choice was refused or cancelled.
    void outputFileChosen(bool chosen);

public slots:
    // Being virtual, these slots reach the implementation's override even when the connection was
    // made on this interface, so overrides need not be declared as slots again.
    virtual void setProfile(int profile) = 0;
    virtual void setTilingPreset(int preset) = 0;
    virtual void setStoreType(int type) = 0;
    virtual void setRetina(bool on) = 0;
    virtual void setOutputDestination(const QString& destination) = 0;
    virtual void setTileFormat(int type) = 0;
    virtual void setFormatOverlay(bool overlay) = 0;
    virtual void setFormatCompression(int compression) = 0;
    virtual void setFormatSize(int size) = 0;
    virtual void setQualityPNG(int quality) = 0;
    virtual void setQualityJPEG(int quality) = 0;
    virtual void setQualityWEBP(int quality) = 0;
    virtual void setBackgroundColor(const QColor& color) = 0;
    virtual void setIgnoreAlpha(bool ignore) = 0;
    virtual void setName(const QString& text) = 0;
    virtual void setDescription(const QString& text) = 0;
    virtual void setLegend(const QString& text) = 0;
    virtual void setAttribution(const QString& text) = 0;
    // A write through the property passes only the number, so force is false there; forcing takes
    // a direct call. Default arguments follow the type of the pointer used, so an override should
    // repeat the same default.
    virtual void setMinGlobalZoom(int min, bool force = false) = 0;
    virtual void setMaxGlobalZoom(int max, bool force = false) = 0;
    virtual void setMinZoomLimit(int limit) = 0;
    virtual void setMaxZoomLimit(int limit) = 0;
    virtual void setPublishType(int type) = 0;
    // Takes the path as given, while setOutputFile prepares the job and asks the user for one.
    virtual void setOutput(const QString& path) = 0;
    virtual void setOutputIndex(const QString& index) = 0;
    virtual void setNodata(const QColor& color) = 0;
    virtual void setWasRendering(bool rendering) = 0;
    virtual void setGarmin(bool on) = 0;
    virtual void setClampToSeaFloor(bool on) = 0;
    virtual void setResampling(int code) = 0;
    virtual void setOverviewsResampling(int code) = 0;
    virtual void setTilingScheme(int scheme) = 0;
    virtual void setRetinaScale(double scale) = 0;
    virtual void setMBTilesCompatibility(bool flag) = 0;
    virtual void setSrsSaveEpsg(bool flag) = 0;

    // Readers that are calls too.
    virtual int resampling() const = 0;
    // As slots, this and the other readers here can also be called by name, and they serve as the
    // READ functions of their properties.
    virtual int overviewsResampling() const = 0;
    virtual int tilingScheme() const = 0;
    virtual SparseOutput sparse() const = 0;
    virtual double retinaScale() const = 0;
    // A bool here, while the job keeps an int; TilerService takes any nonzero value as true when
    // it compares the two.
    virtual bool MBTilesCompatibility() const = 0;
    virtual bool srsSaveEpsg() const = 0;

    // Prepares the job again off the window's thread; a newer call
    // supersedes one whose figures have not come yet.
    virtual void reInit() = 0;
    // Prepares the job, shows its errors and warnings, then asks for the
    // output; answered by outputFileChosen. False when nothing was asked.
    virtual bool setOutputFile() = 0;
    virtual bool saveTaskAsk() = 0;
    // Returns nothing because the file is written later on a worker. TilerService reports the
    // outcome with taskFileWritten, which isn't among the signals of this interface.
    virtual void saveTask() = 0;
    // An empty path, which is the default, opens the file dialog. False means that no load was
    // started; true means only that one was handed over, so wait for taskLoaded before using the
    // new values.
    virtual bool loadTask(const QString& path = QString()) = 0;
};

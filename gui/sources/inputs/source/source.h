#pragma once
// One input file of a task: opens the file as an input of the task's tiling
// job (or on its own for a tile set), publishes what the file carries, and
// turns every edit of the pages into an option of the core input record.
//
// The class is spread over several files by concern: source.cpp (opening,
// file facts, identifier, zoom range), source_georeference.cpp (typed
// georeferences, sidecar files, the georeferencer exchange), source_srs.cpp
// (coordinate system), source_footprint.cpp (the map outline),
// source_bands.cpp (bands, data scales, transparency) and
// source_cutline.cpp (the cutline and its file, read off the window's
// thread).

#include <QColor>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "preview/sources/base/preview_input.h"
#include "preview/sources/base/viewer_source.h"
#include "sources/inputs/source/vector_source.h"

class ErrorService;
struct SupportiveFileRead;
class Georeference;
class Input;
class SettingsService;
class SourceTask;
class SourceTaskOutput;

Q_DECLARE_OPAQUE_POINTER(Input*)

class Source : public QObject, public PreviewInput {
    Q_OBJECT
    Q_PROPERTY(QString filename READ filename NOTIFY filenameChanged)
    Q_PROPERTY(QString basename READ basename NOTIFY basenameChanged)
    Q_PROPERTY(QString filedir READ filedir NOTIFY filedirChanged)
    Q_PROPERTY(Input* input READ input NOTIFY inputChanged)
    Q_PROPERTY(QString uid READ uid NOTIFY uidChanged)
    Q_PROPERTY(bool isRaster READ isRaster CONSTANT)
    Q_PROPERTY(bool isVector READ isVector CONSTANT)
    Q_PROPERTY(int width READ width CONSTANT)
    Q_PROPERTY(int height READ height CONSTANT)
    Q_PROPERTY(ViewerSource* viewerSource READ viewerSource WRITE setViewerSource NOTIFY viewerSourceChanged)
    Q_PROPERTY(QFileInfo fileInfo READ fileInfo NOTIFY fileInfoChanged)
    Q_PROPERTY(bool correctGeoreference READ correctGeoreference NOTIFY correctGeoreferenceChanged)
    Q_PROPERTY(QString georeference READ georeference NOTIFY georeferenceChanged)
    Q_PROPERTY(bool correctSRS READ correctSRS NOTIFY correctSRSChanged)
    Q_PROPERTY(QString epsg READ epsg NOTIFY epsgChanged)
    Q_PROPERTY(int minZoom READ minZoom WRITE setMinZoom NOTIFY minZoomChanged)
    Q_PROPERTY(int maxZoom READ maxZoom WRITE setMaxZoomNotQuiet NOTIFY maxZoomChanged)
    Q_PROPERTY(int nativeMinZoom READ nativeMinZoom CONSTANT)
    Q_PROPERTY(int nativeMaxZoom READ nativeMaxZoom CONSTANT)
    Q_PROPERTY(qint64 fileSize READ fileSize NOTIFY fileSizeChanged)
    Q_PROPERTY(QString wkt READ wkt WRITE setWKT NOTIFY wktChanged)
    Q_PROPERTY(QString previewImage READ previewImage NOTIFY previewImageChanged)
    Q_PROPERTY(QString previewLink READ previewLink NOTIFY previewLinkChanged)
    Q_PROPERTY(QString livePolygon READ livePolygon NOTIFY livePolygonChanged)
    Q_PROPERTY(QString liveBounds READ liveBounds NOTIFY liveBoundsChanged)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY previewChanged)
    // True while its preview is being made off the window's thread.
    Q_PROPERTY(bool previewLoading READ previewLoading NOTIFY previewLoadingChanged)
    Q_PROPERTY(bool hasCutline READ hasCutline NOTIFY hasCutlineChanged)
    Q_PROPERTY(bool applyCutline READ applyCutline WRITE setApplyCutline NOTIFY applyCutlineChanged)
    Q_PROPERTY(int bands READ bands WRITE setBands NOTIFY bandsChanged)
    Q_PROPERTY(bool scaled READ scaled CONSTANT)
    Q_PROPERTY(QStringList bandsDescription READ bandsDescription NOTIFY bandsDescriptionChanged)
    Q_PROPERTY(bool needDataScales READ needDataScales NOTIFY needDataScalesChanged)
    Q_PROPERTY(QString humanFilesize READ humanFilesize NOTIFY humanFilesizeChanged)
    Q_PROPERTY(QString embeddedGeolocation READ embeddedGeolocation CONSTANT)
    Q_PROPERTY(QString embeddedEpsgCode READ embeddedEpsgCode CONSTANT)
    Q_PROPERTY(QString embeddedTransparency READ embeddedTransparency CONSTANT)
    Q_PROPERTY(QString transparency READ transparency NOTIFY transparencyChanged)
    Q_PROPERTY(QString bandsLabel READ bandsLabel NOTIFY bandsLabelChanged)
    Q_PROPERTY(QColor nodata READ nodata WRITE setNodata NOTIFY nodataChanged)
    Q_PROPERTY(QString wktCode READ wktCode WRITE setWktCode NOTIFY wktCodeChanged)
    Q_PROPERTY(QString wktName READ wktName WRITE setWktName NOTIFY wktNameChanged)
    Q_PROPERTY(QString wktDatum READ wktDatum WRITE setWktDatum NOTIFY wktDatumChanged)
    Q_PROPERTY(QString wktToWgs84 READ wktToWgs84 WRITE setWktToWgs84 NOTIFY wktToWgs84Changed)
    Q_PROPERTY(bool ignoreAlpha READ ignoreAlpha WRITE setIgnoreAlpha NOTIFY ignoreAlphaChanged)
    Q_PROPERTY(QString imageStamp READ imageStamp NOTIFY imageStampChanged)
    Q_PROPERTY(int visibilityIndex READ visibilityIndex WRITE setVisibilityIndex NOTIFY visibilityIndexChanged)
    Q_PROPERTY(VectorSource* vectorSource READ vectorSource NOTIFY vectorSourceChanged)
    Q_PROPERTY(bool cutlineLoading READ cutlineLoading NOTIFY cutlineLoadingChanged)

public:
    enum SupportiveFilesMode { GEOLOCATION = 0, COORDINATES = 1 };
    Q_ENUM(SupportiveFilesMode)
    enum SupportiveFiles {
        ESRI_WORLD_FILE = 0,
        OZI_EXPLORER = 1,
        MAPINFO = 2,
        COORDINATE_SYSTEM_FILES = 3,
        ALL_FILES = 4
    };
    Q_ENUM(SupportiveFiles)
    enum BandType { RedBand = 0, GreenBand = 1, BlueBand = 2, AlphaBand = 3 };
    Q_ENUM(BandType)

    explicit Source(QObject* parent = nullptr);
    ~Source() override;

    // Opens `path` as an input of the task's job (`standalone`: outside the
    // job, owned by this object). `existing` is an input the job already
    // holds (a task file being read). False when nothing was opened; the
    // caller then deletes the object.
    bool openFile(const QString& path, bool standalone = false, bool quiet = false,
                  Input* existing = nullptr, bool useRunningTask = false);
    // The input of a standalone open (a raster, else a vector), opened on
    // the calling thread, which may be any: it touches no object. Null when
    // the file opens as neither.
    static std::unique_ptr<Input> openStandaloneInput(const QString& path);
    // openFile standalone with the input openStandaloneInput made before,
    // on another thread (null: the file did not open); nothing is opened
    // here.
    bool openOpenedFile(const QString& path, std::unique_ptr<Input> opened, bool quiet);
    // Shows why a file was not opened: the error of the calling thread's
    // core record, or, when it holds none and not `quiet`, "Unknown error
    // occured while loading a file".
    static void reportUnopened(ErrorService* errors, const QString& path, bool quiet);

    // --- properties ----------------------------------------------------------
    QString filename() const;
    QString basename() const;
    QString filedir() const { return filedir_; }
    Input* input() const override { return input_; }
    QString uid() const { return uid_; }
    bool isRaster() const;
    bool isVector() const;
    int width() const;
    int height() const;
    ViewerSource* viewerSource() const { return viewerSource_; }
    bool previewLoading() const { return previewLoading_; }
    void setPreviewLoading(bool loading);
    QFileInfo fileInfo() const override { return fileInfo_; }
    bool correctGeoreference() const { return correctGeoreference_; }
    QString georeference() const { return georeference_; }
    bool correctSRS() const { return correctSRS_; }
    QString epsg() const { return epsg_; }
    int minZoom() const { return minZoom_; }
    int maxZoom() const { return maxZoom_; }
    int nativeMinZoom() const { return nativeMinZoom_; }
    int nativeMaxZoom() const { return nativeMaxZoom_; }
    qint64 fileSize() const { return fileSize_; }
    QString wkt() const { return wkt_; }
    QString proj4() const { return proj4_; }
    QString previewImage() const { return previewImage_; }
    QString previewLink() const { return previewLink_; }
    QString livePolygon() const { return livePolygon_; }
    QString liveBounds() const { return liveBounds_; }
    bool hasPreview() const;
    bool hasCutline() const;
    bool applyCutline() const { return applyCutline_; }
    // A chosen cutline file is being read.
    bool cutlineLoading() const { return cutlineLoading_; }
    int bands() const { return bands_; }
    bool scaled() const;
    QStringList bandsDescription() const { return bandsDescription_; }
    bool needDataScales() const;
    QString humanFilesize() const;
    QString embeddedGeolocation() const;
    QString embeddedEpsgCode() const;
    QString embeddedTransparency() const;
    QString transparency() const;
    QString bandsLabel() const;
    QColor nodata() const;
    QString wktCode() const { return wktCode_; }
    QString wktName() const { return wktName_; }
    QString wktDatum() const { return wktDatum_; }
    QString wktToWgs84() const { return wktToWgs84_; }
    bool ignoreAlpha() const { return ignoreAlpha_; }
    QString imageStamp() const { return imageStamp_; }
    int visibilityIndex() const { return visibilityIndex_; }
    VectorSource* vectorSource() const { return vectorSource_; }
    bool isThreadSafe() const override { return isThreadSafe_; }

    // --- georeference --------------------------------------------------------
    // Re-reads the effective georeference into its text and the footprint.
    void updateGeoreference();
    // Display text of a georeference; "No geolocation" for none.
    static QString georeferenceText(const Georeference* georeference);
    // The numbers of a typed text, at most 7; empty when the text holds
    // anything but digits, commas, points, white space and minus signs.
    static QStringList splitNumbers(const QString& text);
    // Reads sidecar files in order, on a worker: coordinate system and/or
    // georeference, applied when they come (a newer choice drops them).
    void loadSupportiveFiles(const QStringList& paths);
    // Reads a cutline file for this input on a thread of its own and
    // returns at once (`cutlineLoading` meanwhile); once read, on this
    // object's thread, the cutline replaces the input's and is switched on,
    // or the error naming the file is shown. A newer choice or
    // cancelCutlineLoading drops the read.
    void loadCutlineFile(const QString& path);
    QJsonObject transformationJson() const;
    QJsonArray gcpsJson();
    QJsonArray cutlinePoints();
    void setTransformation(const QString& type, const QString& basetype, const QJsonArray& coefficients);
    void setGcps(const QJsonArray& gcps);
    void setCutlinePoints(const QJsonArray& points);

    // --- coordinate system -----------------------------------------------------
    // Re-reads the effective coordinate system and the footprint.
    void updateSrs();
    // Sets a coordinate-system definition that came from outside the user's
    // typing (georeferencer page, autosave, search answers): a definition
    // only, never a file or the network. Otherwise as setWKT.
    Q_INVOKABLE bool setWKTDefinition(const QString& text);
    // Geographic box of the raster's corners; fills `webMercator` with the
    // Web Mercator box (null when the corners cannot be projected).
    QRectF previewBounds(QRectF* webMercator) const;
    // Forgets the job's input record without removing or freeing it: the
    // job disposes of it (a task file being read).
    void detachInput();

    // --- bands -------------------------------------------------------------------
    QString bandDescription(int index) const;
    QString colorModel() const;

public slots:
    void openDialogSupportiveFiles(int supportType);
    void openDialogCutline(QObject* window);
    void openDialogCutline();
    bool setCorners(const QString& corners);
    bool setBoundingBox(const QString& boundingBox);
    bool setGeotransformation(const QString& geotransform);
    void setEmbeddedGeolocation();
    void setBand(int bandType, int bandSet);
    int setDataScale(int band, double min, double max);
    bool verifyDataScales();
    bool setMinZoom(int minZoom);
    int setMaxZoom(int maxZoom, bool quietMode);
    int setMaxZoom(int maxZoom);
    void setViewerSource(ViewerSource* viewerSource) override;
    bool setWKT(const QString& srs);
    void setEpsg(const QString& epsg);
    void setGeoreference(const QString& georeference);
    void setCorrectGeoreference(bool correctGeoreference);
    void setCorrectSRS(bool correctSRS);
    void setIsThreadSafe(bool isThreadSafe);
    void setBands(int bands);
    void setApplyCutline(bool applyCutline);
    void cancelCutlineLoading();
    void modelReinit();
    void setEmbeddedCoordinates();
    void setEmbeddedTransparency();
    void setNodata(const QColor& nodata);
    void getWktDetails();
    void setWktCode(const QString& wktCode);
    void setWktName(const QString& wktName);
    void setWktDatum(const QString& wktDatum);
    void setWktToWgs84(const QString& wktToWgs84);
    void setIgnoreAlpha(bool ignore);
    void unsetIgnoreAlpha();
    void setVisibilityIndex(int visibilityIndex);
    void deleteSourceLayers();
    int band(int band) const;
    QVariantList dataScale(int band) const;
    QString getGeotransformation() const;
    QString getBoundingBox() const;
    void setEmbeddedBands();
    QString embeddedBands() const;

signals:
    void filenameChanged(const QString& filename);
    void basenameChanged(const QString& basename);
    void inputChanged(Input* input);
    void uidChanged(const QString& uid);
    void fileInfoChanged(const QFileInfo& fileInfo);
    void georeferenceChanged(const QString& georeference);
    void correctSRSChanged(bool correctSRS);
    void epsgChanged(const QString& epsg);
    void correctGeoreferenceChanged(bool correctGeoreference);
    void minZoomChanged(int minZoom);
    void maxZoomChanged(int maxZoom);
    void viewerSourceChanged(ViewerSource* viewerSource);
    void previewLoadingChanged(bool loading);
    void filedirChanged(const QString& filedir);
    void fileSizeChanged(qint64 fileSize);
    void wktChanged(const QString& wkt);
    void bandsDescriptionChanged(const QStringList& bandsDescription);
    void bandsLabelChanged(const QString& bandsLabel);
    void bandsChanged(int bands);
    void needDataScalesChanged(bool needDataScales);
    void previewChanged(bool hasPreview);
    void previewImageChanged(const QString& image);
    void previewLinkChanged(const QString& link);
    void livePolygonChanged(const QString& polygon);
    void liveBoundsChanged(const QString& bounds);
    void hasCutlineChanged(bool hasCutline);
    void applyCutlineChanged(bool applyCutline);
    void humanFilesizeChanged(const QString& humanFilesize);
    void transparencyChanged();
    void nodataChanged();
    void wktCodeChanged(const QString& code);
    void wktNameChanged(const QString& name);
    void wktDatumChanged(const QString& datum);
    void wktToWgs84Changed(const QString& toWgs84);
    void ignoreAlphaChanged(bool ignore);
    void imageStampChanged(const QString& imageStamp);
    void visibilityIndexChanged(int visibilityIndex);
    void vectorSourceChanged(VectorSource* vectorSource);
    void cutlineLoadingChanged(bool cutlineLoading);
    // The sidecar files of loadSupportiveFiles were read and applied.
    void supportiveFilesApplied();

private slots:
    void calcPreview();

private:
    // Takes the input away from the job (or from this source): null when
    // neither holds it.
    std::shared_ptr<Input> takeInputAway();
    void setMaxZoomNotQuiet(int maxZoom) { setMaxZoom(maxZoom, false); }
    // opening (source.cpp)
    Input* openStandalone(const QString& path, bool quiet);
    // Records that the file opens as no input; null.
    Input* refuseStandalone(const QString& path, bool quiet);
    void setFileFacts(const QString& path);
    // The end of an open, once input_ is set (or null).
    bool finishOpen(const QString& path, bool standalone, bool quiet, bool useRunningTask);
    bool quietForOutputTileSet() const;
    void readOpenedState();
    void makeVectorSource(bool standalone, bool useRunningTask);
    QString computeUid() const;
    void refreshImageStamp();
    void writeZoomRange();
    SourceTask* task() const;
    SourceTaskOutput* tiler() const;
    void showMessage(int type, const QString& message, const QString& title = QString(),
                     const QString& details = QString());
    // georeference (source_georeference.cpp)
    bool readTypedNumbers(const QString& text, int count, const QString& formatMessage, QList<double>* numbers);
    // Reads `count` numbers from the text and sets the georeference `make`
    // builds of them (0, or -1 when the core refuses them).
    using TypedGeoreferenceMaker = std::function<int(const QList<double>&, Georeference*)>;
    bool applyTypedGeoreference(const QString& text, int count, const QString& formatMessage,
                                const TypedGeoreferenceMaker& make);
    // coordinate system and footprint (source_srs.cpp, source_footprint.cpp)
    bool applySrsText(const std::optional<std::string>& wkt, const QString& text);
    QString previewOutline() const;
    // bands and transparency (source_bands.cpp)
    QString bandSummary(bool embedded) const;
    void rebuildBandsDescription();
    void readIgnoreAlpha();
    void readCutlineState();
    // sidecar files (source_georeference.cpp)
    void applySupportiveFile(SupportiveFileRead& read);
    // cutline file (source_cutline.cpp)
    struct CutlineRead;
    void setCutlineLoading(bool loading);
    void applyCutlineRead(const QString& path, CutlineRead& read);

    SettingsService* settings_ = nullptr;
    ErrorService* errors_ = nullptr;
    ViewerSource* viewerSource_ = nullptr;
    bool previewLoading_ = false;
    Input* input_ = nullptr;
    std::unique_ptr<Input> ownedInput_;  // a standalone input
    bool cutlineShownPartially_ = false;  // the page shows part of the cutline
    bool applyCutline_ = false;
    bool cutlineLoading_ = false;
    quint64 cutlineRequest_ = 0;  // the newest cutline file chosen
    quint64 supportRequest_ = 0;  // the newest sidecar files chosen
    bool correctGeoreference_ = false;
    bool correctSRS_ = false;
    bool cutlineFound_ = false;
    bool ignoreAlpha_ = false;
    bool alphaIgnoredForNodata_ = false;
    bool isThreadSafe_ = true;
    int bands_ = 0;
    int minZoom_ = 0;
    int maxZoom_ = 0;
    int nativeMinZoom_ = 0;
    int nativeMaxZoom_ = 0;
    int visibilityIndex_ = -1;
    QFileInfo fileInfo_;
    qint64 fileSize_ = 0;
    QJsonArray cutlinePointsCache_;
    QJsonArray gcpCache_;
    QString epsg_;
    QString georeference_;
    QString wkt_;
    QString proj4_;
    QString wktCode_;
    QString wktName_;
    QString wktDatum_;
    QString wktToWgs84_;
    QString filedir_;
    QString uid_;
    QString imageStamp_;
    QString liveBounds_;
    QString livePolygon_;
    QString previewImage_;
    QString previewLink_;
    QStringList bandsDescription_;
    VectorSource* vectorSource_ = nullptr;
};

// Display text of a coordinate system given as WKT: "AUTHORITY:CODE",
// "Unknown - Custom", or "No coordinates" when the text does not parse.
QString srsDisplayName(const QString& wkt);

#pragma once
// The inputs of one task: a list model of Source objects, newest first, with
// the user's selection, the input under the mouse, the first input, the
// tile set chosen for upload and the layer order. Interface thread only;
// the task's loading thread hands its changes over to that thread.

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

#include "preview/sources/remote/remote_source.h"
#include "sources/inputs/list/source_service_interface.h"
#include "sources/inputs/source/source.h"

class UsageEvents;
class Input;
class ErrorService;
struct ErrorInfo;
class SettingsService;
class SourceTask;
class SourceTaskOutput;
class QThread;
class TileServer;
class ViewerSource;

class SourceService : public SourceServiceInterface {
    Q_OBJECT

public:
    enum FilterType { FilterRaster = 0, FilterVector = 1, FilterPackage = 2, FilterTasks = 3, FilterAll = 4 };
    Q_ENUM(FilterType)

    enum Roles {
        SelectedRole = 256,
        DetailsRole = 257,
        UidRole = 258,
        PathRole = 259,
        AddRole = 260,
        HoveredRole = 261,
        NodataRole = 262,
    };

    explicit SourceService(QObject* parent = nullptr);
    ~SourceService() override;

    // Model interface.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant data(Source* source, int role) const;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    // Property reads.
    Source* firstSelected() const override { return firstSelected_; }
    int numSelected() const override { return static_cast<int>(selected_.size()); }
    Source* firstSource() const override { return firstSource_; }
    RemoteSource* remoteSource() const override { return remoteSource_; }
    int rows() const override { return rowCount(); }
    Source* outputFile() const override { return outputFile_; }
    Source* hovered() const override { return hovered_; }
    bool loadingSrcGeoData() const override { return loadingSrcGeoData_; }
    QString geolocationToDisplay() const override;
    QString coordinatesToDisplay() const override;
    QString transparencyToDisplay() const override;
    QString bandsToDisplay() const override;
    QString humanFilesize() const override;
    QString selectedPixelSize() const override;
    QString totalFeatures() const override;
    QString totalLayers() const override;
    QString liveBounds() const override;
    QString liveSelectedBounds() const override;
    bool canBuildImage() const override { return canBuildImage_; }
    bool canShowImage() const override { return canShowImage_; }
    bool canShowFootprint() const override { return canShowFootprint_; }
    bool canShowMap() const override { return canShowMap_; }
    bool canViewImage() const override { return canViewImage_; }

    // Plain member functions for the other services.
    QList<Source*> sources() const { return sources_; }
    SourceTask* task() const { return task_; }
    Source* sourceByVisibilityIndex(int index) const;
    Source* sourceByVisibilityRow(int row) const;
    void moveSourceToVisibilityIndex(Source* source, int index);
    int inputIndexOfRow(int row) const;
    int maxNatMaxTz() const { return maxNatMaxTz_; }
    const QList<Source*>& selection() const { return selected_; }

    QString detailsSrs(Source* source) const;
    QString detailsGeolocation(Source* source) const;
    QString detailsContent(Source* source) const;
    static QString formatHumanFilesize(double bytes);
    QString totalHumanFilesize() const;
    int totalSizeMB() const;
    QStringList inputFormats() const;
    QPointF sourcesCenter() const;
    static QString uniqueFilePath(const QString& dir, const QString& name, const QString& extension,
                                  int number = 0);

    // Adds one file, or the core input record the job already holds, as row 0.
    bool insertInputSource(const QString& filename, bool quietMode, Input* input);
    // Refuses a file the loader could not open, with what its open said
    // (`why` is taken): the message a failed open shows, or the warning for
    // a file already listed. Nothing is opened.
    void refuseInputSource(const QString& filename, bool quietMode, ErrorInfo& why);
    Source* makeSource(const QString& filename, bool noTiler = false, bool quietMode = false,
                       Input* input = nullptr);
    // Drops a Source that is not a row (the output file, or an input that
    // failed while being added) and nulls the caller's pointer.
    void removeSource(Source*& source);

    // The removals of the loading thread's runs, each on the interface
    // thread: the selected inputs; every input (with detach, the job keeps
    // and disposes of the inputs' core records); the `count` newest inputs.
    void removeSelectedInputs();
    void removeAllInputs(bool detach);
    void rollBackInputs(int count);

    // How many times the selection was searched for one input; the selection
    // tests read it to show that selecting all stays linear.
    qint64 selectionLookups() const { return selectionLookups_; }

    bool isSelected(const QString& uid) const override;
    Q_INVOKABLE QString outputDir() const;
    Q_INVOKABLE Source* getSource(int index) const;
    Q_INVOKABLE Source* getSourceByUid(const QString& uid) const;
    Q_INVOKABLE Source* getSourceByName(const QString& filename) const;
    QString embeddedGeolocationToDisplay() const override;
    QString embeddedCoordinatesToDisplay() const override;
    QString embeddedTransparencyToDisplay() const override;
    QString embeddedBandsToDisplay() const override;
    bool checkMissingGeoinformation() override;
    bool verifyDataScales() const override;

public slots:
    // Selection. Modes: 0 only this input, 1 toggle, 2 add.
    void setSelected(Source* selected, int mode, bool notify, bool fromMap);
    void setSelected(Source* selected, int mode, bool notify) { setSelected(selected, mode, notify, false); }
    void setSelected(Source* selected, int mode) { setSelected(selected, mode, true, false); }
    void setSelected(Source* selected) { setSelected(selected, 0, true, false); }
    void clearSelection(bool notify) override;
    void clearSelection() override { clearSelection(true); }
    void selectNext() override;
    void selectPrevious() override;
    void selectAll() override;
    void refreshFirstSelected();

    // Pointers.
    void setFirstSource(Source* firstSource) override;
    void setHovered(Source* hovered) override;
    void setLoadingSrcGeoData(bool loadingSrcGeoData) override;
    void setOutputFile(Source* outputFile) override;
    void removeOutputFile() override;
    void clearPointers();

    // Removal.
    void removeSelected() override;
    void removeAllSources();

    void prepareVisibilityTable() override;

    // Adding inputs.
    bool insertInputSource(const QString& filename, bool quietMode = false)
    {
        return insertInputSource(filename, quietMode, nullptr);
    }
    // Makes the file the task's output file, opened on this thread;
    // `upload`: shows why a file is refused.
    bool insertOutputSource(const QString& filename, bool upload = false);
    // The same for the upload page's tile set, opened off this thread; the
    // answer comes later (outputFileChanged, or a message).
    void insertUploadSource(const QString& filename);
    // The same for a finished render's output; `then` runs here once it
    // has been taken or refused.
    void insertRenderedOutput(const QString& filename, std::function<void()> then);
    void parseAndStart(const QList<QUrl>& urlList, bool appStart = false) override;
    void parseAndStartUpload(const QList<QUrl>& urlList) override;
    void openAddDialog() override;
    void openUploadAddDialog() override;

    // Edits on the selected inputs.
    void setEmbeddedGeolocationOnSelected() override;
    void setEmbeddedCoordinatesOnSelected() override;
    void setEmbeddedTransparencyOnSelected() override;
    void setEmbeddedBandsOnSelected() override;
    void setIgnoreAlphaOnSelected() override;
    bool setWktOnSelected(const QString& srs) override;
    bool setWktOnAll(const QString& srs);
    void setNodataOnSelected(const QColor& color) override;
    void setNodataOnAll(const QColor& color) override;

    // View flags.
    void checkCanBuildImage();
    void checkCanShowImage();
    void checkCanShowFootprint();
    void checkCanShowMap();
    void checkCanViewImage();

    // Called again by the loading thread's end so that a batch ends in one
    // rowsChanged.
    void onRowsInserted();
    void onRowsRemoved();
    void updateMaxNatMaxTz(int maxRemovedNatMaxTz = -1);

    ViewerSource* makeViewerSource(Source* source);
    QString makeFileFilter(int type = FilterRaster) const;

protected:
    // Makes an opened Source (not made by makeSource) a row at the top, as
    // insertInputSource does after its checks; for tests of the list.
    void insertOpenedSource(Source* source);

private slots:
    void updateDetails();
    void updateNoData();

private:
    // True, with the warning unless quiet, when the file is a row already.
    bool alreadyListed(const QString& filename, bool quietMode);
    void onFirstSelectedChanged(Source* first, bool selectAll);
    QList<Source*> candidates() const;
    int rowOf(Source* source) const;
    bool inSelection(Source* source) const;
    void emitRowChanged(Source* source, int role);
    void forgetSource(Source* source);
    void takeRow(int row, int& maxRemovedNatMaxTz);
    bool vectorConversion() const;
    bool loadingBusy() const;
    QString commonValue(QString (Source::*read)() const) const;
    QString boundsText(bool selectedOnly) const;
    void storeFlag(bool& flag, bool value, void (SourceService::*changed)(bool));
    void offerLargeJpeg(Source* source, bool quietMode);
    void offerSavedGeoreference(Source* source, bool quietMode);
    void openGuidedDialogs(Source* source, bool quietMode);
    // The preview of a new row, made on a worker and taken here.
    void startPreview(Source* source);
    void takePreview(Source* source, ViewerSource* preview);
    // Rows leaving: their previews still to be made are dropped, all of
    // them before any worker's place is given to another.
    void stopPreviews(const QList<Source*>& leaving);
    // One row leaves the list (its preview could not be made).
    void dropInput(Source* source);
    void openOutputDetached(const QString& filename, bool upload, std::function<void()> then);
    void connectInput(Source* source, ViewerSource* preview);
    void appendRow(Source* source, ViewerSource* preview);
    bool dropOutputFile(const QString& canonicalPath);
    // What a tile set's opening made, on any thread: the text refusing a
    // file SQLite would wait on, else the core input and the tile server's
    // preview (moved to `home`), each null when it did not open.
    struct OpenedOutput {
        QString refusal;
        std::unique_ptr<Input> input;
        ViewerSource* preview = nullptr;
    };
    static OpenedOutput openOutput(const QString& path, TileServer* server, QThread* home);
    // 1: the file needs no opening (a folder, the output file already), 0:
    // it is not there, -1: it is to be opened.
    int knownOutput(const QString& filename) const;
    bool takeOutputSource(const QString& filename, bool upload, OpenedOutput& opened);
    Source* makeOpenedSource(const QString& filename, std::unique_ptr<Input> opened);
    bool setWktOn(const QList<Source*>& inputs, const QString& srs);
    void startRemoval(int action);

    // The global services, looked up when first needed, so that a task
    // made without them (tests of other services) stays quiet.
    UsageEvents* analytics() const;
    ErrorService* errors() const;
    SettingsService* settings() const;
    TileServer* tileServer() const;

    SourceTask* task_ = nullptr;
    SourceTaskOutput* tilerService_ = nullptr;

    QList<Source*> sources_;
    QMap<QString, Source*> byUid_;
    QMap<QString, Source*> byPath_;
    QHash<int, int> visibility_;
    QList<Source*> selected_;
    QSet<Source*> selectedSet_;
    Source* hovered_ = nullptr;
    bool loadingSrcGeoData_ = false;
    Source* firstSelected_ = nullptr;
    Source* firstSource_ = nullptr;
    Source* outputFile_ = nullptr;
    // The upload tile set being opened off the window's thread, if any.
    QString uploadOpening_;
    RemoteSource* remoteSource_ = nullptr;
    bool canBuildImage_ = false;
    bool canShowImage_ = false;
    bool canShowFootprint_ = false;
    bool canShowMap_ = false;
    bool canViewImage_ = false;
    int maxNatMaxTz_ = -1;
    mutable qint64 selectionLookups_ = 0;
    mutable QHash<Source*, int> rowTable_;
    mutable bool rowTableStale_ = true;
};

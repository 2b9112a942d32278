/*
 * Joins three views of one job in a single object: the inputs see it as a SourceTask, the cloud
 * push as an UploadTask, and the pages through its Qt properties. While a task runs, the queue
 * connects the render and push progress signals straight to its slots, and the change signals
 * declared here lead back to the queue's rows. The queue clears and makes the report first, then
 * stamps the start, sets the status and stamps the end before it stores a status section, because
 * that section's text takes the times as they are at that moment.
 */
#pragma once
// One job of the task queue: its workflow, its status in the queue, the
// progress and times of its processing and upload stages, its report and
// its fifteen per-task services, which the pages reach through the task
// being edited. The queue drives every status change.

#include <array>

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "cloud/upload_queue.h"
#include "sources/georef/map_service.h"
#include "sources/inputs/loading/loading_thread_service.h"
#include "sources/inputs/list/search_source_service.h"
#include "sources/inputs/list/source_service.h"
#include "sources/task/source_task.h"
#include "tasks/layers/add_layer_attributes_service.h"
#include "tasks/layers/add_source_layer_service.h"
#include "tasks/layers/output_layers_service.h"
#include "tasks/merge/merge_tiles_service.h"
#include "tasks/merge/search_merge_service.h"
#include "tasks/output/estimates_service.h"
#include "tasks/output/metadata_service.h"
#include "tasks/output/output_coordinates_service.h"
#include "tasks/output/tiler_vector_service.h"
#include "tasks/output/zoom_service.h"
#include "tasks/tiler_service.h"

// QObject has to stay the first base, because moc requires it under multiple inheritance.
// Q_INTERFACES lets qobject_cast reach the SourceTask side from a plain QObject pointer;
// UploadTask is not named there, so it is reached by an ordinary base class conversion.
class Task : public QObject, public SourceTask, public UploadTask {
    Q_OBJECT
    Q_INTERFACES(SourceTask)
    Q_PROPERTY(TilerService* tilerService READ tiler CONSTANT)
    Q_PROPERTY(TilerVectorService* tilerVectorService READ tilerVectorService CONSTANT)
    Q_PROPERTY(SourceService* sources READ sources CONSTANT)
    Q_PROPERTY(SearchSourceService* search READ search CONSTANT)
    Q_PROPERTY(MergeTilesService* merger READ merger CONSTANT)
    Q_PROPERTY(SearchMergeService* searchMerge READ searchMerge CONSTANT)
    Q_PROPERTY(LoadingThreadService* loading READ loading CONSTANT)
    Q_PROPERTY(EstimatesService* estimates READ estimates CONSTANT)
    Q_PROPERTY(ZoomService* zoom READ zoom CONSTANT)
    Q_PROPERTY(MapService* mapService READ mapService CONSTANT)
    Q_PROPERTY(OutputLayersService* outputLayers READ outputLayers CONSTANT)
    Q_PROPERTY(AddSourceLayerService* addSourceLayer READ addSourceLayer CONSTANT)
    Q_PROPERTY(AddLayerAttributesService* addLayerAttributes READ addLayerAttributes CONSTANT)
    Q_PROPERTY(MetadataService* metadata READ metadata CONSTANT)
    Q_PROPERTY(OutputCoordinatesService* outputCoordinates READ outputCoordinates CONSTANT)
    Q_PROPERTY(int workflow READ workflow WRITE setWorkflowCode NOTIFY workflowChanged)
    Q_PROPERTY(int status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(bool edited READ edited WRITE setEdited NOTIFY editedChanged)
    Q_PROPERTY(bool georeferencerUsed READ georeferencerUsed WRITE setGeoreferencerUsed NOTIFY
                   georeferencerUsedChanged)
    Q_PROPERTY(int cloud READ cloud WRITE setCloud NOTIFY cloudChanged)
    Q_PROPERTY(QString tilesetTitle READ tilesetTitle WRITE setTilesetTitle NOTIFY tilesetTitleChanged)

public:
    // These numbers are shared with other code: static_asserts tie Rendering and Uploading to the
    // constants of SourceTask, and the three working kinds to the page history's numbers.
    // Renumbering one here alone stops the build.
    enum Workflow { None = 0, Rendering = 1, Merging = 2, Uploading = 3 };
    Q_ENUM(Workflow)

    enum State {
        StateReady = 0,
        StateProcessing = 1,
        StateUploading = 2,
        // Follows StateUploading when TasksService::setVLUplodProcessing() is called. Cancelling
        // and the upload column treat it like StateUploading, but its progress counts out of a
        // total of 100.
        StateCloudProcessing = 3,
        StateFinished = 4,
        StateCancelled = 5,
        StateProcessingError = 6,
        StateUploadingError = 7,
    };
    Q_ENUM(State)

    enum ReportSection {
        // The numbers are the keys of report_. A QMap is walked in ascending key order, so they
        // also fix the order in which the stored sections come out of it.
        SectionInput = 0,
        SectionTaskType = 1,
        SectionOutputSettings = 2,
        // This section and SectionUploadStatus are the two whose placeholders
        // TaskReport::fillSection() replaces. They share placeholder names for the times but take
        // them from different stages of the task.
        SectionProcessingStatus = 3,
        SectionUploadStatus = 4,
        SectionInputFiles = 5,
    };
    Q_ENUM(ReportSection)

    explicit Task(QObject* parent = nullptr);
    ~Task() override;

    // The per-task services, in the order the constructor makes them.
    virtual TilerService* tiler() const;
    TilerVectorService* tilerVectorService() const { return tilerVector_; }
    SourceService* sources() const override;
    SearchSourceService* search() const override { return search_; }
    MergeTilesService* merger() const { return merger_; }
    SearchMergeService* searchMerge() const { return searchMerge_; }
    LoadingThreadService* loading() const override;
    EstimatesService* estimates() const { return estimates_; }
    ZoomService* zoom() const { return zoom_; }
    MapService* mapService() const override { return mapService_; }
    // The layer models; overridable so tests can watch what vector inputs register.
    virtual OutputLayersService* outputLayers() const { return outputLayers_; }
    virtual AddSourceLayerService* addSourceLayer() const { return addSourceLayer_; }
    virtual AddLayerAttributesService* addLayerAttributes() const { return addLayerAttributes_; }
    MetadataService* metadata() const { return metadata_; }
    OutputCoordinatesService* outputCoordinates() const { return outputCoordinates_; }

    int workflow() const override;
    int status() const { return status_; }
    bool edited() const { return edited_; }
    bool georeferencerUsed() const { return georeferencerUsed_; }
    int cloud() const override { return cloud_; }
    QString tilesetTitle() const override { return tilesetTitle_; }

    // What the inputs reach of their task.
    void setWorkflowCode(int workflow) override { setWorkflow(static_cast<Workflow>(workflow)); }
    SourceTaskOutput* output() const override;
    void resetVectorLayers() override;
    void offerSourceLayer(Source* source, VectorLayer* layer) override;
    void dropOutputSourceLayer(VectorLayer* layer) override;
    void dropAddableSource(Source* source) override;
    void loadOutputLayer(VectorLayer* layer) override;
    int mergeRows() const override;
    void unselectAllTilesets() override;
    bool addOpenedTileset(const QString& path, bool quiet, ViewerSource* opened, const QString& refusal) override;
    void removeAllTilesetsFinish() override;

    QString id() const override { return id_; }
    bool isCancelling() const override { return isCancelling_; }
    double processingDone() const { return processingDone_; }
    double processingTotal() const { return processingTotal_; }
    double uploadingDone() const { return uploadingDone_; }
    double uploadingTotal() const { return uploadingTotal_; }
    QString processingStart() const { return processingStart_; }
    QString processingEnd() const { return processingEnd_; }
    QString uploadingStart() const { return uploadingStart_; }
    QString uploadingEnd() const { return uploadingEnd_; }
    QString uploadOutputFile() const { return uploadOutputFile_; }
    PushedTileSet pushedTileSet() const override;
    void setPublishedTileJson(const QString& url) override;
    const QMap<int, QString>& report() const { return report_; }

    // Whole percentages of the two stages; 0 while the total is 0.
    int processingProgress() const;
    // TasksService::startUpload() sets both done and total to 0 before the push reports anything,
    // so the rule for a zero total applies at the start of an upload.
    int uploadingProgress() const;

    // Called when a task is taken back for editing, after the old identifier was noted. Queued
    // again, the task keeps the new one; left unqueued, it gets the old one back through
    // restoreId().
    void renewId();
    // Gives back an identifier the task had before (an edit left unqueued).
    void restoreId(const QString& id) { id_ = id; }
    // Clears the results of an earlier run, silently.
    void resetProcessing();
    void clearReport();
    // Sections Input, Task type, Output settings and List of input files.
    void makeReport();
    // Fills the placeholders of a status section and stores it.
    void setReportSection(int section, const QString& text);
    // The whole report as one rich text.
    QString reportText() const;
    QString workflowAnalyticsName() const;

    // The two maps of "task-start" and "task-start-metrics".
    QVariantMap analyticsStartParams() const;
    QVariantMap analyticsStartMetrics() const;

    // The heading of a report section; empty for a key without one.
    static QString sectionHeading(int section);
    // The queue list's text for a status; empty outside the enumeration.
    static QString statusText(int status);
    // The analytics text for a status, "N/A" outside the enumeration.
    static QString statusAnalyticsText(int status);

public slots:
    // The argument is written with its class scope because moc records parameter types as text. An
    // unscoped name would not match Task::Workflow in connections made by signature.
    void setWorkflow(Task::Workflow workflow);
    void setStatus(int status);
    void setEdited(bool edited);
    void setGeoreferencerUsed(bool used);
    void setCloud(int cloud);
    void setTilesetTitle(const QString& title);
    // The queue connects this and setProcessingTotal() to the render service for the running task
    // alone, and cuts the connections when the task ends, so a waiting task doesn't pick up
    // another's progress.
    void setProcessingDone(double done);
    void setProcessingTotal(double total);
    void setUploadingDone(double done);
    void setUploadingTotal(double total);
    void setProcessingStart(const QString& start);
    void setProcessingEnd(const QString& end);
    void setUploadingStart(const QString& start);
    void setUploadingEnd(const QString& end);
    // Decides what follows a successful render or merge: when set, the queue goes on to the upload
    // stage instead of finishing the task.
    void setUploadPending(bool pending) override;
    void setUploadOutputFile(const QString& path);
    void setBrowserUrl(const QString& url);
    void setBrowserUrlBase(const QString& url);
    // Once this is set, TasksService::cancelProcessing() ignores further requests for the task,
    // and the queue's handlers record the end as cancelled rather than as an error or a success.
    void setIsCancelling(bool isCancelling);
    void makeDefaultTilesetTitle();
    void sendAnalyticsStart();
    // With appQuit the event says that the application was closed, whatever the status. Otherwise
    // it reports the status, which therefore has to be final before the call.
    void sendAnalyticsResult(bool appQuit = false);
    // Standing among the slots, this getter and the two after it can be called from QML although
    // no Q_PROPERTY publishes them.
    bool uploadPending() const { return uploadPending_; }
    QString browserUrl() const { return browserUrl_; }
    QString browserUrlBase() const { return browserUrlBase_; }

signals:
    void workflowChanged(Task::Workflow workflow);
    void statusChanged(int status);
    void editedChanged(bool edited);
    void georeferencerUsedChanged(bool georeferencerUsed);
    void cloudChanged(int cloud);
    void tilesetTitleChanged(QString tilesetTitle);
    // Carries no number: a listener reads processingProgress() again, so a change of either the
    // done or the total value can be announced the same way.
    void processingProgressChanged();
    void uploadingProgressChanged();

private:
    void connectMergeProgress();
    // The array has one place for each of the fifteen service pointers below, so a service added
    // to the class needs the size raised with it.
    std::array<QObject*, 15> servicesInDeletionOrder() const;

    // The services are published as CONSTANT properties, so QML bindings don't watch them for
    // changes. Replacing a pointer after construction would leave the pages on the old object.
    TilerService* tiler_;
    TilerVectorService* tilerVector_;
    SourceService* sources_;
    SearchSourceService* search_;
    MergeTilesService* merger_;
    SearchMergeService* searchMerge_;
    LoadingThreadService* loading_;
    EstimatesService* estimates_;
    ZoomService* zoom_;
    MapService* mapService_;
    OutputLayersService* outputLayers_;
    AddSourceLayerService* addSourceLayer_;
    AddLayerAttributesService* addLayerAttributes_;
    MetadataService* metadata_;
    OutputCoordinatesService* outputCoordinates_;

    Workflow workflow_ = None;
    QString id_;
    int status_ = StateReady;
    bool edited_ = false;
    bool georeferencerUsed_ = false;
    double processingDone_ = 0.0;
    // Starts at 1 rather than 0, so a task that has not run yet stands at 0 of 1.
    double processingTotal_ = 1.0;
    QMap<int, QString> report_;
    QString processingStart_;
    QString processingEnd_;
    bool uploadPending_ = false;
    QString tilesetTitle_;
    QString uploadOutputFile_;
    int cloud_ = -1;
    double uploadingDone_ = 0.0;
    double uploadingTotal_ = 1.0;
    QString browserUrl_;
    QString browserUrlBase_;
    QString uploadingStart_;
    QString uploadingEnd_;
    bool isCancelling_ = false;
};

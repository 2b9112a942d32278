/*
 * Owns the services that one task works with, and keeps its status, progress, report and upload
 * details. The services are created as children of the task but deleted by hand in a fixed order
 * after the worker threads are stopped. Setters with a change signal emit it only when the value
 * differs, and progress is kept as done and total, with the percentage worked out on reading.
 * Report texts and analytics values are made by a short-lived TaskReport that reads the task as it
 * is at that moment.
 */
#include "tasks/task.h"

#include <cmath>

#include <QFileInfo>

#include "app/framework/usage_events.h"
#include "app/identity/namespace.h"
#include "app/registry/service_manager.h"
#include "cloud/cloud_push_service.h"
#include "tasks/task_report.h"

namespace {

// Namespace holds no state, so a local one answers as the registered one.
QString newSessionId() { return Namespace().sessionId(); }

// The fraction is cut off, not rounded: 1 of 3 gives 33 and 999 of 1000 gives 99, so 100 appears
// only when the work is complete. A total of zero, as before any progress, gives 0.
int percentage(double done, double total)
{
    if (total == 0.0) return 0;
    return static_cast<int>(done / total * 100.0);
}

}  // namespace

Task::Task(QObject* parent)
    : QObject(parent),
      tiler_(new TilerService(this)),
      tilerVector_(new TilerVectorService(this)),
      sources_(new SourceService(this)),
      search_(new SearchSourceService(this)),
      merger_(new MergeTilesService(this)),
      searchMerge_(new SearchMergeService(this)),
      loading_(new LoadingThreadService(this)),
      estimates_(new EstimatesService(this)),
      zoom_(new ZoomService(this)),
      mapService_(new MapService(this)),
      outputLayers_(new OutputLayersService(this)),
      addSourceLayer_(new AddSourceLayerService(this)),
      addLayerAttributes_(new AddLayerAttributesService(this)),
      metadata_(new MetadataService(this)),
      outputCoordinates_(new OutputCoordinatesService(this))
{
    connectMergeProgress();
    // The tiler is initialised in the body, when all the services exist.
    tiler_->init(true);
    id_ = newSessionId();
}

// The services go in a fixed order, the output settings last: they own the
// tiling job that the inputs point into.
Task::~Task()
{
    // The loading and search threads work for the services below: both end
    // before any service goes. A loading run that waits in the open of a file
    // may never end; then the services are left to the end of the process,
    // so that the run never meets a freed one and quitting is not held.
    const bool loadingEnded = loading_->stop();
    search_->stop();
    // Left to QObject, the children would be deleted in order of creation, with tiler_ first. When
    // loading has not ended, taking the parent away keeps the base destructor from deleting them
    // after all.
    for (QObject* service : servicesInDeletionOrder()) {
        if (loadingEnded) delete service;
        else service->setParent(nullptr);
    }
}

// A new service must be added here and the array size raised. One left out would be deleted by the
// QObject base only after the tiler_ that closes this list.
std::array<QObject*, 15> Task::servicesInDeletionOrder() const
{
    return {sources_, search_, merger_, searchMerge_, loading_, estimates_, zoom_, mapService_, outputLayers_,
            addSourceLayer_, addLayerAttributes_, metadata_, outputCoordinates_, tilerVector_, tiler_};
}

// Merge progress reaches the task directly, once the merge list reports it.
void Task::connectMergeProgress()
{
    connect(merger_, &MergeTilesService::doneChanged, this, &Task::setProcessingDone);
    connect(merger_, &MergeTilesService::totalChanged, this, &Task::setProcessingTotal);
}

TilerService* Task::tiler() const { return tiler_; }
SourceService* Task::sources() const { return sources_; }
LoadingThreadService* Task::loading() const { return loading_; }
int Task::workflow() const { return workflow_; }

// The percentage depends on two fields, so the setters of both the done and the total value emit
// the same signal.
int Task::processingProgress() const { return percentage(processingDone_, processingTotal_); }
int Task::uploadingProgress() const { return percentage(uploadingDone_, uploadingTotal_); }

void Task::setWorkflow(Task::Workflow workflow)
{
    if (workflow == workflow_) return;
    workflow_ = workflow;
    emit workflowChanged(workflow);
}

void Task::setStatus(int status)
{
    if (status == status_) return;
    status_ = status;
    emit statusChanged(status);
}

void Task::setEdited(bool edited)
{
    if (edited == edited_) return;
    edited_ = edited;
    emit editedChanged(edited);
}

void Task::setGeoreferencerUsed(bool used)
{
    if (used == georeferencerUsed_) return;
    georeferencerUsed_ = used;
    emit georeferencerUsedChanged(used);
}

void Task::setCloud(int cloud)
{
    if (cloud == cloud_) return;
    cloud_ = cloud;
    emit cloudChanged(cloud);
}

void Task::setTilesetTitle(const QString& title)
{
    if (title == tilesetTitle_) return;
    tilesetTitle_ = title;
    emit tilesetTitleChanged(title);
}

void Task::setProcessingDone(double done)
{
    // The comparison is relative, so tiny steps are swallowed. Against 0 only an exact 0 counts as
    // equal, which lets the first progress through. The signal can come without the whole
    // percentage having changed.
    if (qFuzzyCompare(processingDone_, done)) return;
    processingDone_ = done;
    emit processingProgressChanged();
}

void Task::setProcessingTotal(double total)
{
    if (qFuzzyCompare(processingTotal_, total)) return;
    processingTotal_ = total;
    emit processingProgressChanged();
}

void Task::setUploadingDone(double done)
{
    if (qFuzzyCompare(uploadingDone_, done)) return;
    uploadingDone_ = done;
    emit uploadingProgressChanged();
}

void Task::setUploadingTotal(double total)
{
    if (qFuzzyCompare(uploadingTotal_, total)) return;
    uploadingTotal_ = total;
    emit uploadingProgressChanged();
}

// These setters only store their value and emit nothing, so whoever shows it has to read it again.
void Task::setProcessingStart(const QString& start) { processingStart_ = start; }
void Task::setProcessingEnd(const QString& end) { processingEnd_ = end; }
void Task::setUploadingStart(const QString& start) { uploadingStart_ = start; }
void Task::setUploadingEnd(const QString& end) { uploadingEnd_ = end; }
void Task::setUploadPending(bool pending) { uploadPending_ = pending; }
void Task::setUploadOutputFile(const QString& path) { uploadOutputFile_ = path; }
void Task::setBrowserUrl(const QString& url) { browserUrl_ = url; }
void Task::setBrowserUrlBase(const QString& url) { browserUrlBase_ = url; }
void Task::setIsCancelling(bool isCancelling) { isCancelling_ = isCancelling; }

// The id goes out with each analytics event of the task; after a renewal, further events count as
// a new session.
void Task::renewId() { id_ = newSessionId(); }

// Prepares the task for another run. The fields are written directly, without their change
// signals. The workflow, cloud choice, tileset title, id, pending upload flag and upload file keep
// their values.
void Task::resetProcessing()
{
    status_ = StateReady;
    edited_ = false;
    processingDone_ = 0.0;
    processingTotal_ = 0.0;
    report_.clear();
    processingStart_.clear();
    processingEnd_.clear();
    uploadingDone_ = 0.0;
    uploadingTotal_ = 0.0;
    browserUrl_.clear();
    browserUrlBase_.clear();
    uploadingStart_.clear();
    uploadingEnd_.clear();
    isCancelling_ = false;
}

void Task::clearReport() { report_.clear(); }

void Task::makeReport()
{
    // The report object reads this task by reference, so the workflow, inputs and settings must be
    // in place before this call.
    const TaskReport report(*this);
    report_[SectionInput] = report.inputSection();
    report_[SectionTaskType] = report.taskTypeSection();
    // Only a rendering task has output settings to describe. The two status sections are not made
    // here; they come in through setReportSection.
    if (workflow_ == Rendering) report_[SectionOutputSettings] = report.outputSettingsSection();
    report_[SectionInputFiles] = report.inputFilesSection();
}

void Task::setReportSection(int section, const QString& text)
{
    // The check treats SectionInput as the lowest and SectionInputFiles as the highest section, so
    // a new section has to be numbered between them to be accepted.
    if (section < SectionInput || section > SectionInputFiles) return;
    report_[section] = TaskReport(*this).fillSection(section, text);
}

QString Task::reportText() const
{
    QStringList pieces;
    for (auto it = report_.cbegin(); it != report_.cend(); ++it)
        pieces.append(QStringLiteral("%1<br>%2<br>").arg(sectionHeading(it.key()), it.value()));
    // Each piece already ends in a line break and the join adds another, which leaves an empty
    // line between sections. An empty report gives an empty string.
    return pieces.join(QStringLiteral("<br>"));
}

QString Task::workflowAnalyticsName() const
{
    switch (workflow_) {
    // Rendering is split by the kind of output, so the name depends on the tiler's present setting
    // and not on the workflow alone.
    case Rendering: return tiler()->vectorConversion() ? QStringLiteral("rendering-vector")
                                                       : QStringLiteral("rendering-raster");
    case Merging: return QStringLiteral("merging");
    case Uploading: return QStringLiteral("uploading");
    default: return QStringLiteral("none");
    }
}

// An uploading task is named after the file it uploads, any other after its output file. Without
// an output file the latter gets an empty title.
void Task::makeDefaultTilesetTitle()
{
    const TaskReport report(*this);
    const QString file = report.outputFilePath();
    QString title;
    if (workflow_ == Uploading) {
        title = report.uploadSourceBasename();
    } else if (!file.isEmpty()) {
        // Only the last extension is dropped: city.v2.mbtiles gives city.v2.
        title = QFileInfo(file).completeBaseName();
    }
    setTilesetTitle(title);
    // The output path is stored for every workflow, also when it is empty, so a path from an
    // earlier call does not stay behind.
    uploadOutputFile_ = file;
}

QVariantMap Task::analyticsStartParams() const { return TaskReport(*this).analyticsParams(); }
QVariantMap Task::analyticsStartMetrics() const { return TaskReport(*this).analyticsMetrics(); }

// Sends one event with the parameters, one with the metrics and one for each input format. All
// carry the same id_, which ties them together and to the later result event.
void Task::sendAnalyticsStart()
{
    UsageEvents* analytics = ServiceManager::instance()->get<UsageEvents>();
    if (!analytics) return;
    analytics->sendCustomEvent(QStringLiteral("task-start"), analyticsStartParams(), id_);
    analytics->sendCustomEvent(QStringLiteral("task-start-metrics"), analyticsStartMetrics(), id_);
    for (const QString& format : sources()->inputFormats())
        analytics->sendCustomEvent(QStringLiteral("task-start-input"), {{QStringLiteral("file_format"), format}}, id_);
}

void Task::sendAnalyticsResult(bool appQuit)
{
    UsageEvents* analytics = ServiceManager::instance()->get<UsageEvents>();
    if (!analytics) return;
    analytics->sendCustomEvent(QStringLiteral("task-result"), TaskReport(*this).analyticsResult(appQuit), id_);
}

QString Task::sectionHeading(int section)
{
    // The table is built once, on the first call. A section that is not in it gives an empty
    // heading.
    static const QMap<int, QString> headings{
        {SectionInput, QStringLiteral("Input")},
        {SectionTaskType, QStringLiteral("Task type")},
        {SectionOutputSettings, QStringLiteral("Output settings:")},
        {SectionProcessingStatus, QStringLiteral("Processing status")},
        {SectionUploadStatus, QStringLiteral("Upload status")},
        {SectionInputFiles, QStringLiteral("List of input files")},
    };
    return headings.value(section);
}

// Both error states share one text here; statusAnalyticsText tells them apart. An unknown status
// gives an empty string, which that method relies on.
QString Task::statusText(int status)
{
    switch (status) {
    case StateReady: return QStringLiteral("Queued");
    case StateProcessing: return QStringLiteral("Processing");
    case StateUploading: return QStringLiteral("Uploading");
    case StateCloudProcessing: return QStringLiteral("Processing in Cloud");
    case StateFinished: return QStringLiteral("Finished");
    case StateCancelled: return QStringLiteral("Cancelled");
    case StateProcessingError:
    case StateUploadingError: return QStringLiteral("Error");
    default: return QString();
    }
}

QString Task::statusAnalyticsText(int status)
{
    switch (status) {
    case StateProcessingError: return QStringLiteral("Processing error");
    case StateUploadingError: return QStringLiteral("Upload error");
    // All other states reuse the displayed text, so StateReady is sent as "Queued"; changing a
    // text above also changes what analytics receives. An unknown status becomes "N/A".
    default: {
        const QString text = statusText(status);
        return text.isEmpty() ? QStringLiteral("N/A") : text;
    }
    }
}

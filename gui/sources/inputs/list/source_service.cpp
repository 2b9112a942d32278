/*
 * Serves the task's inputs as list rows and keeps the pointers, lookups and layer order that go
 * with them. Reads arrive through data(); writes arrive through setData(), which passes them on to
 * setSelected() and setHovered(). Changes of a Source come back as a dataChanged for its one row,
 * found through rowOf(). The model's own rowsInserted and rowsRemoved drive the follow-up work,
 * most of which waits while the task is loading. Rows run newest first but the job's input indexes
 * oldest first, so crossing between them mirrors the number.
 */
#include "sources/inputs/list/source_service.h"

#include <QDir>

#include "app/framework/usage_events.h"
#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "preview/server/tile_server.h"
#include "sources/inputs/loading/interface_thread.h"
#include "sources/inputs/loading/loading_thread_service.h"
#include "sources/task/source_task.h"

// The parent may be null or something other than a SourceTask; the cast then leaves task_ and
// tilerService_ null, so the methods here test both.
SourceService::SourceService(QObject* parent)
    : SourceServiceInterface(parent), task_(qobject_cast<SourceTask*>(parent))
{
    if (task_) tilerService_ = task_->output();
    remoteSource_ = new RemoteSource();
    connect(this, &QAbstractItemModel::rowsInserted, this, &SourceService::onRowsInserted);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &SourceService::onRowsRemoved);
    connect(this, &SourceService::firstSelectedChanged, this, &SourceService::onFirstSelectedChanged);
}

SourceService::~SourceService() { delete remoteSource_; }

UsageEvents* SourceService::analytics() const { return ServiceManager::instance()->get<UsageEvents>(); }
ErrorService* SourceService::errors() const { return ServiceManager::instance()->get<ErrorService>(); }
SettingsService* SourceService::settings() const { return ServiceManager::instance()->get<SettingsService>(); }
TileServer* SourceService::tileServer() const { return ServiceManager::instance()->get<TileServer>(); }

int SourceService::rowCount(const QModelIndex&) const { return static_cast<int>(sources_.size()); }

QVariant SourceService::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    Source* source = sources_.at(index.row());
    return source ? data(source, role) : QVariant();
}

QVariant SourceService::data(Source* source, int role) const
{
    switch (role) {
    case Qt::DisplayRole: return source->filename();
    case SelectedRole: return inSelection(source);
    case DetailsRole:
        return QStringList{detailsSrs(source), detailsGeolocation(source), detailsContent(source),
                           source->humanFilesize()}
            .join(QStringLiteral(" / "));
    case UidRole: return source->uid();
    case PathRole: return QDir::toNativeSeparators(source->fileInfo().canonicalFilePath());
    case HoveredRole: return hovered_ != nullptr && hovered_->uid() == source->uid();
    case NodataRole: return source->nodata();
    default: return {};
    }
}

bool SourceService::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount()) return false;
    Source* source = sources_.at(index.row());
    switch (role) {
    case HoveredRole:
        if (value.toBool()) setHovered(source);
        return true;
    case SelectedRole:
        // Refused because mode 0 can only select; a single input is deselected by writing AddRole,
        // which toggles and ignores the value.
        if (!value.toBool()) return false;
        setSelected(source, 0, true, false);
        return true;
    case AddRole: setSelected(source, 1, true, false); return true;
    default: return false;
    }
}

QHash<int, QByteArray> SourceService::roleNames() const
{
    return {{Qt::DisplayRole, "display"}, {SelectedRole, "selected"}, {DetailsRole, "details"},
            {UidRole, "uid"},             {PathRole, "path"},         {AddRole, "add"},
            {HoveredRole, "hovered"},     {NodataRole, "nodata"}};
}

// Rows move by one at every insertion at row 0, so the row of each input is
// kept in a table rebuilt on the first look-up after a change of the list.
int SourceService::rowOf(Source* source) const
{
    // Whatever changes sources_ must set rowTableStale_, or the look-up answers with old rows.
    if (rowTableStale_) {
        rowTable_.clear();
        for (int row = 0; row < rowCount(); ++row) rowTable_.insert(sources_.at(row), row);
        rowTableStale_ = false;
    }
    // Null and inputs that are not rows, such as the output file, give -1, and emitRowChanged then
    // sends nothing.
    return rowTable_.value(source, -1);
}

void SourceService::emitRowChanged(Source* source, int role)
{
    const int row = rowOf(source);
    if (row < 0) return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {role});
}

// The input is taken from sender(), so this has to be called by a Source's signal; with no sender
// no row is reported.
void SourceService::updateDetails() { emitRowChanged(qobject_cast<Source*>(sender()), DetailsRole); }

void SourceService::updateNoData() { emitRowChanged(qobject_cast<Source*>(sender()), NodataRole); }

// Lookups.

Source* SourceService::getSource(int index) const
{
    return index >= 0 && index < rowCount() ? sources_.at(index) : nullptr;
}

Source* SourceService::getSourceByUid(const QString& uid) const { return byUid_.value(uid, nullptr); }

Source* SourceService::getSourceByName(const QString& filename) const
{
    return byPath_.value(filename, nullptr);
}

// Pointers.

void SourceService::setFirstSource(Source* firstSource)
{
    if (firstSource_ == firstSource) return;
    firstSource_ = firstSource;
    emit firstSourceChanged(firstSource);
}

void SourceService::setOutputFile(Source* outputFile)
{
    if (outputFile_ == outputFile) return;
    outputFile_ = outputFile;
    emit outputFileChanged(outputFile);
}

void SourceService::setLoadingSrcGeoData(bool loadingSrcGeoData)
{
    if (loadingSrcGeoData_ == loadingSrcGeoData) return;
    loadingSrcGeoData_ = loadingSrcGeoData;
    emit loadingSrcGeoDataChanged(loadingSrcGeoData);
}

void SourceService::setHovered(Source* hovered)
{
    if (hovered_ == hovered) return;
    Source* previous = hovered_;
    // Set before the rows are announced, because views read HoveredRole again through data(),
    // which compares with hovered_.
    hovered_ = hovered;
    emit hoveredChanged(hovered);
    if (previous) emitRowChanged(previous, HoveredRole);
    if (hovered) emitRowChanged(hovered, HoveredRole);
}

void SourceService::removeOutputFile()
{
    if (!outputFile_) return;
    // removeSource takes the pointer by reference and nulls it, so setOutputFile(nullptr) would
    // see no change and stay silent; the signal is sent by hand.
    removeSource(outputFile_);
    emit outputFileChanged(nullptr);
}

void SourceService::clearPointers()
{
    hovered_ = nullptr;
    emit hoveredChanged(nullptr);
    firstSelected_ = nullptr;
    emit firstSelectedChanged(nullptr, false);
    setFirstSource(nullptr);
    removeOutputFile();
}

QString SourceService::outputDir() const
{
    if (!outputFile_) return {};
    return QDir::toNativeSeparators(outputFile_->fileInfo().absolutePath());
}

// Layer order: the job keeps its inputs oldest first.

int SourceService::inputIndexOfRow(int row) const { return row < rowCount() ? rowCount() - 1 - row : -1; }

void SourceService::prepareVisibilityTable()
{
    visibility_.clear();
    if (!tilerService_) return;
    const QList<int> order = tilerService_->drawingOrder();
    for (int v = 0; v < order.size(); ++v) {
        const int d = order.at(v);
        // With 3 rows and the drawing order 2, 0, 1, visibility indexes 0, 1, 2 go to rows 0, 2,
        // 1. A job index without a row is stored as -1, for which getSource returns null.
        const int row = d < rowCount() ? rowCount() - 1 - d : -1;
        visibility_.insert(v, row);
        if (Source* source = getSource(row)) source->setVisibilityIndex(v);
    }
}

Source* SourceService::sourceByVisibilityIndex(int index) const
{
    if (visibility_.isEmpty()) return nullptr;
    // An index missing from a filled table falls back to row 0, while an empty table gives null
    // above.
    return getSource(visibility_.value(index, 0));
}

Source* SourceService::sourceByVisibilityRow(int row) const
{
    return sourceByVisibilityIndex(rowCount() - 1 - row);
}

void SourceService::moveSourceToVisibilityIndex(Source* source, int index)
{
    if (!source) return;
    const int row = rowOf(source);
    if (tilerService_) tilerService_->setVisibilityOrder(index, inputIndexOfRow(row));
    // Only this index's entry is written; the others stay until their inputs are moved too or
    // prepareVisibilityTable rebuilds the table.
    visibility_.insert(index, row);
    source->setVisibilityIndex(index);
}

// Row changes.

bool SourceService::loadingBusy() const
{
    LoadingThreadService* loading = task_ ? task_->loading() : nullptr;
    return loading && loading->isLoading();
}

void SourceService::onRowsInserted()
{
    // appendRow prepends before endInsertRows sends the signal, so first() is the new input. The
    // maximum is raised even during loading, so a batch misses none.
    if (!sources_.isEmpty() && sources_.first()->nativeMaxZoom() > maxNatMaxTz_)
        maxNatMaxTz_ = sources_.first()->nativeMaxZoom();
    if (loadingBusy()) return;
    checkCanShowMap();
    emit rowsChanged(true);
}

void SourceService::onRowsRemoved()
{
    if (loadingBusy()) return;
    checkCanShowMap();
    emit rowsChanged(false);
    // With the last input gone, the explicit profile, store type and global zoom are dropped, so
    // the next inputs do not inherit them.
    if (sources_.isEmpty() && tilerService_) {
        tilerService_->unsetExplicitProfile();
        tilerService_->unsetExplicitStoreType();
        tilerService_->unsetGlobalZoom();
    }
}

void SourceService::updateMaxNatMaxTz(int maxRemovedNatMaxTz)
{
    if (sources_.isEmpty()) {
        maxNatMaxTz_ = -1;
        return;
    }
    // A rescan is needed only when the removed input held the maximum. With zooms 14, 17 and 12,
    // removing 12 returns here; removing 17 leaves 14 after the loop. The removed row must already
    // be out of sources_.
    if (maxRemovedNatMaxTz != maxNatMaxTz_) return;
    maxNatMaxTz_ = -1;
    for (Source* source : std::as_const(sources_))
        maxNatMaxTz_ = std::max(maxNatMaxTz_, source->nativeMaxZoom());
}

bool SourceService::vectorConversion() const { return tilerService_ && tilerService_->vectorConversion(); }

#include "tasks/merge/merge_tiles_service.h"

#include <cmath>

#include <QDir>
#include <QFileInfo>

#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "job/tiling_job.h"
#include "preview/server/tile_server.h"
#include "preview/sources/base/viewer_source.h"
#include "sources/inputs/list/source_service.h"
#include "tasks/merge/merge_tiles_thread.h"
#include "tasks/model_roles.h"
#include "tasks/task.h"
#include "tasks/tiler_service.h"

MergeTilesService::MergeTilesService(QObject* parent) : MergeTilesServiceInterface(parent)
{
    if (auto* task = qobject_cast<Task*>(parent)) {
        sourceService_ = task->sources();
        tilerService_ = task->tiler();
    }
    thread_ = new MergeTilesThread(job());
    connect(thread_, &MergeTilesThread::progress, this, &MergeTilesService::mergeTick, Qt::QueuedConnection);
    connect(thread_, &MergeTilesThread::error, this, &MergeTilesService::onError, Qt::QueuedConnection);
    connect(thread_, &MergeTilesThread::done, this, &MergeTilesService::onDone, Qt::QueuedConnection);
    connect(this, &QAbstractItemModel::rowsInserted, this, &MergeTilesService::onRowsInserted);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &MergeTilesService::onRowsRemoved);
    connect(this, &MergeTilesService::mergeFinished, this, [this] {
        if (!loadOutputPreview()) onError(tr("Failed to create the output file after merging!"));
    });
}

// The worker ends before the job it merges through can go; the inputs and
// the output preview leave the tile server with the service.
MergeTilesService::~MergeTilesService()
{
    delete thread_;
    // At the program's end the tile server may be gone before the tasks.
    TileServer* server = byUid_.isEmpty() ? nullptr : ServiceManager::instance()->find<TileServer>();
    if (!server) return;
    for (ViewerSource* source : std::as_const(byUid_)) server->removeSource(source);
}

ErrorService* MergeTilesService::errors() const { return ServiceManager::instance()->get<ErrorService>(); }
SettingsService* MergeTilesService::settings() const { return ServiceManager::instance()->get<SettingsService>(); }
TileServer* MergeTilesService::tileServer() const { return ServiceManager::instance()->get<TileServer>(); }

TilingJob* MergeTilesService::job() const { return tilerService_ ? tilerService_->tiler() : nullptr; }

int MergeTilesService::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : inputs_.size(); }

QHash<int, QByteArray> mergeTilesServiceRoles()
{
    return {{Qt::DisplayRole, "display"},
            {MergeTilesService::SelectedRole, "selected"},
            {MergeTilesService::AddRole, "add"},
            {MergeTilesService::UidRole, "uid"},
            {MergeTilesService::FormatRole, "format"},
            {MergeTilesService::SizeRole, "size"},
            {MergeTilesService::PathRole, "path"},
            {MergeTilesService::HoveredRole, "hovered"},
            {MergeTilesService::MoveUpRole, "moveUp"},
            {MergeTilesService::MoveDownRole, "moveDown"},
            {MergeTilesService::ZoomsRole, "zooms"}};
}

QHash<int, QByteArray> MergeTilesService::roleNames() const { return mergeTilesServiceRoles(); }

QVariant MergeTilesService::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= inputs_.size()) return {};
    ViewerSource* input = inputs_.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return input->filename();
    case SelectedRole: return selection_.contains(input);
    case UidRole: return input->uid();
    case FormatRole: return input->ext().mid(1).toUpper();
    case SizeRole: return SourceService::formatHumanFilesize(QFileInfo(input->filepath()).size());
    case PathRole: return input->filepath();
    case HoveredRole: return hovered_ == input;
    case MoveUpRole: return index.row() > 0;
    case MoveDownRole: return index.row() < inputs_.size() - 1;
    case ZoomsRole: return tr("zoom %1-%2").arg(input->minZoom()).arg(input->maxZoom());
    default: return {};
    }
}

bool MergeTilesService::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= inputs_.size()) return false;
    ViewerSource* input = inputs_.at(index.row());
    const bool on = value.toBool();
    switch (role) {
    case SelectedRole: setSelected(on ? input : nullptr, 0); return true;
    case AddRole: setSelected(on ? input : nullptr, 1); return true;
    case HoveredRole:
        if (on) setHovered(input);
        else if (hovered_ == input) setHovered(nullptr);
        return true;
    case MoveUpRole: moveUp(index.row()); return false;
    case MoveDownRole: moveDown(index.row()); return false;
    default: return false;
    }
}

ViewerSource* MergeTilesService::getSource(int row) const
{
    return row >= 0 && row < inputs_.size() ? inputs_.at(row) : nullptr;
}

ViewerSource* MergeTilesService::sourceByUid(const QString& uid) const { return byUid_.value(uid, nullptr); }

qint64 MergeTilesService::totalSize() const
{
    qint64 bytes = 0;
    for (ViewerSource* input : inputs_) bytes += QFileInfo(input->filepath()).size();
    return bytes;
}

int MergeTilesService::totalSizeMB() const
{
    float bytes = 0.0f;
    for (ViewerSource* input : inputs_) bytes += static_cast<float>(QFileInfo(input->filepath()).size());
    return static_cast<int>(std::ceil(bytes / 1024.0f / 1024.0f));
}

QString MergeTilesService::inputFormats() const
{
    QStringList extensions;
    for (ViewerSource* input : inputs_)
        if (!extensions.contains(input->ext())) extensions.append(input->ext());
    QStringList formats;
    for (const QString& ext : extensions) formats.append(ext.section(QLatin1Char('.'), 1).toUpper());
    return formats.join(QStringLiteral(", "));
}

QString MergeTilesService::outputFilename() const { return QFileInfo(outputPath_).fileName(); }

QString MergeTilesService::outputDestination() const
{
    return QDir::toNativeSeparators(QFileInfo(outputPath_).absolutePath());
}

void MergeTilesService::setStateMessage(const QString& stateMessage)
{
    if (stateMessage == stateMessage_) return;
    stateMessage_ = stateMessage;
    emit stateMessageChanged(stateMessage_);
}

void MergeTilesService::setMergeAborted(bool mergeAborted)
{
    if (mergeAborted == mergeAborted_) return;
    mergeAborted_ = mergeAborted;
    emit mergeAbortedChanged(mergeAborted_);
}

void MergeTilesService::setMerging(bool merging)
{
    if (merging == merging_) return;
    merging_ = merging;
    emit mergingChanged(merging_);
}

void MergeTilesService::setDone(double done)
{
    if (qFuzzyCompare(done, done_)) return;
    done_ = done;
    emit doneChanged(done_);
}

void MergeTilesService::setTotal(double total)
{
    if (qFuzzyCompare(total, total_)) return;
    total_ = total;
    emit totalChanged(total_);
}

void MergeTilesService::setLiveBounds(const QString& liveBounds)
{
    if (liveBounds == liveBounds_) return;
    liveBounds_ = liveBounds;
    emit liveBoundsChanged(liveBounds_);
}

bool MergeTilesService::reencode()
{
    if (TilingJob* tiling = job()) reencode_ = tiling->mergeReencode() != 0;
    return reencode_;
}

void MergeTilesService::setReencode(bool reencode)
{
    if (reencode == reencode_) return;
    reencode_ = reencode;
    if (TilingJob* tiling = job()) tiling->setMergeReencode(reencode ? 1 : 0);
    emit reencodeChanged(reencode_);
}

bool MergeTilesService::sparse()
{
    if (TilingJob* tiling = job()) sparse_ = tiling->mergeSparse() != 0;
    return sparse_;
}

void MergeTilesService::setSparse(bool sparse)
{
    if (sparse == sparse_) return;
    sparse_ = sparse;
    if (TilingJob* tiling = job()) tiling->setMergeSparse(sparse ? 1 : 0);
    emit sparseChanged(sparse_);
}

void MergeTilesService::setOutputFile(ViewerSource* outputFile)
{
    if (outputFile == outputFile_) return;
    outputFile_ = outputFile;
    emit outputFileChanged(outputFile_);
}

void MergeTilesService::onRowsInserted()
{
    updateLiveBounds();
    emit rowsChanged();
}

void MergeTilesService::onRowsRemoved()
{
    updateLiveBounds();
    emit rowsChanged();
}

void MergeTilesService::updateLiveBounds()
{
    QRectF area;
    for (ViewerSource* input : selection_.isEmpty() ? inputs_ : selection_) {
        const QRectF rect = input->extentRect();
        if (rect.isEmpty() && rect.isNull()) continue;
        area = area.united(rect.isValid() ? rect : rect.normalized());
    }
    if (!area.isValid()) {
        setLiveBounds(QString());
        return;
    }
    QStringList numbers;
    for (double value : {area.left(), area.top(), area.right(), area.bottom()}) numbers << QString::number(value, 'f', 9);
    setLiveBounds(QStringLiteral("[%1]").arg(numbers.join(QStringLiteral(", "))));
}

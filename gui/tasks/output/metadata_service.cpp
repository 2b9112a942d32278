#include "tasks/output/metadata_service.h"

#include <array>

#include "tasks/model_roles.h"
#include "tasks/task.h"
#include "tasks/layers/list_rows.h"
#include "tasks/task_of.h"
#include "tasks/tiler_service.h"

namespace {

enum Row { NameRow, DescriptionRow, AttributionRow, MinZoomRow, MaxZoomRow, RowCount };

const std::array<const char*, RowCount> kRowTexts{"Name", "Description", "Attribution", "MinZoom", "MaxZoom"};

}  // namespace

MetadataService::MetadataService(QObject* parent) : MetadataServiceInterface(parent), owner_(parent) {}

TilerService* MetadataService::tiler() const
{
    Task* task = owningTask(owner_);
    return task ? task->tiler() : nullptr;
}

int MetadataService::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount; }

int MetadataService::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

bool MetadataService::validRow(const QModelIndex& index) const
{
    return isListRow(index, RowCount);
}

QVariant MetadataService::data(const QModelIndex& index, int role) const
{
    if (!validRow(index)) return {};
    const int row = index.row();
    if (role == Qt::DisplayRole) return QString::fromLatin1(kRowTexts[static_cast<size_t>(row)]);
    if (role == EditableRole) return row != MinZoomRow && row != MaxZoomRow;
    if (role != ValueRole) return {};
    const TilerService* service = tiler();
    if (!service) return {};
    switch (row) {
    case NameRow: return service->name();
    case DescriptionRow: return service->description();
    case AttributionRow: return service->attribution();
    case MinZoomRow: return service->minGlobalZoom();
    case MaxZoomRow: return service->maxGlobalZoom();
    default: return {};
    }
}

bool MetadataService::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!validRow(index) || role != ValueRole) return false;
    TilerService* service = tiler();
    const QString text = value.toString();
    switch (service ? index.row() : -1) {
    case NameRow: service->setName(text); break;
    case DescriptionRow: service->setDescription(text); break;
    case AttributionRow: service->setAttribution(text); break;
    default: break;  // the zoom rows are read only
    }
    emit dataChanged(index, index, {ValueRole});
    return true;
}

QHash<int, QByteArray> metadataServiceRoles()
{
    return {{Qt::DisplayRole, "display"},
            {MetadataService::ValueRole, "value"},
            {MetadataService::EditableRole, "editable"}};
}

QHash<int, QByteArray> MetadataService::roleNames() const { return metadataServiceRoles(); }

void MetadataService::resetModel()
{
    beginResetModel();
    endResetModel();
}

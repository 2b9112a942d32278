/*
 * Presents five values of the task's TilerService as a one-column table and writes three of them
 * back. Nothing is edited in a copy here: data() reads through valueOf() and setData() calls the
 * service's setters. The array given_ remembers what the views were last told, so that a signal
 * from the service becomes dataChanged only when the value really differs. The flag writing_ keeps
 * a write from being announced twice, once by the service's signal and once by setData().
 */
#include "tasks/output/metadata_service.h"

#include <array>

#include "tasks/model_roles.h"
#include "tasks/task.h"
#include "tasks/layers/list_rows.h"
#include "tasks/task_of.h"
#include "tasks/tiler_service.h"

namespace {

// The order is shared by the labels below, by given_ and by the views' row numbers, so a new row
// must be added to the enum, the labels and kRowCount together.
enum Row { NameRow, DescriptionRow, AttributionRow, MinZoomRow, MaxZoomRow, RowCount };

const std::array<const char*, RowCount> kRowTexts{"Name", "Description", "Attribution", "MinZoom", "MaxZoom"};

}  // namespace

MetadataService::MetadataService(QObject* parent) : MetadataServiceInterface(parent), owner_(parent)
{
    static_assert(kRowCount == RowCount);
    if (TilerService* service = tiler()) followTiler(service);
}

void MetadataService::followTiler(TilerService* service)
{
    const auto follow = [this, service](auto changed, int row) {
        // Recorded before connecting, so that the first signal is compared with the present value
        // and not with an empty one.
        given_[static_cast<size_t>(row)] = valueOf(row);
        connect(service, changed, this, [this, row] { refreshRow(row); });
    };
    follow(&TilerService::nameChanged, NameRow);
    follow(&TilerService::descriptionChanged, DescriptionRow);
    follow(&TilerService::attributionChanged, AttributionRow);
    follow(&TilerService::minGlobalZoomChanged, MinZoomRow);
    follow(&TilerService::maxGlobalZoomChanged, MaxZoomRow);
}

void MetadataService::refreshRow(int row)
{
    QVariant& given = given_[static_cast<size_t>(row)];
    const QVariant value = valueOf(row);
    if (value == given) return;
    // Stored even during a write of this model; otherwise a later signal with the same value would
    // look like a change.
    given = value;
    if (writing_) return;
    const QModelIndex at = index(row, 0);
    emit dataChanged(at, at, {ValueRole});
}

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
    return valueOf(row);
}

QVariant MetadataService::valueOf(int row) const
{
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
    // The role must be named: the default, Qt::EditRole, is refused.
    if (!validRow(index) || role != ValueRole) return false;
    TilerService* service = tiler();
    const QString text = value.toString();
    writing_ = true;
    // Without a task the switch gets -1 and writes nothing.
    switch (service ? index.row() : -1) {
    case NameRow: service->setName(text); break;
    case DescriptionRow: service->setDescription(text); break;
    case AttributionRow: service->setAttribution(text); break;
    default: break;  // the zoom rows are read only
    }
    writing_ = false;
    // Sent for every accepted row, so a view that showed a typed value reads back what the service
    // actually holds.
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
    // Taken inside the reset, because the views read everything again after it and refreshRow()
    // must compare with those values.
    for (int row = 0; row < RowCount; ++row) given_[static_cast<size_t>(row)] = valueOf(row);
    endResetModel();
}

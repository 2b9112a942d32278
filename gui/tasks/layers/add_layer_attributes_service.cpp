/*
 * Keeps a list of candidates per source layer and shows the list of `current_` as rows.
 * Registering a layer creates its candidates, `resetModel` picks the layer to show from the task's
 * selected output layer, ticking gathers candidates in `ticked_`, and `confirmSelection` hands
 * those to the output layer's attributes. Both containers hold the same pointers, so a candidate
 * has to leave `ticked_` when it is deleted. A reset does not touch the ticks; `cleanQueues` drops
 * them.
 */
#include "tasks/layers/add_layer_attributes_service.h"

#include "sources/inputs/loading/interface_thread.h"
#include "tasks/layers/output_layers_service.h"
#include "tasks/model_roles.h"
#include "tasks/task.h"
#include "tasks/layers/list_rows.h"
#include "tasks/task_of.h"

AddLayerAttributesService::AddLayerAttributesService(QObject* parent)
    : AddLayerAttributesServiceInterface(parent), task_(owningTask(parent))
{
    // Each model reset announces `rows` again, so the resetting methods need not emit
    // `rowsChanged` themselves.
    connect(this, &QAbstractItemModel::modelReset, this, &AddLayerAttributesService::rowsChanged);
}

const QList<VectorAttribute*>& AddLayerAttributesService::currentList() const
{
    // A lasting empty list for the returned reference to point at when no layer is current or the
    // layer has no entry. The lookup uses `constFind` because `operator[]` would create an entry.
    static const QList<VectorAttribute*> none;
    const auto found = candidates_.constFind(current_);
    return current_ && found != candidates_.cend() ? *found : none;
}

int AddLayerAttributesService::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(currentList().size());
}

int AddLayerAttributesService::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant AddLayerAttributesService::data(const QModelIndex& index, int role) const
{
    if (!isListRow(index, rowCount())) return {};
    VectorAttribute* candidate = currentList().at(index.row());
    switch (role) {
    case AddRole: return ticked_.contains(candidate);
    case NameRole: return candidate->sourceName();
    case TypeRole: return candidate->typeName();
    default: return {};
    }
}

bool AddLayerAttributesService::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!isListRow(index, rowCount())) return false;
    if (role != AddRole) return false;
    VectorAttribute* candidate = currentList().at(index.row());
    // A candidate is ticked once, however often it is ticked.
    if (value.toBool() && !ticked_.contains(candidate)) ticked_.append(candidate);
    // `removeOne` does nothing for a candidate that is not ticked, so unticking twice is harmless.
    if (!value.toBool()) ticked_.removeOne(candidate);
    emit dataChanged(index, index, {AddRole});
    emit hasSelectedRowsChanged();
    return true;
}

QHash<int, QByteArray> addLayerAttributesServiceRoles()
{
    return {{AddLayerAttributesService::AddRole, "add"},
            {AddLayerAttributesService::NameRole, "name"},
            {AddLayerAttributesService::TypeRole, "type"}};
}

QHash<int, QByteArray> AddLayerAttributesService::roleNames() const { return addLayerAttributesServiceRoles(); }

void AddLayerAttributesService::addSourceLayerAttributes(VectorLayer* layer)
{
    if (!layer) return;
    // The fields are read inside the handed-over call, so `layer` must still exist when that runs.
    // Candidates are appended to what the layer already has, which expects a layer to be
    // registered once.
    runOnThreadOf(this, [this, layer] {
        QList<VectorAttribute*>& list = candidates_[layer];
        for (const VectorField& field : layer->fields())
            list.append(new VectorAttribute(this, QString::fromStdString(field.name), field.type));
    });
}

void AddLayerAttributesService::removeSourceLayerAttributes(VectorLayer* layer)
{
    // Decided first, because the reset has to begin while the rows are still in place.
    const bool shown = layer == current_;
    if (shown) beginResetModel();
    const QList<VectorAttribute*> gone = candidates_.take(layer);
    for (VectorAttribute* candidate : gone) {
        ticked_.removeOne(candidate);
        // Deletion waits for the event loop, so code further up the call that still holds the
        // pointer does not meet a freed object.
        candidate->deleteLater();
    }
    if (shown) {
        current_ = nullptr;
        endResetModel();
    }
    if (!gone.isEmpty()) emit hasSelectedRowsChanged();
}

void AddLayerAttributesService::clear()
{
    beginResetModel();
    for (const QList<VectorAttribute*>& list : std::as_const(candidates_))
        for (VectorAttribute* candidate : list) candidate->deleteLater();
    candidates_.clear();
    ticked_.clear();
    current_ = nullptr;
    endResetModel();
    emit hasSelectedRowsChanged();
}

VectorAttribute* AddLayerAttributesService::attribute(VectorLayer* layer, int index) const
{
    // An unknown layer yields an empty list here, so any index then gives null.
    const QList<VectorAttribute*> list = candidates_.value(layer);
    return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}

void AddLayerAttributesService::resetModel()
{
    beginResetModel();
    const OutputVectorLayer* selected = task_ ? task_->outputLayers()->selected() : nullptr;
    // Without a selected output layer `current_` keeps its value and the same rows are shown
    // again; a null source layer shows none.
    if (selected) current_ = selected->selectedSourceLayer();
    endResetModel();
}

bool AddLayerAttributesService::confirmSelection()
{
    OutputVectorLayer* selected = task_ ? task_->outputLayers()->selected() : nullptr;
    if (!selected) return false;
    // A refusal returns before anything is cleared, so the ticks remain and the dialog is not told
    // to close.
    if (!selected->attributesService()->addAttributes(ticked_)) return false;
    ticked_.clear();
    emit hasSelectedRowsChanged();
    emit closeAddDialog();
    return true;
}

void AddLayerAttributesService::cleanQueues()
{
    ticked_.clear();
    emit hasSelectedRowsChanged();
}

/*
 * Holds the offered source layers in two forms: `layers_` is the flat order of the rows, and
 * `perInput_` groups the same pointers by input for lookup and removal. The two have to change
 * together. At most one layer is highlighted, and confirming passes it, with the input found for
 * it, to the selected output layer. Removing an input also withdraws its layers' candidates from
 * the task's attributes to add.
 */
#include "tasks/layers/add_source_layer_service.h"

#include "sources/inputs/loading/interface_thread.h"
#include "tasks/layers/add_layer_attributes_service.h"
#include "tasks/layers/output_layers_service.h"
#include "tasks/model_roles.h"
#include "tasks/task.h"
#include "tasks/layers/list_rows.h"
#include "tasks/task_of.h"

AddSourceLayerService::AddSourceLayerService(QObject* parent) : AddSourceLayerServiceInterface(parent), task_(owningTask(parent))
{
    // This covers resets alone; the methods that insert or remove rows emit `rowsChanged` on their
    // own.
    connect(this, &QAbstractItemModel::modelReset, this, &AddSourceLayerService::rowsChanged);
}

int AddSourceLayerService::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(layers_.size());
}

int AddSourceLayerService::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

Source* AddSourceLayerService::inputOf(VectorLayer* layer) const
{
    // No reverse map is kept, so the groups are searched in turn. The hash has no dependable
    // order, so the answer is definite only while a layer belongs to one input.
    for (auto entry = perInput_.cbegin(); entry != perInput_.cend(); ++entry) {
        if (entry.value().contains(layer)) return entry.key();
    }
    return nullptr;
}

QVariant AddSourceLayerService::data(const QModelIndex& index, int role) const
{
    if (!isListRow(index, rowCount())) return {};
    VectorLayer* layer = layers_.at(index.row());
    switch (role) {
    case SelectedRole: return layer == highlighted_;
    case SourceNameRole: {
        const Source* input = inputOf(layer);
        return input ? QVariant(input->filename()) : QVariant();
    }
    case LayerNameRole: return QString::fromStdString(layer->name());
    default: return {};
    }
}

bool AddSourceLayerService::setData(const QModelIndex& index, const QVariant&, int role)
{
    if (!isListRow(index, rowCount())) return false;
    if (role != SelectedRole) return false;
    // The written value is not looked at: writing the role highlights the row, and the highlight
    // cannot be cleared this way.
    setHighlighted(layers_.at(index.row()));
    return true;
}

QHash<int, QByteArray> addSourceLayerServiceRoles()
{
    return {{AddSourceLayerService::SelectedRole, "selected"},
            {AddSourceLayerService::SourceNameRole, "sourcename"},
            {AddSourceLayerService::LayerNameRole, "layername"}};
}

QHash<int, QByteArray> AddSourceLayerService::roleNames() const { return addSourceLayerServiceRoles(); }

void AddSourceLayerService::setHighlighted(VectorLayer* layer)
{
    if (layer == highlighted_) return;
    // `indexOf` gives -1 for null or an unlisted layer, and that row's signal is then left out.
    // `highlighted_` changes before either signal because views answer by reading `SelectedRole`
    // back. Moving from row 2 to row 0 signals row 2, then row 0.
    const int previous = static_cast<int>(layers_.indexOf(highlighted_));
    highlighted_ = layer;
    if (previous >= 0) emit dataChanged(index(previous, 0), index(previous, 0), {SelectedRole});
    const int row = static_cast<int>(layers_.indexOf(layer));
    if (row >= 0) emit dataChanged(index(row, 0), index(row, 0), {SelectedRole});
    emit hasSelectedChanged();
}

void AddSourceLayerService::addSourceLayer(Source* source, VectorLayer* layer)
{
    runOnThreadOf(this, [this, source, layer] {
        const int row = rowCount();
        // The new row goes last, so its number is the old count: with three layers listed, row 3
        // is announced.
        beginInsertRows(QModelIndex(), row, row);
        layers_.append(layer);
        perInput_[source].append(layer);
        endInsertRows();
        emit rowsChanged();
    });
}

void AddSourceLayerService::removeSource(Source* source)
{
    runOnThreadOf(this, [this, source] {
        const QList<VectorLayer*> gone = perInput_.take(source);
        // Cleared while the rows are still listed, so that `setHighlighted` can find the old row
        // and signal it.
        if (gone.contains(highlighted_)) setHighlighted(nullptr);
        for (VectorLayer* layer : gone) {
            // Looked up afresh for each layer, since every removal shifts the rows below. If an
            // input holds rows 0 and 2, its second layer sits at row 1 once the first is gone.
            const int row = static_cast<int>(layers_.indexOf(layer));
            if (row < 0) continue;
            beginRemoveRows(QModelIndex(), row, row);
            layers_.removeAt(row);
            endRemoveRows();
            // The layer record goes with its input: its candidates go now.
            if (task_) task_->addLayerAttributes()->removeSourceLayerAttributes(layer);
        }
        if (!gone.isEmpty()) emit rowsChanged();
    });
}

void AddSourceLayerService::clear()
{
    beginResetModel();
    layers_.clear();
    perInput_.clear();
    // Set directly, as the reset makes views read all rows again; only the `hasSelected` property
    // still needs its signal.
    highlighted_ = nullptr;
    endResetModel();
    emit hasSelectedChanged();
}

void AddSourceLayerService::resetModel()
{
    // Changes no data: the empty reset makes views read the rows again and, through the
    // constructor's connection, announces `rows`.
    beginResetModel();
    endResetModel();
}

void AddSourceLayerService::confirmSelection()
{
    OutputVectorLayer* selected = task_ ? task_->outputLayers()->selected() : nullptr;
    // With no output layer selected or no row highlighted nothing happens, and the dialog is not
    // asked to close.
    if (!selected || !highlighted_) return;
    selected->addSource(highlighted_, inputOf(highlighted_), false);
    emit closeAddLayerDialog();
    setHighlighted(nullptr);
}

void AddSourceLayerService::prepOutLayersFromInput()
{
    if (!task_) return;
    // The inputs are gathered from the rows because the hash cannot give their order. Rows from
    // inputs A, B, A give A, B, and all layers of A are then passed on before those of B.
    QList<Source*> inputs;
    for (VectorLayer* layer : std::as_const(layers_)) {
        Source* input = inputOf(layer);
        if (input && !inputs.contains(input)) inputs.append(input);
    }
    OutputLayersService* outputLayers = task_->outputLayers();
    for (Source* input : std::as_const(inputs)) {
        for (VectorLayer* layer : perInput_.value(input)) outputLayers->addLayerFromInput(input, layer);
    }
}

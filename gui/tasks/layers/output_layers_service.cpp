/*
 * Shows a task's output layers as a one-column table and keeps it in step with the output layers
 * of the tiling job. Rows come from createLayer, which can add a job layer as well, or from
 * loadOutputLayer, which wraps one the job already holds; both end in appendLayer, which also
 * turns the layer's signals into row updates. Removal runs the other way: deselect, free the
 * links, drop the job's layer, then the row. layers_, names_ and selected_ have to change
 * together; job layers are matched by pointer, while names_ serves lookups by name.
 */
#include "tasks/layers/output_layers_service.h"

#include "job/tiling_job.h"
#include "tasks/output/tiler_vector_service.h"
#include "tasks/model_roles.h"
#include "tasks/task.h"
#include "tasks/layers/list_rows.h"
#include "tasks/task_of.h"
#include "tasks/tiler_service.h"

OutputLayersService::OutputLayersService(QObject* parent) : OutputLayersServiceInterface(parent), task_(owningTask(parent))
{
    // A task file brings a new job: the old one's records are gone.
    if (task_ && task_->tiler()) {
        connect(task_->tiler(), &TilerService::tilerChanged, this, &OutputLayersService::forgetLayers);
    }
}

// Asked afresh on each use, since the job can be replaced; null without a task or vector service,
// so callers test it first.
TilingJob* OutputLayersService::job() const
{
    return task_ && task_->tilerVectorService() ? task_->tilerVectorService()->job() : nullptr;
}

// ---- table ------------------------------------------------------------------------

int OutputLayersService::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(layers_.size());
}

int OutputLayersService::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant OutputLayersService::data(const QModelIndex& index, int role) const
{
    if (!isListRow(index, rowCount())) return {};
    const OutputVectorLayer* layer = layers_.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return layer->name();
    case DetailsRole: return layer->inputNames();
    case DescriptionRole: return layer->summary();
    case SelectedRole: return layer == selected_;
    default: return {};
    }
}

bool OutputLayersService::setData(const QModelIndex& index, const QVariant&, int role)
{
    // The value is ignored: a write in SelectedRole selects the row even when it passes false.
    if (!isListRow(index, rowCount())) return false;
    if (role != SelectedRole) return false;
    setSelected(layers_.at(index.row()));
    return true;
}

QHash<int, QByteArray> outputLayersServiceRoles()
{
    return {{Qt::DisplayRole, "display"},
            {OutputLayersService::DetailsRole, "details"},
            {OutputLayersService::DescriptionRole, "description"},
            {OutputLayersService::SelectedRole, "selected"}};
}

QHash<int, QByteArray> OutputLayersService::roleNames() const { return outputLayersServiceRoles(); }

void OutputLayersService::emitRowChanged(OutputVectorLayer* layer, const QList<int>& roles)
{
    const int row = static_cast<int>(layers_.indexOf(layer));
    if (row >= 0) emit dataChanged(index(row, 0), index(row, 0), roles);
}

// ---- adding -----------------------------------------------------------------------

OutputVectorLayer* OutputLayersService::layerFor(const VectorLayer* outputLayer) const
{
    // Compares job pointers and not names, so a renamed layer is still found.
    for (OutputVectorLayer* layer : layers_) {
        if (layer->outputLayer() == outputLayer) return layer;
    }
    return nullptr;
}

void OutputLayersService::appendLayer(OutputVectorLayer* layer)
{
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    names_.insert(layer->name(), layer);
    layers_.append(layer);
    endInsertRows();
    // The signal arrives when the layer already has its new name, so the old key is unknown and
    // the entry is sought by value. Erasing invalidates the iterator, hence the break before the
    // new key goes in.
    connect(layer, &OutputVectorLayer::nameChanged, this, [this, layer] {
        for (auto entry = names_.begin(); entry != names_.end(); ++entry) {
            if (entry.value() != layer) continue;
            names_.erase(entry);
            break;
        }
        names_.insert(layer->name(), layer);
        emitRowChanged(layer, {Qt::DisplayRole});
    });
    const auto refreshTexts = [this, layer] { emitRowChanged(layer, {DetailsRole, DescriptionRole}); };
    connect(layer, &OutputVectorLayer::sourceLayerAdded, this, refreshTexts);
    connect(layer, &OutputVectorLayer::sourceLayerRemoved, this, refreshTexts);
    connect(layer->attributesService(), &LayerAttributesService::rowsChanged, this,
            [this, layer] { emitRowChanged(layer, {DescriptionRole}); });
}

void OutputLayersService::createLayer(VectorLayer* layer, bool createInModel)
{
    // A known name ends the call without a new row or a change of selection; addLayerFromInput
    // relies on this to reach the existing layer.
    if (layer && names_.contains(QString::fromStdString(layer->name()))) return;
    OutputVectorLayer* created = nullptr;
    if (layer) {
        created = new OutputVectorLayer(this, layer, createInModel);
    } else {
        // Takes the lowest free number: with NewLayer0 and NewLayer2 present, the new name is
        // NewLayer1.
        int number = 0;
        while (names_.contains(QStringLiteral("NewLayer%1").arg(number))) ++number;
        created = new OutputVectorLayer(this, QStringLiteral("NewLayer%1").arg(number));
    }
    appendLayer(created);
    if (!layer || rowCount() == 1) setSelected(created);
}

void OutputLayersService::addLayerFromInput(Source* input, VectorLayer* sourceLayer)
{
    if (!sourceLayer) return;
    createLayer(sourceLayer, true);
    // Finds the layer just made or an older one of that name, so source layers of equal name feed
    // one output layer.
    OutputVectorLayer* layer = names_.value(QString::fromStdString(sourceLayer->name()));
    if (!layer) return;
    layer->addSource(sourceLayer, input, true);
    emitRowChanged(layer, {Qt::DisplayRole, DetailsRole, DescriptionRole});
}

void OutputLayersService::loadOutputLayer(VectorLayer* outputLayer)
{
    if (!outputLayer) return;
    OutputVectorLayer* layer = layerFor(outputLayer);
    if (!layer) {
        // Never a second entry for one job layer; names are the job's own.
        layer = new OutputVectorLayer(this, outputLayer, false);
        appendLayer(layer);
        if (rowCount() == 1) setSelected(layer);
    }
    // Runs for a layer already held too, which is how links added to the job since the last call
    // become rows.
    layer->loadFromJob(outputLayer);
    emitRowChanged(layer, {Qt::DisplayRole, DetailsRole, DescriptionRole});
}

void OutputLayersService::loadJobLayers()
{
    TilingJob* tiling = job();
    if (!tiling) return;
    for (int i = 0; i < tiling->outputLayerCount(); ++i) loadOutputLayer(tiling->outputLayer(i));
}

// ---- removing ---------------------------------------------------------------------

void OutputLayersService::removeOne(OutputVectorLayer* removed)
{
    const int row = static_cast<int>(layers_.indexOf(removed));
    if (row < 0) return;
    // Deselecting comes first, while the layer still has its row and links, because setSelected
    // calls into the layer it leaves.
    if (removed == selected_) setSelected(nullptr);
    beginRemoveRows(QModelIndex(), row, row);
    removed->releaseLinks();
    TilingJob* tiling = job();
    for (int i = 0; tiling && i < tiling->outputLayerCount(); ++i) {
        if (tiling->outputLayer(i) != removed->outputLayer()) continue;
        task_->tilerVectorService()->removeOutputLayer(i);
        break;
    }
    layers_.removeAt(row);
    // After a rename to a name in use, the key may belong to another layer, whose entry has to
    // stay.
    if (names_.value(removed->name()) == removed) names_.remove(removed->name());
    removed->disconnect(this);
    removed->deleteLater();
    endRemoveRows();
}

void OutputLayersService::removeSelected()
{
    if (!selected_) return;
    // Read before removeOne clears the selection. Of three rows, removing row 0 selects the new
    // row 0, and removing row 2 selects min(2, 1) = 1.
    const int row = static_cast<int>(layers_.indexOf(selected_));
    removeOne(selected_);
    if (!layers_.isEmpty()) selectRow(std::min(row, rowCount() - 1));
}

void OutputLayersService::removeSourceLayer(VectorLayer* sourceLayer)
{
    // Walks a copy because removeOne shortens layers_; the contains test skips a layer that has
    // gone from the list meanwhile.
    const QList<OutputVectorLayer*> visiting = layers_;
    for (OutputVectorLayer* layer : visiting) {
        if (!layers_.contains(layer)) continue;
        const int before = layer->numSources();
        layer->removeSource(sourceLayer);
        // A layer goes only if this call took its last source; one that was empty before stays.
        if (before > 0 && layer->numSources() == 0) removeOne(layer);
    }
}

void OutputLayersService::forgetLayers()
{
    // Clears selected_ directly, as setSelected would call into layers that are being dropped.
    // Both signals follow the reset, so listeners find the list already empty.
    beginResetModel();
    for (OutputVectorLayer* layer : std::as_const(layers_)) {
        layer->disconnect(this);
        layer->deleteLater();
    }
    layers_.clear();
    names_.clear();
    selected_ = nullptr;
    focus_ = OutputLayer;
    endResetModel();
    emit selectedChanged(nullptr);
    emit focusChanged(OutputLayer);
}

void OutputLayersService::clearAndReset()
{
    // The job's output layers (and the links they own) go with the list.
    if (TilingJob* tiling = job()) {
        while (tiling->outputLayerCount() > 0) task_->tilerVectorService()->removeOutputLayer(tiling->outputLayerCount() - 1);
    }
    forgetLayers();
}

// ---- selection and focus ------------------------------------------------------------

void OutputLayersService::setSelected(OutputVectorLayer* selected)
{
    // Comes before the equality test, so picking the selected layer again still brings the focus
    // back to the layers list.
    if (selected && focus_ != OutputLayer) setFocus(OutputLayer);
    if (selected == selected_) return;
    OutputVectorLayer* previous = selected_;
    if (previous) {
        // With fewer than two sources just the attribute is deselected, so a sole source is still
        // current when the layer is selected again. With two or more the source itself is
        // deselected, which also leaves the attribute list without a layer to show.
        if (previous->numSources() < 2)
            previous->attributesService()->setSelected(nullptr);
        else
            previous->setSelected(nullptr);
    }
    selected_ = selected;
    if (selected) emitRowChanged(selected, {SelectedRole});
    if (previous) emitRowChanged(previous, {SelectedRole});
    emit selectedChanged(selected);
}

void OutputLayersService::selectRow(int row)
{
    if (row >= 0 && row < rowCount()) setSelected(layers_.at(row));
}

void OutputLayersService::setFocus(OutputLayersService::FocusOn focus)
{
    if (focus == focus_) return;
    focus_ = focus;
    emit focusChanged(focus);
}

void OutputLayersService::selectPrevious()
{
    // At the first row, or with nothing selected, the result is -1 and the selection stays; it
    // does not wrap round.
    if (const int row = neighbourRow(layers_, selected_, -1); row >= 0) selectRow(row);
}

void OutputLayersService::selectNext()
{
    if (const int row = neighbourRow(layers_, selected_, 1); row >= 0) selectRow(row);
}

bool OutputLayersService::isEmpty() const
{
    // Empty refers to attributes: a list whose layers carry none counts as empty however many rows
    // it has.
    for (const OutputVectorLayer* layer : layers_) {
        if (layer->numAttributes() > 0) return false;
    }
    return true;
}

int OutputLayersService::totalAttributesCount() const
{
    int total = 0;
    for (const OutputVectorLayer* layer : layers_) total += layer->numAttributes();
    return total;
}

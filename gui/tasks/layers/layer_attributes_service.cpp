/*
 * Shows the attributes taken from one source layer as rows and edits the link layer's fields along
 * with them. `attributes_` keeps a list per source layer, `source_` picks the list on view and
 * `link_` is the layer being edited. A row's number doubles as the field's slot in the link, and
 * renaming and removing rest on that. Fields become rows through `appendLinkFields`, whether they
 * were picked as candidates, copied in bulk or found in an existing link.
 */
#include "tasks/layers/layer_attributes_service.h"

#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "tasks/layers/output_layers_service.h"
#include "tasks/task.h"
#include "tasks/layers/list_rows.h"
#include "tasks/task_of.h"

LayerAttributesService::LayerAttributesService(QObject* parent)
    : QAbstractTableModel(parent), errors_(ServiceManager::instance()->get<ErrorService>())
{
}

OutputLayersService* LayerAttributesService::outputLayers() const
{
    Task* task = owningTask(this);
    // Null when no task owns this model, so callers have to test the result.
    return task ? task->outputLayers() : nullptr;
}

const QList<VectorAttribute*>& LayerAttributesService::currentList() const
{
    static const QList<VectorAttribute*> none;
    const auto found = attributes_.constFind(source_);
    return source_ && found != attributes_.cend() ? *found : none;
}

int LayerAttributesService::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(currentList().size());
}

int LayerAttributesService::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

bool LayerAttributesService::validRow(const QModelIndex& index) const
{
    return isListRow(index, rowCount());
}

QVariant LayerAttributesService::data(const QModelIndex& index, int role) const
{
    if (!validRow(index)) return {};
    const VectorAttribute* attribute = currentList().at(index.row());
    switch (role) {
    case SelectedRole: return attribute == selected_;
    case NameRole: return attribute->name();
    case TypeRole: return attribute->typeName();
    case SourceNameRole: return attribute->sourceName();
    default: return {};
    }
}

bool LayerAttributesService::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!validRow(index)) return false;
    if (role == SelectedRole) {
        // The written value plays no part: writing this role selects the row. `setSelected` sends
        // the row signals itself, hence the early return.
        selectRow(index.row());
        return true;
    }
    if (role != NameRole) return false;
    rename(index.row(), value.toString());
    emit dataChanged(index, index, {NameRole});
    return true;
}

QHash<int, QByteArray> LayerAttributesService::roleNames() const
{
    return {{SelectedRole, "selected"}, {NameRole, "a_name"}, {TypeRole, "a_type"}, {SourceNameRole, "a_sname"}};
}

// An empty name gives the attribute its source field's name again.
void LayerAttributesService::rename(int row, const QString& text)
{
    VectorAttribute* attribute = currentList().at(row);
    const QString name = text.isEmpty() ? attribute->sourceName() : text;
    // The row is passed as the field's slot, which holds only while rows and fields are added and
    // removed in step.
    if (link_) link_->setFieldName(row, name.toStdString());
    attribute->setName(name);
}

void LayerAttributesService::setLayer(VectorLayer* sourceLayer, VectorLayer* link)
{
    beginResetModel();
    if (!sourceLayer) {
        // Only the view is emptied: the stored lists stay, and a later call with the source layer
        // shows its list again.
        source_ = nullptr;
        link_ = nullptr;
    } else if (sourceLayer != source_) {
        source_ = sourceLayer;
        link_ = link;
    }
    endResetModel();
    // Cleared after the reset, so the old attribute is looked up in the list now on view, and no
    // row signal goes out for a row no longer shown.
    setSelected(nullptr);
    emit rowsChanged();
}

// Makes a row for each of the link's fields from `first` to the last. With two rows listed, five
// fields in the link and `first` at 2, rows 2 to 4 are announced.
void LayerAttributesService::appendLinkFields(VectorLayer* sourceLayer, VectorLayer* link, int first)
{
    const int count = link ? link->fieldCount() : 0;
    // Besides saving work this keeps an empty range away from `beginInsertRows`, which requires
    // the last row not to lie before the first.
    if (first >= count) return;
    QList<VectorAttribute*>& list = attributes_[sourceLayer];
    // Lists of other source layers grow without insert signals, as their rows are not on view.
    const bool shown = sourceLayer == source_;
    if (shown) beginInsertRows(QModelIndex(), static_cast<int>(list.size()), static_cast<int>(list.size()) + count - first - 1);
    for (int slot = first; slot < count; ++slot) {
        const VectorField& field = link->field(slot);
        // A field whose source index is negative or past the source layer's fields shows its own
        // name as its source name.
        const bool known = sourceLayer && field.sourceIndex >= 0 && field.sourceIndex < sourceLayer->fieldCount();
        const QString sourceName =
            QString::fromStdString(known ? sourceLayer->field(field.sourceIndex).name : field.name);
        auto* attribute = new VectorAttribute(this, sourceName, field.type);
        attribute->setName(QString::fromStdString(field.name));
        list.append(attribute);
    }
    if (shown) endInsertRows();
    emit rowsChanged();
}

bool LayerAttributesService::addAttributes(const QList<VectorAttribute*>& candidates)
{
    if (!source_ || !link_) return false;
    for (const VectorAttribute* candidate : candidates) {
        // The source field is found by the candidate's source name, while the new field takes the
        // candidate's current name.
        const int sourceIndex = source_->findField(candidate->sourceName().toStdString());
        if (sourceIndex < 0) return false;  // not a field of this source layer
        const int slot = link_->addField(candidate->name().toStdString(), candidate->type());
        if (slot < 0) return false;
        // The source has to be set before the row is made, because `appendLinkFields` reads the
        // source index to find the row's source name.
        link_->setFieldSource(slot, sourceIndex, source_->field(sourceIndex).type);
        appendLinkFields(source_, link_, slot);
    }
    // The last attribute added becomes the selected one. The test also keeps `last()` from running
    // on an empty list when there was nothing to add.
    if (!candidates.isEmpty()) setSelected(currentList().last());
    return true;
}

void LayerAttributesService::addAllAttributes(VectorLayer* link, VectorLayer* sourceLayer)
{
    if (!owningTask(this) || !link || !sourceLayer) return;
    // Fields already in the link have their rows, so new rows start at this count: with 2 fields
    // before and 6 after, slots 2 to 5 get rows.
    const int before = link->fieldCount();
    ErrorInfo local;
    // Without an error service the core still gets a record to write into, which is dropped on
    // return.
    ErrorInfo* error = errors_ ? errors_->coreError(false) : &local;
    const int result = link->copyFieldsFrom(*sourceLayer, error);
    // Whatever the job took gets its rows, so rows and fields stay one to one.
    appendLinkFields(sourceLayer, link, before);
    if (result != 0 && errors_) errors_->showCoreError(QString(), ErrorService::ContextNone);
}

void LayerAttributesService::loadFromLink(VectorLayer* link)
{
    if (!owningTask(this) || !link) return;
    VectorLayer* sourceLayer = link->sourceLayer();
    // Starting at the number of attributes already held keeps a repeated load from doubling them:
    // three held and three fields in the link leave nothing to append.
    appendLinkFields(sourceLayer, link, static_cast<int>(attributes_.value(sourceLayer).size()));
    setLayer(sourceLayer, link);
}

void LayerAttributesService::removeSourceAttributes(VectorLayer* sourceLayer)
{
    const QList<VectorAttribute*> list = attributes_.take(sourceLayer);
    if (list.contains(selected_)) selected_ = nullptr;
    for (VectorAttribute* attribute : list) attribute->deleteLater();
}

void LayerAttributesService::setSelected(VectorAttribute* attribute)
{
    // Comes before the test for an unchanged selection, so selecting the same attribute again
    // still brings the focus back. Clearing the selection leaves the focus alone.
    if (attribute) {
        if (OutputLayersService* layers = outputLayers()) layers->setFocus(OutputLayersService::Attribute);
    }
    if (attribute == selected_) return;
    // Rows are looked up in the list on view; null or an attribute of another source layer gives
    // -1 and no row signal.
    const int previousRow = static_cast<int>(currentList().indexOf(selected_));
    selected_ = attribute;
    const int row = static_cast<int>(currentList().indexOf(attribute));
    if (row >= 0) emit dataChanged(index(row, 0), index(row, 0), {SelectedRole});
    if (previousRow >= 0) emit dataChanged(index(previousRow, 0), index(previousRow, 0), {SelectedRole});
    emit hasSelectedChanged();
    emit selectedChanged();
}

void LayerAttributesService::selectRow(int row)
{
    const QList<VectorAttribute*>& list = currentList();
    // A row out of range clears the selection, which `removeSelected` uses when it passes -1 for
    // an emptied list.
    setSelected(row >= 0 && row < list.size() ? list.at(row) : nullptr);
}

int LayerAttributesService::totalCount() const
{
    int total = 0;
    // Counts the lists of all source layers, not just the one on view.
    for (const QList<VectorAttribute*>& list : attributes_) total += static_cast<int>(list.size());
    return total;
}

void LayerAttributesService::resetModel()
{
    beginResetModel();
    endResetModel();
}

void LayerAttributesService::removeSelected()
{
    if (!selected_ || totalCount() == 0) return;
    const int row = static_cast<int>(currentList().indexOf(selected_));
    if (row < 0) return;
    beginRemoveRows(QModelIndex(), row, row);
    // Field and attribute go at the same index, so slots and rows still agree afterwards: removing
    // row 1 of four moves rows 2 and 3 to 1 and 2 on both sides.
    if (link_) link_->removeField(row);
    VectorAttribute* removed = attributes_[source_].takeAt(row);
    // Cleared before `endRemoveRows`, so nothing that reacts to the removal finds the removed
    // attribute still selected.
    selected_ = nullptr;
    removed->deleteLater();
    endRemoveRows();
    emit rowsChanged();
    const int left = rowCount();
    // The selection stays at the same position or falls back to the new last row: removing row 2
    // of three leaves two, and row 1 is selected.
    selectRow(row < left ? row : left - 1);
    // For an emptied list `selectRow(-1)` asks for null, which the selection already is, so
    // `setSelected` returns without a signal and both are sent here.
    if (left == 0) {
        emit hasSelectedChanged();
        emit selectedChanged();
    }
}

void LayerAttributesService::removeAllAttributes()
{
    if (!source_ || !link_) return;
    const int count = rowCount();
    // An empty list must not announce a removal, as the range would run from 0 to -1. The link's
    // fields are cleared in either case.
    if (count > 0) beginRemoveRows(QModelIndex(), 0, count - 1);
    setSelected(nullptr);
    for (VectorAttribute* attribute : attributes_.value(source_)) attribute->deleteLater();
    link_->clearFields();
    attributes_[source_].clear();
    if (count > 0) endRemoveRows();
    emit rowsChanged();
}

void LayerAttributesService::selectPrevious()
{
    // A negative row means there is no neighbour to go to. It is not passed on, because
    // `selectRow` would clear the selection.
    if (const int row = neighbourRow(currentList(), selected_, -1); row >= 0) selectRow(row);
}

void LayerAttributesService::selectNext()
{
    if (const int row = neighbourRow(currentList(), selected_, 1); row >= 0) selectRow(row);
}

/*
 * Models one output layer as a table of the source layers that feed it, each tied to the job by a
 * link that carries its zoom range and fields. Rows arrive through addSource, which has the job
 * make a link, or loadFromJob, which takes up links already there; both use appendRow inside an
 * insert announcement. The selected row drives the rest: setSelected loads its zooms into
 * selectedMin_ and selectedMax_ and points the attribute model at its link, and the zoom setters
 * write back to that link. sourceLayers_, links_, inputOf_ and rowsPerInput_ describe the same
 * rows and must change together.
 */
#include "tasks/layers/output_vector_layer.h"

#include <algorithm>
#include <cmath>

#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "job/vector/vector_input.h"
#include "sources/inputs/list/source_service.h"
#include "tasks/layers/output_layers_service.h"
#include "tasks/output/tiler_vector_service.h"
#include "tasks/task.h"
#include "tasks/layers/list_rows.h"
#include "tasks/task_of.h"
#include "tasks/tiler_service.h"

namespace {

// GDAL's vector tile writer stops at this zoom, whatever the store.
constexpr int kMaxVectorZoom = 22;

}  // namespace

OutputVectorLayer::OutputVectorLayer(QObject* parent) : QAbstractTableModel(parent) {}

OutputVectorLayer::OutputVectorLayer(QObject* parent, const QString& name) : OutputVectorLayer(parent)
{
    // The name has to be set before finishConstruction, which passes it to the job; false, because
    // there is no job layer to write to yet.
    setName(name, false);
    finishConstruction(true);
}

OutputVectorLayer::OutputVectorLayer(QObject* parent, VectorLayer* from, bool createInModel) : OutputVectorLayer(parent)
{
    if (from) {
        setName(QString::fromStdString(from->name()), false);
        setDescription(QString::fromStdString(from->description()), false);
    }
    finishConstruction(createInModel);
}

void OutputVectorLayer::finishConstruction(bool createInModel)
{
    task_ = owningTask(parent());
    errors_ = ServiceManager::instance()->get<ErrorService>();
    outputLayers_ = qobject_cast<OutputLayersService*>(parent());
    // A parent other than the list itself means the list is fetched from the task; without a task
    // it stays null, which setFocus allows for.
    if (!outputLayers_ && task_) outputLayers_ = task_->outputLayers();
    tilerVector_ = task_ ? task_->tilerVectorService() : nullptr;
    if (createInModel && tilerVector_) outputLayer_ = tilerVector_->addOutputLayer(name_);
    attributes_ = new LayerAttributesService(this);
    setPrecisionOffset(tilerVector_ ? tilerVector_->tileSize() : 4096);
    if (tilerVector_) {
        connect(tilerVector_, &TilerVectorService::tileSizeChanged, this, [this](int tileSize) {
            setPrecisionOffset(tileSize);
            emit selectedPrecisionZoomChanged();
        });
    }
    connect(this, &OutputVectorLayer::selectedMaxZoomChanged, this, &OutputVectorLayer::selectedPrecisionZoomChanged);
    // The names are rebuilt on the model's own row signals, so rowsPerInput_ must be up to date
    // before endInsertRows or endRemoveRows is called.
    connect(this, &QAbstractItemModel::rowsRemoved, this, &OutputVectorLayer::rebuildInputNames);
    connect(this, &QAbstractItemModel::rowsInserted, this, &OutputVectorLayer::rebuildInputNames);
    rebuildInputNames();
}

void OutputVectorLayer::setPrecisionOffset(int tileSize)
{
    // Counts the doublings from 256 to the tile size: 4096 gives 4 and 512 gives 1. The cast drops
    // the fraction, so 1000 gives 1; zero and negative sizes give 0 and are kept away from log2.
    precisionOffset_ = tileSize > 0 ? static_cast<int>(std::log2(tileSize / 256.0)) : 0;
}

// ---- table ------------------------------------------------------------------------

int OutputVectorLayer::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : numSources(); }

int OutputVectorLayer::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

bool OutputVectorLayer::validRow(const QModelIndex& index) const
{
    return isListRow(index, rowCount());
}

QVariant OutputVectorLayer::data(const QModelIndex& index, int role) const
{
    if (!validRow(index)) return {};
    VectorLayer* sourceLayer = sourceLayers_.at(index.row());
    ZoomRange range;
    // The zooms are read from the row's own link and not from selectedMin_ and selectedMax_, so
    // unselected rows show theirs too. Without a link, or when the range cannot be had, the cell
    // is empty.
    const VectorLayer* link = links_.value(sourceLayer);
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(sourceLayer->name());
    case SelectedLayerRole: return sourceLayer == selected_;
    case FromRole: return link && link->effectiveZoomRange(&range) == 0 ? QVariant(range.min.value) : QVariant();
    case ToRole: return link && link->effectiveZoomRange(&range) == 0 ? QVariant(range.max.value) : QVariant();
    default: return {};
    }
}

bool OutputVectorLayer::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!validRow(index)) return false;
    switch (role) {
    case SelectedLayerRole: setSelected(sourceLayers_.at(index.row())); return true;
    case FromRole:
        if (!selected_) return false;
        setMinZoom(value.toInt());
        return true;
    case ToRole:
        if (!selected_) return false;
        setMaxZoom(value.toInt());
        return true;
    default: return false;
    }
}

QHash<int, QByteArray> OutputVectorLayer::roleNames() const
{
    return {{Qt::DisplayRole, "display"}, {SelectedLayerRole, "selectedlayer"}, {FromRole, "from"},
            {ToRole, "to"}, {QueryRole, "query"}};
}

void OutputVectorLayer::emitRowChanged(VectorLayer* sourceLayer, int role)
{
    const int row = static_cast<int>(sourceLayers_.indexOf(sourceLayer));
    if (row >= 0) emit dataChanged(index(row, 0), index(row, 0), {role});
}

// ---- texts ------------------------------------------------------------------------

QString OutputVectorLayer::firstSourceLayer() const
{
    return sourceLayers_.isEmpty() ? QString() : QString::fromStdString(sourceLayers_.first()->name());
}

QString OutputVectorLayer::selectedName() const
{
    return selected_ ? QString::fromStdString(selected_->name()) : QString();
}

void OutputVectorLayer::rebuildInputNames()
{
    QStringList names;
    // Shows two file names at most. A third input only marks the second name and ends the loop:
    // inputs a, b, c and d give "a" and "b ..." on two lines.
    for (const InputRows& entry : std::as_const(rowsPerInput_)) {
        if (!entry.input) continue;
        if (names.size() == 2) {
            names[1] += QStringLiteral(" ...");
            break;
        }
        names.append(entry.input->filename());
    }
    inputNames_ = names.isEmpty() ? QStringLiteral("No sources") : names.join(QStringLiteral("\r\n"));
}

QString OutputVectorLayer::summary() const
{
    const int attributes = numAttributes();
    const int sources = numSources();
    return QStringLiteral("%1 attribute%2, %3 source%4")
        .arg(attributes)
        .arg(attributes == 1 ? QString() : QStringLiteral("s"))
        .arg(sources)
        .arg(sources == 1 ? QString() : QStringLiteral("s"));
}

void OutputVectorLayer::setName(const QString& name, bool writeToModel)
{
    if (name == name_) return;
    // Stored before the signal, because the list's slot reads name() to file the layer under its
    // new key.
    name_ = name;
    if (writeToModel && outputLayer_) outputLayer_->setName(name.toStdString());
    emit nameChanged();
}

void OutputVectorLayer::setDescription(const QString& description, bool writeToModel)
{
    if (description == description_) return;
    description_ = description;
    if (writeToModel && outputLayer_) outputLayer_->setDescription(description.toStdString());
    emit descriptionChanged();
}

void OutputVectorLayer::setBuffer(int buffer)
{
    if (buffer == buffer_) return;
    buffer_ = buffer;
    emit bufferChanged();
}

// ---- rows -------------------------------------------------------------------------

void OutputVectorLayer::countInput(Source* input, int step)
{
    // Each input has one entry with its number of rows, so an input that feeds three rows is named
    // once and goes when the third row does. The return right after the erase matters, as the
    // iterator is no longer valid.
    for (auto entry = rowsPerInput_.begin(); entry != rowsPerInput_.end(); ++entry) {
        if (entry->input != input) continue;
        entry->rows += step;
        if (entry->rows <= 0) rowsPerInput_.erase(entry);
        return;
    }
    if (step > 0) rowsPerInput_.append({input, step});
}

// Call it between beginInsertRows and endInsertRows. The position in sourceLayers_ is the row
// number; the two hashes are keyed by source layer, which is why one source layer can have just
// one row here.
void OutputVectorLayer::appendRow(VectorLayer* sourceLayer, VectorLayer* link, Source* input)
{
    countInput(input, 1);
    inputOf_.insert(sourceLayer, input);
    links_.insert(sourceLayer, link);
    sourceLayers_.append(sourceLayer);
}

void OutputVectorLayer::addSource(VectorLayer* sourceLayer, Source* input, bool withAttributes)
{
    if (!sourceLayer || sourceLayers_.contains(sourceLayer) || !tilerVector_) return;
    // The link is made before the insert is announced, so a refusal by the job leaves the table as
    // it was.
    VectorLayer* link = tilerVector_->addTarget(outputLayer_, sourceLayer);
    if (!link) return;
    const int row = numSources();
    beginInsertRows(QModelIndex(), row, row);
    appendRow(sourceLayer, link, input);
    endInsertRows();
    // Selecting first makes the new link the one the attribute model shows, so the attributes
    // added next appear in the current list.
    setSelected(sourceLayer);
    if (withAttributes)
        attributes_->addAllAttributes(link, sourceLayer);
    else
        emit attributes_->rowsChanged();
    emit numSourcesChanged();
    emit sourceLayerAdded();
    emit firstSourceLayerChanged();
}

namespace {

// The task's input that holds the source layer, or null.
Source* inputHolding(Task* task, const VectorLayer* sourceLayer)
{
    // Goes from the layer to its vector input and on to the job's input record, then looks for the
    // task's source with that same record. A gap anywhere on the way gives null.
    const VectorInput* vector = sourceLayer ? sourceLayer->owner() : nullptr;
    const Input* record = vector ? vector->input() : nullptr;
    if (!record || !task || !task->sources()) return nullptr;
    for (Source* source : task->sources()->sources()) {
        if (source->input() == record) return source;
    }
    return nullptr;
}

}  // namespace

void OutputVectorLayer::loadFromJob(VectorLayer* outputLayer)
{
    outputLayer_ = outputLayer;
    if (!task_ || !outputLayer) return;
    QList<std::pair<VectorLayer*, Source*>> found;
    // Collects first, because the insert must be announced with its final size. Source layers that
    // already have a row are passed over, so a repeated call adds just the new ones; so are links
    // whose source layer belongs to none of the task's inputs.
    for (VectorLayer* link : outputLayer->children()) {
        VectorLayer* sourceLayer = link ? link->sourceLayer() : nullptr;
        if (!sourceLayer || sourceLayers_.contains(sourceLayer)) continue;
        if (Source* input = inputHolding(task_, sourceLayer)) found.append({link, input});
    }
    if (found.isEmpty()) return;
    const int first = numSources();
    // The last row is inclusive: with two rows held and three links found, rows 2 to 4 are
    // announced.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(found.size()) - 1);
    for (const auto& [link, input] : std::as_const(found)) appendRow(link->sourceLayer(), link, input);
    endInsertRows();
    for (const auto& entry : std::as_const(found)) attributes_->loadFromLink(entry.first);
    setSelected(sourceLayers_.last());
    emit numSourcesChanged();
    emit sourceLayerAdded();
    emit firstSourceLayerChanged();
}

void OutputVectorLayer::removeSource(VectorLayer* sourceLayer)
{
    if (!sourceLayers_.contains(sourceLayer)) return;
    // removeSelected works on the selection, so the layer is selected first; that also moves the
    // focus to the source layers.
    setSelected(sourceLayer);
    removeSelected();
}

void OutputVectorLayer::removeSelected()
{
    if (!selected_) return;
    VectorLayer* removed = selected_;
    const int row = static_cast<int>(sourceLayers_.indexOf(removed));
    // If the job refuses, the row, the selection and the attributes all stay.
    if (VectorLayer::detachTarget(outputLayer_, links_.value(removed), 0) != 0) return;  // frees the link
    setSelected(nullptr);
    beginRemoveRows(QModelIndex(), row, row);
    countInput(inputOf_.take(removed), -1);
    links_.remove(removed);
    sourceLayers_.removeAt(row);
    endRemoveRows();
    attributes_->removeSourceAttributes(removed);
    emit numSourcesChanged();
    emit sourceLayerRemoved(removed);
    emit firstSourceLayerChanged();
    // With no source left there is nothing to select, so the attribute count is announced here and
    // the focus goes back to the output layers.
    if (sourceLayers_.isEmpty()) {
        emit attributes_->rowsChanged();
        setFocus(OutputLayersService::OutputLayer);
        return;
    }
    // The row that moved up is selected, or the new last one: removing row 2 of three gives min(2,
    // 1) = 1.
    selectRow(std::min(row, numSources() - 1));
}

void OutputVectorLayer::releaseLinks()
{
    while (outputLayer_ && !outputLayer_->children().empty())
        VectorLayer::detachTarget(outputLayer_, outputLayer_->children().back(), 1);  // frees the link
    // The pointers are dead once their links are freed. The rows themselves stay, without zooms,
    // so this suits a layer about to be discarded, as in removeOne.
    links_.clear();
}

// ---- selection and zooms -------------------------------------------------------------

void OutputVectorLayer::setFocus(int focus) const
{
    if (outputLayers_) outputLayers_->setFocus(static_cast<OutputLayersService::FocusOn>(focus));
}

void OutputVectorLayer::selectRow(int row)
{
    if (row >= 0 && row < numSources()) setSelected(sourceLayers_.at(row));
}

void OutputVectorLayer::setSelected(VectorLayer* selected)
{
    // Done before the equality test, so choosing the selected row again still takes the focus.
    if (selected) setFocus(OutputLayersService::SourceLayer);
    if (selected == selected_) return;
    VectorLayer* previous = selected_;
    selected_ = selected;
    if (selected) {
        emitRowChanged(selected, SelectedLayerRole);
        ZoomRange range;
        const VectorLayer* link = links_.value(selected);
        if (link) link->effectiveZoomRange(&range);
        // One clamp of what the job reports: 0 <= min <= max <= the limit.
        selectedMin_ = std::clamp(range.min.value, 0, kMaxVectorZoom);
        // The lower bound is the minimum just clamped, which keeps the pair in order: 5 to 30
        // becomes 5 to 22, and 24 to 10 becomes 22 to 22. The link keeps its own values until a
        // zoom is edited.
        selectedMax_ = std::clamp(range.max.value, selectedMin_, kMaxVectorZoom);
        emit selectedMinZoomChanged();
        emit selectedMaxZoomChanged();
    }
    // For a null selection the lookup gives a null link as well, and the attribute model then
    // shows nothing.
    attributes_->setLayer(selected, links_.value(selected));
    if (previous) emitRowChanged(previous, SelectedLayerRole);
    emit selectedChanged(selected);
}

void OutputVectorLayer::selectPrevious()
{
    if (const int row = neighbourRow(sourceLayers_, selected_, -1); row >= 0) selectRow(row);
}

void OutputVectorLayer::selectNext()
{
    if (const int row = neighbourRow(sourceLayers_, selected_, 1); row >= 0) selectRow(row);
}

bool OutputVectorLayer::mbtilesOutput() const
{
    return task_ && task_->tiler() && task_->tiler()->storeType() == TilerService::StoreMBTiles;
}

void OutputVectorLayer::setMinZoom(int minZoom)
{
    if (!selected_ || minZoom == selectedMin_) return;
    // A minimum above the maximum is cut back and does not push the maximum up: with 4 to 10,
    // asking for 12 gives 10. The signals below are sent even if the result equals the old value,
    // so an edit field returns to what is stored.
    selectedMin_ = std::clamp(minZoom, 0, std::max(selectedMax_, 0));
    writeZoomRange();
    emit selectedMinZoomChanged();
    emitRowChanged(selected_, FromRole);
}

void OutputVectorLayer::setMaxZoom(int maxZoom)
{
    if (!selected_ || maxZoom == selectedMax_) return;
    // For MBTiles a zoom above the limit is refused with a message and the old maximum stays; the
    // signals are sent all the same so that the field drops the rejected number. With other stores
    // the clamp below turns 30 into 22 without a message.
    if (mbtilesOutput() && maxZoom > kMaxVectorZoom) {
        if (errors_)
            errors_->requestShowMessage(ErrorService::MessageWarning,
                                        tr("Maximum supported zoom level for vector MBTiles output is 22."),
                                        tr("Max zoom limit exceeded"), QString());
        emit selectedMaxZoomChanged();
        emitRowChanged(selected_, ToRole);
        return;
    }
    // The minimum is the floor: with 5 to 10, asking for 3 gives 5. std::clamp needs its bounds in
    // order, which holds because the minimum is itself kept within the limit.
    selectedMax_ = std::clamp(maxZoom, std::max(selectedMin_, 0), kMaxVectorZoom);
    writeZoomRange();
    emit selectedMaxZoomChanged();
    emitRowChanged(selected_, ToRole);
}

void OutputVectorLayer::writeZoomRange()
{
    VectorLayer* link = links_.value(selected_);
    if (!link) return;
    if (selectedMin_ == -1 && selectedMax_ == -1) {
        link->unsetZoomRange();
        return;
    }
    // Both ends are written as absolute zooms, so editing one also fixes the other at its current
    // value in the link.
    link->setZoomRange(ZoomRange{{ZoomValue::Absolute, selectedMin_}, {ZoomValue::Absolute, selectedMax_}});
}

#pragma once
// The source layers of a task's vector inputs, offered for adding to the
// selected output layer ("Add source" dialog), in the order the inputs
// registered them; and the first output layers made from them.
//
// Interface-thread model; registrations from the loading thread are handed
// to it. The task is its parent and stays its task.

#include <QHash>
#include <QList>

#include "job/vector/vector_layer.h"
#include "sources/inputs/source/source.h"
#include "tasks/layers/add_source_layer_service_interface.h"

class Task;

class AddSourceLayerService : public AddSourceLayerServiceInterface {
    Q_OBJECT

public:
    enum Roles { SelectedRole = Qt::UserRole, SourceNameRole, LayerNameRole };

    explicit AddSourceLayerService(QObject* parent = nullptr);

    bool hasSelected() const override { return highlighted_ != nullptr; }
    int rows() const override { return rowCount(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    // Offers a source layer of an input.
    virtual void addSourceLayer(Source* source, VectorLayer* layer);
    // Takes every layer of the input out of the list, and their attributes
    // out of the attributes to add.
    virtual void removeSource(Source* source);
    void clear();

    const QList<VectorLayer*>& sourceLayers() const { return layers_; }

public slots:
    void resetModel() override;
    void confirmSelection() override;
    // One output layer per layer name, fed by every source layer of that
    // name, visiting the inputs in the order they registered.
    void prepOutLayersFromInput() override;

private:
    void setHighlighted(VectorLayer* layer);
    Source* inputOf(VectorLayer* layer) const;

    Task* task_ = nullptr;
    QList<VectorLayer*> layers_;
    QHash<Source*, QList<VectorLayer*>> perInput_;
    VectorLayer* highlighted_ = nullptr;
};

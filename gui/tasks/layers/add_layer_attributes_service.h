#pragma once
// The fields of every source layer of a task, as candidate attributes for
// the "Add attributes" dialog: the rows are the candidates of the selected
// output layer's selected source layer, each with a check mark.
//
// Interface-thread model; registrations from the loading thread are handed
// to it. The task is its parent and stays its task.

#include <QHash>
#include <QList>

#include "job/vector/vector_layer.h"
#include "tasks/layers/add_layer_attributes_service_interface.h"
#include "tasks/layers/vector_attribute.h"

class Task;

class AddLayerAttributesService : public AddLayerAttributesServiceInterface {
    Q_OBJECT

public:
    enum Roles { AddRole = Qt::UserRole, NameRole, TypeRole };

    explicit AddLayerAttributesService(QObject* parent = nullptr);

    int rows() const override { return rowCount(); }
    bool hasSelectedRows() const override { return !ticked_.isEmpty(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    // Offers the fields of a source layer as candidates.
    virtual void addSourceLayerAttributes(VectorLayer* layer);
    // Forgets the candidates of a source layer whose input is removed.
    void removeSourceLayerAttributes(VectorLayer* layer);
    void clear();
    // The candidate of the layer's field, or null.
    VectorAttribute* attribute(VectorLayer* layer, int index) const;
    QList<VectorAttribute*> attributesOf(VectorLayer* layer) const { return candidates_.value(layer); }
    const QList<VectorAttribute*>& ticked() const { return ticked_; }

public slots:
    void resetModel() override;
    bool confirmSelection() override;
    void cleanQueues() override;

private:
    const QList<VectorAttribute*>& currentList() const;

    Task* task_ = nullptr;
    VectorLayer* current_ = nullptr;
    QHash<VectorLayer*, QList<VectorAttribute*>> candidates_;
    QList<VectorAttribute*> ticked_;
};

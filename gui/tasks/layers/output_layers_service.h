#pragma once
// The output vector layers of one task, one row per output layer of its
// job and in the job's order; the selected layer; and which of the three
// lists of the layers page (layers, source layers, attributes) has the
// keyboard focus. After every preparation of the job (which gives source
// layers without links an output layer of their own) the list takes up the
// job's layers it does not hold yet, so that it never makes a second layer
// of a name the job has.
//
// Interface-thread model; the task is its parent and stays its task.

#include <QHash>
#include <QList>
#include <QString>

#include "job/vector/vector_layer.h"
#include "sources/inputs/source/source.h"
#include "tasks/layers/output_layers_service_interface.h"
#include "tasks/layers/output_vector_layer.h"

class Task;
class TilingJob;

class OutputLayersService : public OutputLayersServiceInterface {
    Q_OBJECT

public:
    enum Roles { DetailsRole = Qt::UserRole, DescriptionRole, SelectedRole };

    explicit OutputLayersService(QObject* parent = nullptr);

    OutputVectorLayer* selected() const override { return selected_; }
    FocusOn focus() const override { return focus_; }
    const QList<OutputVectorLayer*>& layers() const { return layers_; }
    Task* task() const { return task_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes up the job's output layers the list does not hold, and the
    // links of held layers that are not rows yet, in the job's order.
    void loadJobLayers();

public slots:
    void createLayer(VectorLayer* layer, bool createInModel) override;
    void createLayer(VectorLayer* layer) override { createLayer(layer, true); }
    void createLayer() override { createLayer(nullptr, true); }
    void removeSelected() override;
    void clearAndReset();
    void addLayerFromInput(Source* input, VectorLayer* sourceLayer);
    // An entry for an output layer already in the job (a task file's).
    virtual void loadOutputLayer(VectorLayer* outputLayer);
    void setSelected(OutputVectorLayer* selected) override;
    // Takes a source layer out of every output layer that reads it.
    virtual void removeSourceLayer(VectorLayer* sourceLayer);
    void removeOne(OutputVectorLayer* removed);
    void setFocus(OutputLayersServiceInterface::FocusOn focus) override;
    void selectPrevious();
    void selectNext();
    bool isEmpty() const override;
    int totalAttributesCount() const;

private:
    TilingJob* job() const;
    OutputVectorLayer* layerFor(const VectorLayer* outputLayer) const;
    // Appends the layer as the last row and follows its changes.
    void appendLayer(OutputVectorLayer* layer);
    void emitRowChanged(OutputVectorLayer* layer, const QList<int>& roles);
    // Drops every row without touching the job (whose records are gone or
    // already removed).
    void forgetLayers();
    void selectRow(int row);

    Task* task_ = nullptr;
    QList<OutputVectorLayer*> layers_;
    QHash<QString, OutputVectorLayer*> names_;
    OutputVectorLayer* selected_ = nullptr;
    FocusOn focus_ = OutputLayer;
};

#pragma once
// Stands for the OutputLayersService of the task being edited while no task is
// selected: the same names for QML, neutral reads, writes that keep nothing,
// signals that are never emitted, calls that do nothing.

#include "app/placeholders/empty_model.h"
#include "job/vector/vector_layer.h"
#include "tasks/layers/output_vector_layer.h"

class DummyOutputLayersService : public EmptyTableModel {
    Q_OBJECT
    Q_PROPERTY(OutputVectorLayer* selected READ selected WRITE setDummyLayer NOTIFY selectedChanged)
    Q_PROPERTY(int focus READ focus WRITE setDummyFocus NOTIFY focusChanged)

public:
    explicit DummyOutputLayersService(QObject* parent = nullptr);

    OutputVectorLayer* selected() const { return nullptr; }
    int focus() const { return 0; }

    QHash<int, QByteArray> roleNames() const override;

signals:
    void selectedChanged(OutputVectorLayer*);
    void focusChanged(int);

public slots:
    void setDummyLayer(OutputVectorLayer*) {}
    void setDummyFocus(int) {}

    // The calls of the pages: nothing happens, the answers are neutral.
public slots:
    void createLayer(VectorLayer*, bool) {}
    void createLayer(VectorLayer*) {}
    void createLayer() {}
    bool isEmpty() const { return true; }
    void removeSelected() {}
};

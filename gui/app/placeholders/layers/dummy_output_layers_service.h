#pragma once
// Stands for the OutputLayersService of the task being edited while no task is
// selected: the pages' view of it, with neutral reads, writes that keep
// nothing, signals that are never emitted and calls that do nothing.

#include "app/placeholders/empty_model.h"
#include "tasks/layers/output_layers_service_interface.h"

class DummyOutputLayersService : public EmptyTable<OutputLayersServiceInterface> {
    Q_OBJECT

public:
    explicit DummyOutputLayersService(QObject* parent = nullptr);

    OutputVectorLayer* selected() const override { return nullptr; }
    FocusOn focus() const override { return OutputLayer; }

    QHash<int, QByteArray> roleNames() const override;

public slots:
    void setSelected(OutputVectorLayer*) override {}
    void setFocus(OutputLayersServiceInterface::FocusOn) override {}

    // The calls of the pages: nothing happens, the answers are neutral.
    void createLayer(VectorLayer*, bool) override {}
    void createLayer(VectorLayer*) override {}
    void createLayer() override {}
    bool isEmpty() const override { return true; }
    void removeSelected() override {}
};

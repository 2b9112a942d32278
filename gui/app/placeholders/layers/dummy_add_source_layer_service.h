#pragma once
// Stands for the AddSourceLayerService of the task being edited while no task is
// selected: the pages' view of it, with neutral reads, signals that are never
// emitted and calls that do nothing.

#include "app/placeholders/empty_model.h"
#include "tasks/layers/add_source_layer_service_interface.h"

class DummyAddSourceLayerService : public EmptyTable<AddSourceLayerServiceInterface> {
    Q_OBJECT

public:
    explicit DummyAddSourceLayerService(QObject* parent = nullptr);

    bool hasSelected() const override { return false; }
    int rows() const override { return 0; }

    QHash<int, QByteArray> roleNames() const override;

    // The calls of the pages: nothing happens.
public slots:
    void resetModel() override {}
    void confirmSelection() override {}
    void prepOutLayersFromInput() override {}
};

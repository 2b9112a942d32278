#pragma once
// Stands for the AddLayerAttributesService of the task being edited while no task is
// selected: the pages' view of it, with neutral reads, signals that are never
// emitted and calls that do nothing.

#include "app/placeholders/empty_model.h"
#include "tasks/layers/add_layer_attributes_service_interface.h"

class DummyAddLayerAttrService : public EmptyTable<AddLayerAttributesServiceInterface> {
    Q_OBJECT

public:
    explicit DummyAddLayerAttrService(QObject* parent = nullptr);

    int rows() const override { return 0; }
    bool hasSelectedRows() const override { return false; }

    QHash<int, QByteArray> roleNames() const override;

    // The calls of the pages: nothing happens, the answers are neutral.
public slots:
    void resetModel() override {}
    bool confirmSelection() override { return false; }
    void cleanQueues() override {}
};

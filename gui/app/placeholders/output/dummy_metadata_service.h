#pragma once
// Stands for the MetadataService of the task being edited while no task is
// selected: the pages' view of it, an empty table whose calls do nothing.

#include "app/placeholders/empty_model.h"
#include "tasks/output/metadata_service_interface.h"

class DummyMetadataService : public EmptyTable<MetadataServiceInterface> {
    Q_OBJECT

public:
    explicit DummyMetadataService(QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    void resetModel() override;
};

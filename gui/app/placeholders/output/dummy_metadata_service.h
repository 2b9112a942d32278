#pragma once
// Stands for the MetadataService of the task being edited while no task is
// selected: the same names for QML, neutral reads, writes that keep nothing,
// signals that are never emitted, calls that do nothing.

#include "app/placeholders/empty_model.h"

class DummyMetadataService : public EmptyTableModel {
    Q_OBJECT

public:
    explicit DummyMetadataService(QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void resetModel();
};

#pragma once
// Stands for the AddSourceLayerService of the task being edited while no task is
// selected: the same names for QML, neutral reads, writes that keep nothing,
// signals that are never emitted, calls that do nothing.

#include "app/placeholders/empty_model.h"

class DummyAddSourceLayerService : public EmptyTableModel {
    Q_OBJECT
    Q_PROPERTY(bool hasSelected READ hasSelected NOTIFY hasSelectedChanged)
    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)

public:
    explicit DummyAddSourceLayerService(QObject* parent = nullptr);

    bool hasSelected() const { return false; }
    int rows() const { return 0; }

    QHash<int, QByteArray> roleNames() const override;

signals:
    void hasSelectedChanged();
    void closeAddLayerDialog();
    void rowsChanged();

    // The calls of the pages: nothing happens, the answers are neutral.
public slots:
    void confirmSelection() {}
    void prepOutLayersFromInput() {}
    void resetModel() {}
};

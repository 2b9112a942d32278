#pragma once
// Stands for the AddLayerAttributesService of the task being edited while no task is
// selected: the same names for QML, neutral reads, writes that keep nothing,
// signals that are never emitted, calls that do nothing.

#include "app/placeholders/empty_model.h"

class DummyAddLayerAttrService : public EmptyTableModel {
    Q_OBJECT
    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool hasSelectedRows READ hasSelectedRows NOTIFY hasSelectedRowsChanged)

public:
    explicit DummyAddLayerAttrService(QObject* parent = nullptr);

    int rows() const { return 0; }
    bool hasSelectedRows() const { return false; }

    QHash<int, QByteArray> roleNames() const override;

signals:
    void selectedChanged();
    void closeAddDialog();
    void rowsChanged();
    void hasSelectedRowsChanged();

    // The calls of the pages: nothing happens, the answers are neutral.
public slots:
    void cleanQueues() {}
    bool confirmSelection() { return false; }
    void resetModel() {}
};

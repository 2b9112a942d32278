#pragma once
// What the pages see of a task's "Add attributes" dialog: its candidate
// rows, whether any is ticked, and the dialog's calls. The
// AddLayerAttributesService gives it for the task being edited; a
// placeholder gives it while no task is selected.

#include <QAbstractTableModel>

class AddLayerAttributesServiceInterface : public QAbstractTableModel {
    Q_OBJECT
    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool hasSelectedRows READ hasSelectedRows NOTIFY hasSelectedRowsChanged)

public:
    using QAbstractTableModel::QAbstractTableModel;

    virtual int rows() const = 0;
    virtual bool hasSelectedRows() const = 0;

public slots:
    virtual void resetModel() = 0;
    virtual bool confirmSelection() = 0;
    virtual void cleanQueues() = 0;

signals:
    void selectedChanged();
    void closeAddDialog();
    void rowsChanged();
    void hasSelectedRowsChanged();
};

#pragma once
// What the pages see of a task's "Add source" dialog: its source layer rows,
// whether one is highlighted, and the dialog's calls. The
// AddSourceLayerService gives it for the task being edited; a placeholder
// gives it while no task is selected.

#include <QAbstractTableModel>

class AddSourceLayerServiceInterface : public QAbstractTableModel {
    Q_OBJECT
    Q_PROPERTY(bool hasSelected READ hasSelected NOTIFY hasSelectedChanged)
    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)

public:
    using QAbstractTableModel::QAbstractTableModel;

    virtual bool hasSelected() const = 0;
    virtual int rows() const = 0;

public slots:
    virtual void resetModel() = 0;
    virtual void confirmSelection() = 0;
    virtual void prepOutLayersFromInput() = 0;

signals:
    void hasSelectedChanged();
    void closeAddLayerDialog();
    void rowsChanged();
};

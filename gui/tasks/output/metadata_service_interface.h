#pragma once
// What the pages see of a task's descriptive values: the table with its
// roles and the call that makes views read it again. The MetadataService
// gives it for the task being edited; a placeholder gives it while no task is
// selected.

#include <QAbstractTableModel>

class MetadataServiceInterface : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    QHash<int, QByteArray> roleNames() const override = 0;

    Q_INVOKABLE virtual void resetModel() = 0;
};

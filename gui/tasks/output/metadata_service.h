#pragma once
// The descriptive values of a task's tile set as a five-row table: name,
// description and attribution (editable, written through the task's
// TilerService) and the zoom range (read only).
//
// Interface-thread model; the task is its parent and stays its task.

#include "tasks/output/metadata_service_interface.h"

class TilerService;

class MetadataService : public MetadataServiceInterface {
    Q_OBJECT

public:
    enum Roles { ValueRole = Qt::UserRole, EditableRole = Qt::UserRole + 1 };

    explicit MetadataService(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    // Views read every value again.
    void resetModel() override;

private:
    bool validRow(const QModelIndex& index) const;
    TilerService* tiler() const;

    QObject* owner_ = nullptr;
};

#pragma once
// The descriptive values of a task's tile set as a five-row table: name,
// description and attribution (editable, written through the task's
// TilerService) and the zoom range (read only). A row whose value changes in
// the TilerService (a preparation's figures landing) tells its views.
//
// Interface-thread model; the task is its parent and stays its task.

#include <array>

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
    static constexpr int kRowCount = 5;

    bool validRow(const QModelIndex& index) const;
    TilerService* tiler() const;
    QVariant valueOf(int row) const;
    void followTiler(TilerService* service);
    // Tells the views of a row whose value is not the one they were given.
    void refreshRow(int row);

    QObject* owner_ = nullptr;
    // The values the views were last given, and whether a write of this
    // model is under way (it tells its views itself).
    std::array<QVariant, kRowCount> given_;
    bool writing_ = false;
};

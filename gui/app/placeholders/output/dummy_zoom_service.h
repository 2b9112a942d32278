#pragma once
// Stands for the ZoomService of the task being edited while no task is
// selected: the pages' view of it, with an empty table, neutral reads, writes
// that keep nothing, signals that are never emitted and calls that do nothing.

#include "app/placeholders/empty_model.h"
#include "tasks/output/zoom_service_interface.h"

class DummyZoomService : public EmptyTable<ZoomServiceInterface> {
    Q_OBJECT

public:
    explicit DummyZoomService(QObject* parent = nullptr);

    Source* selected() const override { return nullptr; }
    QStringList tabs() const override { return QStringList(); }
    int lowestSelectionIndex() const override { return 0; }
    int highestSelectionIndex() const override { return 0; }
    int minZoom() const override { return 0; }
    int maxZoom() const override { return 0; }
    int currentTab() const override { return 0; }
    bool unselectOnTabChange() const override { return false; }

    QHash<int, QByteArray> roleNames() const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

public slots:
    void setSelected(Source*) override {}
    void setMinZoom(int) override {}
    void setMaxZoom(int) override {}
    void setCurrentTab(int) override {}
    void setUnselectOnTabChange(bool) override {}

    void createZoomGroups() override {}
    void moveDown(int = 1) override {}
    void moveUp(int = 1) override {}
    void regenerateTable() override {}
    void unselectAll() override {}
    void updateRows(Source* = nullptr) override {}
};

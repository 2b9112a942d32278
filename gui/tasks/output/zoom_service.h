#pragma once
// The zoom levels of one task: a table of the task's inputs in drawing order
// (row 0 is drawn on top), with tabs over runs of zoom levels that the same
// inputs cover, a selection whose min or max zoom is edited in one step, and
// moves of the selected inputs in the drawing order. Zoom edits go through
// each Source, moves through the task's input list; nothing here writes the
// job itself. Interface thread only.

#include <QList>
#include <QMap>
#include <QStringList>

#include "sources/inputs/source/source.h"
#include "tasks/output/zoom_service_interface.h"

class SourceService;

// A run of zoom levels over which the same inputs are present.
struct ZoomGroup {
    int minZoom = 0;
    int maxZoom = 0;
    QList<Source*> sources;  // ascending list position
};

class ZoomService : public ZoomServiceInterface {
    Q_OBJECT

public:
    enum Roles {
        SelectedRole = 256,
        HoveredRole = 257,
        AddRole = 258,
        PressholdRole = 259,
        OrderRole = 260,
        FilenameRole = 261,
        MinZoomRole = 262,
        MaxZoomRole = 263,
    };

    // Without `sources`, the input list of the Task that is the parent.
    explicit ZoomService(QObject* parent = nullptr, SourceService* sources = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    Source* selected() const override;
    QStringList tabs() const override;
    int lowestSelectionIndex() const override;
    int highestSelectionIndex() const override;
    int minZoom() const override;
    int maxZoom() const override;
    int currentTab() const override { return currentTab_; }
    bool unselectOnTabChange() const override { return unselectOnTabChange_; }
    const QList<ZoomGroup>& groups() const { return groups_; }

public slots:
    void setSelected(Source* source) override;
    void unselectOne(Source* source);
    void unselectAll() override;
    void regenerateTable() override;
    void moveUp(int step = 1) override;
    void moveDown(int step = 1) override;
    void updateRows(Source* source = nullptr) override;
    void setMinZoom(int minZoom) override;
    void setMaxZoom(int maxZoom) override;
    void createZoomGroups() override;
    void recalcZoomGroups();
    void setCurrentTab(int currentTab) override;
    void setUnselectOnTabChange(bool unselectOnTabChange) override;

private slots:
    int visibilityToCurrentViewIndex(int visibility);
    int currentViewIndexToVisibility(int index);
    int visibilityToIndex(int visibility);
    void prepareTabSourceList();

private:
    int count() const;
    int rowOf(Source* source) const;
    Source* sourceAtRow(int row) const;
    Source* sourceAtAllZoomsRow(int row) const;
    int allZoomsRow(Source* source) const;
    void moveToAllZoomsRow(Source* source, int row);
    void emitSelectedCell(int row);
    void count(Source* source);
    void clearSelectionState();
    void editZoom(bool minimum, int value);
    void enterZooms(int position, Source* source, int from, int to);
    void removeZooms(int position, int from, int to);
    void regroup();
    void chooseTabAfterRegroup();
    void rekeySelection();
    bool moveOne(Source* source, int row, int target, int destination);

    SourceService* sources_ = nullptr;
    QMap<int, Source*> selection_;
    QMap<int, int> selectedMinZooms_;
    QMap<int, int> selectedMaxZooms_;
    QMap<int, QMap<int, Source*>> zoomMap_;
    QList<ZoomGroup> groups_;
    int currentTab_ = 0;
    QList<Source*> tabSources_;
    bool unselectOnTabChange_ = true;
    int savedTab_ = -1;
};

#pragma once
// The zoom levels of one task: a table of the task's inputs in drawing order
// (row 0 is drawn on top), with tabs over runs of zoom levels that the same
// inputs cover, a selection whose min or max zoom is edited in one step, and
// moves of the selected inputs in the drawing order. Zoom edits go through
// each Source, moves through the task's input list; nothing here writes the
// job itself. Interface thread only.

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QStringList>

#include "sources/inputs/source/source.h"

class SourceService;

// A run of zoom levels over which the same inputs are present.
struct ZoomGroup {
    int minZoom = 0;
    int maxZoom = 0;
    QList<Source*> sources;  // ascending list position
};

class ZoomService : public QAbstractTableModel {
    Q_OBJECT
    Q_PROPERTY(Source* selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(QStringList tabs READ tabs NOTIFY tabsChanged)
    Q_PROPERTY(int lowestSelectionIndex READ lowestSelectionIndex NOTIFY lowestSelectionIndexChanged)
    Q_PROPERTY(int highestSelectionIndex READ highestSelectionIndex NOTIFY highestSelectionIndexChanged)
    Q_PROPERTY(int minZoom READ minZoom WRITE setMinZoom NOTIFY minZoomChanged)
    Q_PROPERTY(int maxZoom READ maxZoom WRITE setMaxZoom NOTIFY maxZoomChanged)
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(bool unselectOnTabChange READ unselectOnTabChange WRITE setUnselectOnTabChange NOTIFY
                   unselectOnTabChangeChanged)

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
    Q_INVOKABLE QVariant headerData(int section, Qt::Orientation orientation,
                                    int role = Qt::DisplayRole) const override;

    Source* selected() const;
    QStringList tabs() const;
    int lowestSelectionIndex() const;
    int highestSelectionIndex() const;
    int minZoom() const;
    int maxZoom() const;
    int currentTab() const { return currentTab_; }
    bool unselectOnTabChange() const { return unselectOnTabChange_; }
    const QList<ZoomGroup>& groups() const { return groups_; }

signals:
    void selectedChanged();
    void tabsChanged();
    void lowestSelectionIndexChanged();
    void highestSelectionIndexChanged();
    void minZoomChanged();
    void maxZoomChanged();
    void currentTabChanged();
    void unselectOnTabChangeChanged();

public slots:
    void setSelected(Source* source);
    void unselectOne(Source* source);
    void unselectAll();
    void regenerateTable();
    void moveUp(int step = 1);
    void moveDown(int step = 1);
    void updateRows(Source* source = nullptr);
    void setMinZoom(int minZoom);
    void setMaxZoom(int maxZoom);
    void createZoomGroups();
    void recalcZoomGroups();
    void setCurrentTab(int currentTab);
    void setUnselectOnTabChange(bool unselectOnTabChange);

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

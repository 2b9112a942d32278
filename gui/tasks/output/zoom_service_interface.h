#pragma once
// What the pages see of a task's zoom levels: the table of inputs with its
// roles and header, the tabs over runs of zoom levels, the selection and its
// zoom range, and the calls that regroup, move and unselect. The ZoomService
// gives it for the task being edited; a placeholder gives it while no task is
// selected.

#include <QAbstractTableModel>
#include <QStringList>

#include "sources/inputs/source/source.h"

class ZoomServiceInterface : public QAbstractTableModel {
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
    using QAbstractTableModel::QAbstractTableModel;

    QHash<int, QByteArray> roleNames() const override = 0;
    Q_INVOKABLE QVariant headerData(int section, Qt::Orientation orientation,
                                    int role = Qt::DisplayRole) const override = 0;

    virtual Source* selected() const = 0;
    virtual QStringList tabs() const = 0;
    virtual int lowestSelectionIndex() const = 0;
    virtual int highestSelectionIndex() const = 0;
    virtual int minZoom() const = 0;
    virtual int maxZoom() const = 0;
    virtual int currentTab() const = 0;
    virtual bool unselectOnTabChange() const = 0;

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
    virtual void setSelected(Source* source) = 0;
    virtual void setMinZoom(int minZoom) = 0;
    virtual void setMaxZoom(int maxZoom) = 0;
    virtual void setCurrentTab(int currentTab) = 0;
    virtual void setUnselectOnTabChange(bool unselectOnTabChange) = 0;

    virtual void createZoomGroups() = 0;
    virtual void moveDown(int step = 1) = 0;
    virtual void moveUp(int step = 1) = 0;
    virtual void regenerateTable() = 0;
    virtual void unselectAll() = 0;
    virtual void updateRows(Source* source = nullptr) = 0;
};

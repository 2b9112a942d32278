#pragma once
// Stands for the ZoomService of the task being edited while no task is
// selected: the same names for QML, neutral reads, writes that keep nothing,
// signals that are never emitted, calls that do nothing.

#include <QString>
#include <QStringList>

#include "app/placeholders/empty_model.h"
#include "sources/inputs/source/source.h"

class DummyZoomService : public EmptyTableModel {
    Q_OBJECT
    Q_PROPERTY(Source* selected READ selected WRITE setDummySource NOTIFY selectedChanged)
    Q_PROPERTY(QStringList tabs READ tabs NOTIFY tabsChanged)
    Q_PROPERTY(int lowestSelectionIndex READ lowestSelectionIndex NOTIFY lowestSelectionIndexChanged)
    Q_PROPERTY(int highestSelectionIndex READ highestSelectionIndex NOTIFY highestSelectionIndexChanged)
    Q_PROPERTY(int minZoom READ minZoom WRITE setDummyInt NOTIFY minZoomChanged)
    Q_PROPERTY(int maxZoom READ maxZoom WRITE setDummyInt NOTIFY maxZoomChanged)
    Q_PROPERTY(int currentTab READ currentTab WRITE setDummyInt NOTIFY currentTabChanged)
    Q_PROPERTY(bool unselectOnTabChange READ unselectOnTabChange WRITE setDummyBool NOTIFY unselectOnTabChangeChanged)

public:
    explicit DummyZoomService(QObject* parent = nullptr);

    Source* selected() const { return nullptr; }
    QStringList tabs() const { return QStringList(); }
    int lowestSelectionIndex() const { return 0; }
    int highestSelectionIndex() const { return 0; }
    int minZoom() const { return 0; }
    int maxZoom() const { return 0; }
    int currentTab() const { return 0; }
    bool unselectOnTabChange() const { return false; }

    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE QVariant headerData(int section, Qt::Orientation orientation,
                                int role = Qt::DisplayRole) const override;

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
    void setDummySource(Source*) {}
    void setDummyInt(int) {}
    void setDummyBool(bool) {}

    // The calls of the pages: nothing happens, the answers are neutral.
public slots:
    void createZoomGroups() {}
    void moveDown(int = 1) {}
    void moveUp(int = 1) {}
    void regenerateTable() {}
    void unselectAll() {}
    void updateRows(Source* = nullptr) {}
};

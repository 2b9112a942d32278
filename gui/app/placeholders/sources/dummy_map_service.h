#pragma once
// Stands for the MapService of the task being edited while no task is
// selected: the pages' view of it, with neutral reads, writes that keep
// nothing, signals that are never emitted and calls that do nothing.

#include "sources/georef/map_service_interface.h"

class DummyMapService : public MapServiceInterface {
    Q_OBJECT

public:
    explicit DummyMapService(QObject* parent = nullptr);

    bool ctrlPressed() const override { return false; }
    bool selectedFromMap() const override { return false; }

public slots:
    void selectSource(const QString&) override {}
    void unselectSource() override {}
    void setCtrlPressed(bool) override {}
    void setSelectedFromMap(bool) override {}
    void hoverSource(const QString&) override {}
    void unhoverSource() override {}
    void focusLost() override {}
};

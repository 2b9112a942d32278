#pragma once
// Stands for the MapService of the task being edited while no task is
// selected: the same names for QML, neutral reads, writes that keep nothing,
// signals that are never emitted, calls that do nothing.

#include "app/framework/js_injectable.h"

class DummyMapService : public JSInjectable {
    Q_OBJECT
    Q_PROPERTY(bool ctrlPressed READ ctrlPressed WRITE setDummyBool NOTIFY ctrlPressedChanged)
    Q_PROPERTY(bool selectedFromMap READ selectedFromMap WRITE setDummyBool NOTIFY selectedFromMapChanged)

public:
    explicit DummyMapService(QObject* parent = nullptr);

    bool ctrlPressed() const { return false; }
    bool selectedFromMap() const { return false; }

signals:
    void ctrlPressedChanged();
    void selectedFromMapChanged();

public slots:
    void setDummyBool(bool) {}

    // The calls of the pages: nothing happens, the answers are neutral.
public slots:
    void focusLost() {}
    void hoverSource(const QString&) {}
    void selectSource(const QString&) {}
    void setCtrlPressed(bool) {}
    void unhoverSource() {}
    void unselectSource() {}
};

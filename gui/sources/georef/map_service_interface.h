#pragma once
// What the pages see of a task's map page: the Control key, whether the last
// selection came from the map, and the clicks and pointer moves over the
// footprints. The MapService gives it for the task being edited; a
// placeholder gives it while no task is selected.

#include <QString>

#include "app/framework/js_injectable.h"

class MapServiceInterface : public JSInjectable {
    Q_OBJECT
    Q_PROPERTY(bool ctrlPressed READ ctrlPressed WRITE setCtrlPressed NOTIFY ctrlPressedChanged)
    Q_PROPERTY(bool selectedFromMap READ selectedFromMap WRITE setSelectedFromMap NOTIFY
                   selectedFromMapChanged)

public:
    using JSInjectable::JSInjectable;

    virtual bool ctrlPressed() const = 0;
    virtual bool selectedFromMap() const = 0;

signals:
    void ctrlPressedChanged();
    void selectedFromMapChanged();

public slots:
    virtual void selectSource(const QString& uid) = 0;
    virtual void unselectSource() = 0;
    virtual void setCtrlPressed(bool ctrlPressed) = 0;
    virtual void setSelectedFromMap(bool selectedFromMap) = 0;
    virtual void hoverSource(const QString& uid) = 0;
    virtual void unhoverSource() = 0;
    // The map view or its window lost the focus: a Control key released
    // elsewhere is never seen, so the key counts as released.
    virtual void focusLost() = 0;
};

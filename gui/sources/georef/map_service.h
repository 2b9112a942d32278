#pragma once
// The map page of one task, reached through its web channel: clicks and
// pointer moves over the footprints of the inputs become selection and hover
// changes of the task's input list and of its input search.

#include <QString>

#include "app/framework/js_injectable.h"

class SearchSourceService;
class SourceService;
class SourceTask;

class MapService : public JSInjectable {
    Q_OBJECT
    Q_PROPERTY(bool ctrlPressed READ ctrlPressed WRITE setCtrlPressed NOTIFY ctrlPressedChanged)
    Q_PROPERTY(bool selectedFromMap READ selectedFromMap WRITE setSelectedFromMap NOTIFY
                   selectedFromMapChanged)

public:
    explicit MapService(QObject* parent = nullptr);

    bool ctrlPressed() const { return ctrlPressed_; }
    bool selectedFromMap() const { return selectedFromMap_; }

signals:
    void ctrlPressedChanged();
    void selectedFromMapChanged();

public slots:
    void selectSource(const QString& uid);
    void unselectSource();
    void setCtrlPressed(bool ctrlPressed);
    void setSelectedFromMap(bool selectedFromMap);
    void hoverSource(const QString& uid);
    void unhoverSource();
    // The map view or its window lost the focus: a Control key released
    // elsewhere is never seen, so the key counts as released.
    void focusLost();

private:
    SourceService* inputList() const;
    SearchSourceService* search() const;
    SourceTask* task() const;

    bool ctrlPressed_ = false;
    bool selectedFromMap_ = false;
};

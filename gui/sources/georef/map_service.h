#pragma once
// The map page of one task, reached through its web channel: clicks and
// pointer moves over the footprints of the inputs become selection and hover
// changes of the task's input list and of its input search.

#include "sources/georef/map_service_interface.h"

class SearchSourceService;
class SourceService;
class SourceTask;

class MapService : public MapServiceInterface {
    Q_OBJECT

public:
    explicit MapService(QObject* parent = nullptr);

    bool ctrlPressed() const override { return ctrlPressed_; }
    bool selectedFromMap() const override { return selectedFromMap_; }

public slots:
    void selectSource(const QString& uid) override;
    void unselectSource() override;
    void setCtrlPressed(bool ctrlPressed) override;
    void setSelectedFromMap(bool selectedFromMap) override;
    void hoverSource(const QString& uid) override;
    void unhoverSource() override;
    void focusLost() override;

private:
    SourceService* inputList() const;
    SearchSourceService* search() const;
    SourceTask* task() const;

    bool ctrlPressed_ = false;
    bool selectedFromMap_ = false;
};

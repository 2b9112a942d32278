#include "sources/georef/map_service.h"

#include <QGuiApplication>
#include <QWindow>

#include "sources/inputs/list/search_source_service.h"
#include "sources/inputs/list/source_service.h"
#include "sources/task/source_task.h"

MapService::MapService(QObject* parent) : MapServiceInterface(parent)
{
    // A Control key released while another window has the focus never
    // reaches the map: the key counts as released when the focus moves.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::focusWindowChanged, this, &MapService::focusLost);
    }
}

SourceTask* MapService::task() const
{
    return qobject_cast<SourceTask*>(parent());
}

SourceService* MapService::inputList() const
{
    SourceTask* owner = task();
    return owner ? owner->sources() : nullptr;
}

SearchSourceService* MapService::search() const
{
    SourceTask* owner = task();
    return owner ? owner->search() : nullptr;
}

void MapService::selectSource(const QString& uid)
{
    SourceService* list = inputList();
    if (!list) return;
    setSelectedFromMap(true);
    list->setSelected(list->getSourceByUid(uid), ctrlPressed_ ? 1 : 0, true, true);
    setSelectedFromMap(false);
}

void MapService::unselectSource()
{
    if (SourceService* list = inputList()) list->clearSelection(true);
}

void MapService::setCtrlPressed(bool ctrlPressed)
{
    if (ctrlPressed_ == ctrlPressed) return;
    ctrlPressed_ = ctrlPressed;
    emit ctrlPressedChanged();
}

void MapService::setSelectedFromMap(bool selectedFromMap)
{
    if (selectedFromMap_ == selectedFromMap) return;
    selectedFromMap_ = selectedFromMap;
    emit selectedFromMapChanged();
}

void MapService::hoverSource(const QString& uid)
{
    SourceService* list = inputList();
    if (!list) return;
    Source* source = list->getSourceByUid(uid);
    SearchSourceService* results = search();
    if (results && results->active()) {
        list->setHovered(nullptr);
        results->setHovered(source);
    } else {
        if (results) results->setHovered(nullptr);
        list->setHovered(source);
    }
}

void MapService::unhoverSource()
{
    SearchSourceService* results = search();
    if (results && results->active()) {
        results->setHovered(nullptr);
    } else if (SourceService* list = inputList()) {
        list->setHovered(nullptr);
    }
}

void MapService::focusLost()
{
    setCtrlPressed(false);
}

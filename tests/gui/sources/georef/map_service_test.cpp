/*
 * Checks two flags of the map service, the pressed Control key and the selection coming from the
 * map: when they change, when they signal and when they fall back to false.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QWindow>

#include "sources/georef/map_service.h"
#include "tasks/task.h"

namespace {

TEST(MapService, PropertiesSignalOnlyRealChanges)
{
    MapService map;
    QSignalSpy ctrl(&map, &MapService::ctrlPressedChanged);
    QSignalSpy fromMap(&map, &MapService::selectedFromMapChanged);
    // Both flags start as false, so of these four calls only the first change to true may signal.
    map.setCtrlPressed(false);
    map.setCtrlPressed(true);
    map.setCtrlPressed(true);
    map.setSelectedFromMap(false);
    EXPECT_EQ(ctrl.size(), 1);
    EXPECT_EQ(fromMap.size(), 0);
}

TEST(MapService, ControlCountsAsReleasedWhenTheFocusMoves)
{
    MapService map;
    map.setCtrlPressed(true);
    map.focusLost();
    EXPECT_FALSE(map.ctrlPressed());

    map.setCtrlPressed(true);
    QWindow window;
    window.show();
    window.requestActivate();
    // Emitted by hand, so the result does not depend on the platform really giving the window the
    // focus.
    emit qGuiApp->focusWindowChanged(&window);
    EXPECT_FALSE(map.ctrlPressed());
}

TEST(MapService, SelectingFromTheMapIsMarkedOnlyWhileItRuns)
{
    Task task;
    auto* map = task.findChild<MapService*>();
    ASSERT_NE(map, nullptr);
    QSignalSpy fromMap(map, &MapService::selectedFromMapChanged);
    // The flag is raised and lowered even if no input has the uid.
    map->selectSource(QStringLiteral("no such uid"));
    EXPECT_FALSE(map->selectedFromMap());
    EXPECT_EQ(fromMap.size(), 2);  // true while selecting, false after
    map->hoverSource(QStringLiteral("no such uid"));
    map->unhoverSource();
    map->unselectSource();
}

}  // namespace

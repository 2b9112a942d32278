// The georeferencer works on the first selected input of the task being
// edited: selecting another input moves it there, and once another task is
// edited the first task's selection no longer moves it.

#include <gtest/gtest.h>

#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/registered_services.h"
#include "preview/server/tile_server.h"
#include "sources/georef/georeferencer_service.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "testkit/fixtures.h"

namespace {

class EditedTaskGeoreferencer : public testing::Test {
protected:
    EditedTaskGeoreferencer()
    {
        services.add(new ErrorService);
        services.add(new Namespace);
        services.add(new SettingsService);
        services.add(new TileServer);
        georeferencer = services.add(new GeoreferencerService);
        tasks = services.add(new TasksService);
        tasks->initServices();
    }
    ~EditedTaskGeoreferencer() override { guitest::takeWarnings(QStringLiteral("not registered")); }

    // A small GeoTIFF added to the task's inputs; the new row.
    Source* addInput(Task* task, const std::string& name)
    {
        const std::string path =
            fixtures::writeRaster(folder.file(name), 32, 32, 3, GDT_Byte, 90, {14.0, 49.0, 14.5, 49.5});
        if (!task->sources()->insertInputSource(QString::fromStdString(path), true)) return nullptr;
        return task->sources()->getSource(0);
    }

    fixtures::TempFolder folder;  // outlives the services and their inputs
    guitest::RegisteredServices services;
    GeoreferencerService* georeferencer = nullptr;
    TasksService* tasks = nullptr;
};

TEST_F(EditedTaskGeoreferencer, FollowsTheSelectedInput)
{
    ASSERT_TRUE(tasks->newTask());
    Task* first = tasks->active();
    Source* a = addInput(first, "a.tif");
    Source* b = addInput(first, "b.tif");
    ASSERT_TRUE(a && b);
    first->sources()->setSelected(a);
    EXPECT_EQ(georeferencer->source(), a);
    first->sources()->setSelected(b);
    EXPECT_EQ(georeferencer->source(), b);

    ASSERT_TRUE(tasks->newTask());
    Task* second = tasks->active();
    Source* c = addInput(second, "c.tif");
    Source* d = addInput(second, "d.tif");
    ASSERT_TRUE(c && d);
    second->sources()->setSelected(d);
    second->sources()->setSelected(c);
    EXPECT_EQ(georeferencer->source(), c);
    first->sources()->setSelected(a);
    EXPECT_EQ(georeferencer->source(), c) << "a task no longer edited moved the georeferencer";
}

}  // namespace

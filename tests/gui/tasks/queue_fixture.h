#pragma once
// The task queue with the services it works with, registered as the loader
// does, and helpers that give a task a small render job.

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include "guitestkit/job_preparation_wait.h"
#include "app/messages/error_service.h"
#include "fakes/recording_analytics.h"
#include "fakes/recording_cloud_push.h"
#include "job/tiling_job.h"
#include "testkit/fixtures.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/registered_services.h"
#include "tasks/render_service.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"

namespace guitest {

class QueueTest : public testing::Test {
protected:
    QueueTest()
    {
        tasks = services.add(new TasksService);
        errors = services.add(new ErrorService);
        analytics = services.add(new fakes::RecordingAnalyticsService);
        render = services.add(new RenderService);
        cloud = services.add(new fakes::RecordingCloudPushService);
        tasks->initServices();
    }
    ~QueueTest() override { takeWarnings(QStringLiteral("not registered")); }

    // A new active task of the workflow, queued unless told otherwise.
    Task* addTask(Task::Workflow workflow, bool queue = true)
    {
        EXPECT_TRUE(tasks->newTask());
        Task* task = tasks->active();
        task->setWorkflow(workflow);
        if (queue) tasks->enqueueActiveTask();
        return task;
    }

    // A render task over `arguments` (the console tiler's options and inputs).
    Task* addRender(const std::vector<std::string>& arguments, bool queue = true)
    {
        Task* task = addTask(Task::Rendering, false);
        std::vector<const char*> pointers;
        for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
        ErrorInfo error;
        EXPECT_EQ(task->tiler()->job()->parseArguments(static_cast<int>(pointers.size()), pointers.data(), &error),
                  0)
            << (error.message ? *error.message : std::string());
        task->tiler()->init();
        EXPECT_TRUE(guitest::reInitAndWait(task->tiler()));
        if (queue) tasks->enqueueActiveTask();
        return task;
    }

    // Turns the event loop until the condition holds (or a minute passes).
    template <class Condition>
    bool turnUntil(Condition condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 60000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
        return true;
    }

    // One turn of the event loop: what was posted runs, nothing later.
    static void turn() { QCoreApplication::processEvents(); }

    bool idle()
    {
        return turnUntil([this] { return !tasks->running(); });
    }

    RegisteredServices services;
    TasksService* tasks;
    ErrorService* errors;
    fakes::RecordingAnalyticsService* analytics;
    RenderService* render;
    fakes::RecordingCloudPushService* cloud;
    fixtures::TempFolder folder;
};

}  // namespace guitest

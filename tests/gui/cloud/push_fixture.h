#pragma once
// The task queue with the cloud push service and the bucket map list, as the
// loader registers them, over a folder engine: buckets are folders of the
// test's temporary folder.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "cloud/cloud_push_maps.h"
#include "cloud/cloud_push_service.h"
#include "fakes/folder_push_engine.h"
#include "fakes/recording_analytics.h"
#include "preview/server/tile_server.h"
#include "testkit/backstop.h"
#include "testkit/fixtures.h"
#include "guitestkit/message_capture.h"
#include "testkit/program_run.h"
#include "guitestkit/registered_services.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"

namespace guitest {

class PushTest : public testing::Test {
protected:
    PushTest() : engine(QString::fromStdString(folder.path()))
    {
        tasks = services.add(new TasksService);
        services.add(new ErrorService);
        settings = services.add(new SettingsService);
        settings->initialize();
        analytics = services.add(new fakes::RecordingAnalyticsService);
        services.add(new Namespace);
        services.add(new TileServer);
    }
    ~PushTest() override { takeWarnings(QStringLiteral("not registered")); }

    // The two cloud services, made after the peers a test registered.
    void addCloudServices()
    {
        maps = services.add(new CloudPushMaps);
        push = services.add(new CloudPushService);
        tasks->initServices();
    }

    // A task of `cloud`, titled, that the task list's options name.
    Task* optionsTask(int cloud, const QString& title)
    {
        EXPECT_TRUE(tasks->newTask());
        Task* task = tasks->active();
        task->setWorkflow(Task::Uploading);
        task->setCloud(cloud);
        task->setTilesetTitle(title);
        tasks->setOptions(task);
        return task;
    }

    // A map in a bucket folder ("unnamed" without a name), listed with these texts.
    void addMap(const QString& bucket, const QStringList& row) const
    {
        const QString name = row.value(0).isEmpty() ? QStringLiteral("unnamed") : row.value(0);
        const QString mapFolder = engine.state->root + '/' + bucket + '/' + name;
        QDir().mkpath(mapFolder);
        QFile file(mapFolder + QStringLiteral("/map.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonArray::fromStringList(row)).toJson());
    }
    bool mapExists(const QString& bucket, const QString& name) const
    {
        return QDir(engine.state->root + '/' + bucket + '/' + name).exists();
    }

    // A tile set made by the console tiler from a small raster.
    QString tileset(const std::string& name)
    {
        const std::string raster =
            fixtures::writeRaster(folder.file(name + ".tif"), 32, 32, 3, GDT_Byte, 90, {1.0, 1.0, 9.0, 9.0});
        const fixtures::ProgramResult result =
            fixtures::runProgram(VELMORA_ENGINE_PATH, {"-zoom", "0", "1", "-o", folder.file(name), raster});
        EXPECT_EQ(result.status, 0) << result.errors;
        return QString::fromStdString(folder.file(name));
    }

    // Turns the event loop until the condition holds; false only when the
    // backstop passed first.
    template <class Condition>
    static bool turnUntil(Condition condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > fixtures::kBackstopMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
        return true;
    }

    fixtures::TempFolder folder;
    fakes::ScopedFolderPushEngine engine;
    RegisteredServices services;
    TasksService* tasks = nullptr;
    SettingsService* settings = nullptr;
    fakes::RecordingAnalyticsService* analytics = nullptr;
    CloudPushMaps* maps = nullptr;
    CloudPushService* push = nullptr;
};

}  // namespace guitest

#pragma once
// Sources opened as inputs of a real task, with the global services they
// find registered and every shown message recorded. Rasters are written with
// GDAL into the test's own folder.

#include <gdal_priv.h>

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "fakes/recording_tasks.h"
#include "sources/inputs/source/source.h"
#include "guitestkit/message_recorder.h"
#include "guitestkit/registered_services.h"
#include "tasks/task.h"

namespace guitest {

class SourceTest : public testing::Test {
protected:
    SourceTest()
    {
        tasks = services.add(new fakes::RecordingTasksService);
        errors = services.add(new ErrorService);
        services.add(new Namespace);
        services.add(new SettingsService);
        messages = std::make_unique<MessageRecorder>(errors);
        task = std::make_unique<Task>();
    }

    std::string file(const std::string& name) const { return (folder.path() + QLatin1Char('/')).toStdString() + name; }

    // Opens the file as an input of the task; null when it does not open.
    Source* open(const std::string& path, bool standalone = false)
    {
        auto* source = new Source(task->sources());
        if (source->openFile(QString::fromStdString(path), standalone)) return source;
        delete source;
        return nullptr;
    }

    // Loads a cutline file as the dialog does; true once its read, made off
    // this thread, has been applied or refused.
    static bool loadCutline(Source* source, const std::string& path)
    {
        source->loadCutlineFile(QString::fromStdString(path));
        return QTest::qWaitFor([source] { return !source->cutlineLoading(); }, 120000);
    }

    // A north-up raster over (west, south, east, north) in EPSG:4326 unless
    // `srs` says otherwise (empty: no georeference at all).
    static std::string raster(const std::string& path, int bands, GDALDataType type,
                              std::vector<double> box = {10, 44.44, 12.56, 47}, int epsg = 4326,
                              const std::function<void(GDALDataset&)>& adjust = {}, int size = 64)
    {
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), size, size, bands, type, nullptr));
        if (!box.empty()) {
            double transform[6] = {box[0], (box[2] - box[0]) / size, 0, box[3], 0, -(box[3] - box[1]) / size};
            dataset->SetGeoTransform(transform);
            OGRSpatialReference srs;
            srs.importFromEPSG(epsg);
            dataset->SetSpatialRef(&srs);
        }
        if (adjust) adjust(*dataset);
        return path;
    }

    QTemporaryDir folder;  // outlives the services and the previews they still make
    RegisteredServices services;
    fakes::RecordingTasksService* tasks = nullptr;
    ErrorService* errors = nullptr;
    std::unique_ptr<MessageRecorder> messages;
    std::unique_ptr<Task> task;  // deleted first, with its Sources
};

}  // namespace guitest

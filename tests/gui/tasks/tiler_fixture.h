#pragma once
// A task over real settings and messages: the error service answers every
// message and question at once (with `answer`) and records what it showed,
// file dialogs are answered by a recording chooser, and GDAL-made rasters
// serve as inputs.

#include <QTimer>

#include <gtest/gtest.h>

#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "fakes/recording_analytics.h"
#include "fakes/recording_file_chooser.h"
#include "fakes/recording_tasks.h"
#include "job/tiling_job.h"
#include "testkit/fixtures.h"
#include "guitestkit/gui_environment.h"
#include "guitestkit/registered_services.h"
#include "tasks/task.h"
#include "tasks/tiler_service.h"

namespace guitest {

struct DetailedMessage {
    int type;
    QString title;
    QString text;
    QString details;
};

class TilerTest : public testing::Test {
protected:
    TilerTest()
    {
        services.add(new fakes::RecordingTasksService);
        errors = services.add(new ErrorService);
        services.add(new fakes::RecordingAnalyticsService);
        services.add(new Namespace);
        settings = services.add(new SettingsService);
        settings->initialize();
        QObject::connect(errors, &ErrorService::showErrorMessage, errors,
                         [this](int type, const QString& title, const QString& text, const QString& details) {
                             shown.append({type, title, text, details});
                             QTimer::singleShot(0, errors, [this] { errors->setAnswer(answer); });
                         });
    }

    // A new task, its output settings read back from its job.
    std::unique_ptr<Task> newTask() { return std::make_unique<Task>(); }

    // A 0.01-degree EPSG:4326 raster of 256 pixels each way as an input of the job.
    Input* addRaster(TilingJob* job, const std::string& name)
    {
        const std::string path = fixtures::writeRaster(folder.file(name), 256, 256, 3, GDT_Byte, 90,
                                                       {14.0, 49.99, 14.01, 50.0});
        ErrorInfo error;
        Input* input = job->addInput(path, &error);
        EXPECT_NE(input, nullptr) << errorMessage(&error);
        return input;
    }

    QStringList shownTexts() const
    {
        QStringList texts;
        for (const DetailedMessage& message : shown) texts.append(message.text);
        return texts;
    }

    fixtures::TempFolder folder;  // outlives the services and the previews they still make
    RegisteredServices services;
    ErrorService* errors = nullptr;
    SettingsService* settings = nullptr;
    fakes::RecordingFileChooser chooser;
    QList<DetailedMessage> shown;
    ErrorService::UserAnswer answer = ErrorService::Yes;
};

}  // namespace guitest

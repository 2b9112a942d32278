#pragma once
// A task's input list over a task of its own, with the global services it
// looks up registered, and rows made of unopened Sources.

#include <memory>

#include <QList>

#include <gtest/gtest.h>

#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "fakes/recording_analytics.h"
#include "preview/server/tile_server.h"
#include "sources/inputs/list/source_service.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/registered_services.h"
#include "tasks/task.h"

namespace guitest {

// The input list with the test's way in: Sources become rows directly.
class OpenInputList : public SourceService {
public:
    using SourceService::SourceService;
    using SourceService::insertOpenedSource;

    // `count` new rows; the last made is row 0.
    QList<Source*> addRows(int count)
    {
        QList<Source*> made;
        for (int i = 0; i < count; ++i) {
            made.append(new Source());
            insertOpenedSource(made.last());
        }
        return made;
    }
};

class InputListTest : public testing::Test {
protected:
    InputListTest()
    {
        errors = services.add(new ErrorService);
        services.add(new fakes::RecordingAnalyticsService);
        services.add(new TileServer);
        task = std::make_unique<Task>();
        takeWarnings(QStringLiteral("not registered"));
        list = new OpenInputList(task.get());
        takeWarnings(QStringLiteral("not registered"));
    }

    // Sources made without the settings service say so; that is expected.
    void TearDown() override { takeWarnings(QStringLiteral("SettingsService not registered")); }

    RegisteredServices services;
    ErrorService* errors = nullptr;
    std::unique_ptr<Task> task;
    OpenInputList* list = nullptr;
};

}  // namespace guitest

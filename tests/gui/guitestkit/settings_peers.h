#pragma once
// A settings service with the services it finds at construction (recording
// tasks and analytics, a real ErrorService, the identity), registered in the
// caller's scope, and the tasks following its changes, as the loader would:
// for tests that start the settings more than once, with other stored values
// each time.

#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "fakes/recording_analytics.h"
#include "fakes/recording_tasks.h"
#include "guitestkit/registered_services.h"
#include "tasks/settings_connection.h"

namespace guitest {

struct SettingsPeers {
    ErrorService* errors = nullptr;
    fakes::RecordingAnalyticsService* analytics = nullptr;
    SettingsService* settings = nullptr;
};

inline SettingsPeers addSettingsWithPeers(RegisteredServices& services)
{
    SettingsPeers peers;
    auto* tasks = services.add(new fakes::RecordingTasksService);
    peers.errors = services.add(new ErrorService);
    peers.analytics = services.add(new fakes::RecordingAnalyticsService);
    services.add(new Namespace);
    peers.settings = services.add(new SettingsService);
    connectSettingsToTasks(*peers.settings, *tasks);
    peers.settings->initialize();
    return peers;
}

}  // namespace guitest

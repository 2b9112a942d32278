#pragma once
// A settings service with the services it finds at construction (recording
// tasks and analytics, a real ErrorService, the identity), registered in the
// caller's scope as the loader would: for tests that start the settings more
// than once, with other stored values each time.

#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "fakes/recording_analytics.h"
#include "fakes/recording_tasks.h"
#include "support/registered_services.h"

namespace guitest {

struct SettingsPeers {
    ErrorService* errors = nullptr;
    fakes::RecordingAnalyticsService* analytics = nullptr;
    SettingsService* settings = nullptr;
};

inline SettingsPeers addSettingsWithPeers(RegisteredServices& services)
{
    SettingsPeers peers;
    services.add(new fakes::RecordingTasksService);
    peers.errors = services.add(new ErrorService);
    peers.analytics = services.add(new fakes::RecordingAnalyticsService);
    services.add(new Namespace);
    peers.settings = services.add(new SettingsService);
    peers.settings->initialize();
    return peers;
}

}  // namespace guitest

/*
 * Builds the Google endpoints from the settings store, reading it anew on each call, so a changed
 * setting takes effect with the next call.
 */
#include "cloud/google_drive_settings.h"

#include "app/settings/service_address.h"
#include "app/settings/service_defaults.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"

GoogleEndpoints googleEndpointsFromSettings()
{
    const SettingsStore store;
    const auto address = [&store](const QString& key, const char* fallback) {
        // The check runs on whichever value was chosen, so a built-in address must pass it too.
        return ServiceAddress::checked(key, store.value(key, QString::fromUtf8(fallback)).toString());
    };
    // Filled by position: the order must match the members of GoogleEndpoints.
    return GoogleEndpoints{address(SettingsKeys::googleAuthService, VELMORA_GOOGLE_AUTH_SERVICE),
                           address(SettingsKeys::googleApiService, VELMORA_GOOGLE_API_SERVICE),
                           store.value(SettingsKeys::googleClientId).toString(),
                           store.value(SettingsKeys::googleClientSecret).toString()};
}

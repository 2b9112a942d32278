/*
 * Turns stored settings into one filled UploadConfiguration, falling back to built-in defaults key
 * by key. Addresses pass through a shared check and the two time limits through a lower bound,
 * while the token is read by a separate function and is not part of the struct.
 */
#include "upload/upload_configuration.h"

#include "app/settings/service_address.h"
#include "app/settings/service_defaults.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"

namespace {

// The check runs on whichever address was chosen, so a built-in fallback has to pass it too.
QUrl checkedAddress(const SettingsStore& store, const QString& key, const char* fallback)
{
    return ServiceAddress::checked(key, store.value(key, QString::fromUtf8(fallback)).toString());
}

// The stored whole number of `key`, when there is one at or above `least`.
int storedNumber(const SettingsStore& store, const QString& key, int least, int fallback)
{
    bool ok = false;
    const int value = store.value(key).toInt(&ok);
    // Text that is no number leaves ok false and gives the fallback, as does a value below least:
    // a stored 0 is kept for the processing limit (least 0) but replaced for the transfer timeout
    // (least 1).
    return ok && value >= least ? value : fallback;
}

}  // namespace

UploadConfiguration UploadConfiguration::read(const SettingsStore& store)
{
    UploadConfiguration configuration;
    configuration.cloudSite = checkedAddress(store, SettingsKeys::cloudSite, VELMORA_CLOUD_SITE);
    configuration.ingestService = checkedAddress(store, SettingsKeys::ingestService, VELMORA_INGEST_SERVICE);
    configuration.supportSite =
        checkedAddress(store, SettingsKeys::supportSite, VELMORA_SUPPORT_SITE).toString();
    configuration.measurementService =
        checkedAddress(store, SettingsKeys::measurementService, VELMORA_MEASUREMENT_SERVICE);
    // The fallback comes from a default-constructed struct, so the default number is kept in the
    // header alone.
    configuration.processingTimeoutSeconds =
        storedNumber(store, processingTimeoutKey, 0, UploadConfiguration{}.processingTimeoutSeconds);
    configuration.transferTimeoutMilliseconds =
        storedNumber(store, transferTimeoutKey, 1, UploadConfiguration{}.transferTimeoutMilliseconds);
    return configuration;
}

QString storedCloudToken(const SettingsStore& store)
{
    return store.value(SettingsKeys::cloudToken, QString()).toString();
}

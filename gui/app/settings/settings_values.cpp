// Setters of the settings edited in the global settings window: each records
// its change, stores the value and signals it; the store is written on save.

#include "app/settings/settings_keys.h"
#include "app/settings/settings_service.h"

namespace keys = SettingsKeys;

// Like the plain setters below, this hands setRecorded() a key, the member, the new value and the
// change signal. The four must belong to the same setting, or one setting would be stored or
// announced as another. No range is checked here.
void SettingsService::setResampling(int value)
{
    setRecorded(keys::resampling, resampling_, value, &SettingsService::resamplingChanged);
}

void SettingsService::setResamplingOverviews(int value)
{
    setRecorded(keys::resamplingOverviews, resamplingOverviews_, value,
                &SettingsService::resamplingOverviewsChanged);
}

void SettingsService::setTilingScheme(int value)
{
    setRecorded(keys::tilingScheme, tilingScheme_, value, &SettingsService::tilingSchemeChanged);
}

void SettingsService::setSparseOutput(int value)
{
    setRecorded(keys::sparseOutput, sparseOutput_, value, &SettingsService::sparseOutputChanged);
}

void SettingsService::setEcwRamUsage(int value)
{
    setRecorded(keys::ecwRamUsage, ecwRamUsage_, value, &SettingsService::ecwRamUsageChanged);
}

void SettingsService::setJpegAllowLarge(bool value)
{
    setRecorded(keys::jpegAllowLarge, jpegAllowLarge_, value,
                &SettingsService::jpegAllowLargeChanged);
}

// The stored key is proxySystem, while the member and the signal are named after useSystemProxy.
void SettingsService::setUseSystemProxy(bool value)
{
    setRecorded(keys::proxySystem, useSystemProxy_, value, &SettingsService::useSystemProxyChanged);
}

void SettingsService::setOfferGeoreferences(bool value)
{
    setRecorded(keys::offerGeoreferences, offerGeoreferences_, value,
                &SettingsService::offerGeoreferencesChanged);
}

void SettingsService::setMBTilesCompatibility(bool value)
{
    setRecorded(keys::mbtilesCompatibility, mbtilesCompatibility_, value,
                &SettingsService::MBTilesCompatibilityChanged);
}

void SettingsService::setSrsSaveEpsg(bool value)
{
    setRecorded(keys::srsSaveEpsg, srsSaveEpsg_, value, &SettingsService::srsSaveEpsgChanged);
}

// The text is passed on as given: nothing is trimmed here, and an empty string takes the same
// path.
void SettingsService::setGoogleMapsAPIKey(const QString& value)
{
    setRecorded(keys::googleMapsApiKey, googleMapsApiKey_, value,
                &SettingsService::googleMapsAPIKeyChanged);
}

// With no watermark in use the opacity stays as it is; the tasks forget
// theirs.
void SettingsService::setWatermarkOpacity(int opacity)
{
    // When an image is chosen while no watermark is in use, useWatermark_ changes only once the
    // file has been read and built. An opacity set during that read therefore still ends here.
    if (useWatermark_ == NoWatermark) {
        // Nothing is recorded on this path: with 40 held and 70 asked for, the member stays 40.
        emit watermarkOpacityUnset();
        return;
    }
    setRecorded(keys::watermarkOpacity, watermarkOpacity_, opacity,
                &SettingsService::watermarkOpacityChanged);
}

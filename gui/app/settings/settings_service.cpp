/*
 * Holds the program's settings in memory and keeps them in step with the store. The constructor
 * reads the markers, runs the migrations and then reads all settings; initialize() follows as a
 * second step and fetches the usage service. After that, values take one of two ways: edits of the
 * settings window wait as pending changes, while the setters here write at once. Service addresses
 * are kept as plain text and checked each time they are asked for. A failed commit leads to one
 * message, held back until both the QML root and the error service are there.
 */
#include "app/settings/settings_service.h"

#include <string>

#include <QDir>
#include <QFontDatabase>

#include "app/framework/rich_text.h"
#include "app/framework/usage_events.h"
#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_defaults.h"
#include "app/settings/settings_keys.h"
#include "app/settings/service_defaults.h"
#include "app/settings/service_address.h"
#include "app/utils/temp_folders.h"
#include "job/base/utilities.h"

namespace keys = SettingsKeys;

// Each folder is described by its two keys, two standard locations, usage label and two signals,
// so that the shared folder code serves all four. The values must stay in the order of the fields
// in DialogFolder. The last three start out empty and are filled when readKeys calls readFolder.
SettingsService::SettingsService(QObject* parent)
    : QObject(parent),
      addFolder_{keys::customAdd, keys::addPath, QStandardPaths::PicturesLocation,
                 QStandardPaths::PicturesLocation, QStringLiteral("settings-paths-add"),
                 &SettingsService::useCustomAddChanged, &SettingsService::addPathChanged,
                 false, {}, {}},
      viewFolder_{keys::customView, keys::viewPath, QStandardPaths::PicturesLocation,
                  QStandardPaths::DesktopLocation, QStringLiteral("settings-paths-view"),
                  &SettingsService::useCustomViewChanged, &SettingsService::viewPathChanged,
                 false, {}, {}},
      renderFolder_{keys::customRender, keys::renderPath, QStandardPaths::DesktopLocation,
                    QStandardPaths::DesktopLocation, QStringLiteral("settings-paths-render"),
                    &SettingsService::useCustomRenderChanged, &SettingsService::renderPathChanged,
                 false, {}, {}},
      tasksFolder_{keys::customProjects, keys::projectsPath, QStandardPaths::DesktopLocation,
                   QStandardPaths::DesktopLocation, QStringLiteral("settings-paths-project"),
                   &SettingsService::useCustomTasksChanged, &SettingsService::tasksPathChanged,
                 false, {}, {}},
      scrambler_(CredentialScrambler::keyFor(CredentialScrambler::passPhrase()))
{
    ServiceManager* registry = ServiceManager::instance();
    errorService_ = registry->get<ErrorService>();
    // The markers come first so that they are known while the migrations run, and the settings are
    // read only afterwards, so that they include whatever the migrations brought into the store.
    readMarkers();
    runMigrations();
    readKeys();
    runningAutotest_ = QString::fromLocal8Bit(qgetenv("RUNNING_AUTOTEST")) == QLatin1String("yes");
    // A skipped version is not carried over from one start to the next. The commit is made only
    // when there was something to remove.
    if (store_.contains(keys::updaterSkippedVersion)) {
        store_.remove(keys::updaterSkippedVersion);
        commitStore();
    }
    // Chosen once per start and kept, so tempPath() gives the same system folder for the whole
    // run.
    std::string workingFolder;
    chooseWorkingTempDirectory(&workingFolder);
    systemTempFolder_ = QString::fromStdString(workingFolder);
}

SettingsService::~SettingsService() = default;

// Kept apart from the constructor, so the usage service is looked up only when this is called.
// Code that sends usage labels tests the pointer first.
void SettingsService::initialize()
{
    analyticsService_ = ServiceManager::instance()->get<UsageEvents>();
    loadConfiguredWatermark();
}

// Loads the members directly, without signals or pending changes. The second argument of each read
// is the default for a setting that is not stored.
void SettingsService::readKeys()
{
    const SettingsStore& s = store_;
    // These four defaults are repeated in removeTaskDefaults and have to match there.
    resampling_ = s.value(keys::resampling, 1).toInt();
    resamplingOverviews_ = s.value(keys::resamplingOverviews, 1).toInt();
    tilingScheme_ = s.value(keys::tilingScheme, 0).toInt();
    sparseOutput_ = s.value(keys::sparseOutput, 0).toInt();
    ecwRamUsage_ = s.value(keys::ecwRamUsage, 80).toInt();
    jpegAllowLarge_ = s.value(keys::jpegAllowLarge, false).toBool();
    useSystemProxy_ = s.value(keys::proxySystem, true).toBool();
    offerGeoreferences_ = s.value(keys::offerGeoreferences, true).toBool();
    mbtilesCompatibility_ = s.value(keys::mbtilesCompatibility, false).toBool();
    srsSaveEpsg_ = s.value(keys::srsSaveEpsg, true).toBool();
    googleMapsApiKey_ = s.value(keys::googleMapsApiKey).toString();

    useWatermark_ = s.value(keys::watermarkUse, 0).toInt();
    watermarkPath_ = s.value(keys::watermarkPath).toString();
    watermarkText_ = s.value(keys::watermarkText).toString();
    watermarkFontSize_ = s.value(keys::watermarkFontSize, 11).toInt();
    // A family can be stored and later uninstalled. The default then takes its place in memory,
    // while the stored name stays and counts again once the font is back.
    const QString family = s.value(keys::watermarkFontFamily).toString();
    watermarkFontFamily_ = family.isEmpty() || !QFontDatabase::families().contains(family)
                               ? SettingsDefaults::monospaceFamily()
                               : family;
    watermarkOpacity_ = s.value(keys::watermarkOpacity, 100).toInt();

    useSystemTemp_ = s.value(keys::systemTemp, true).toBool();
    // Without a stored folder the member is left as it is.
    if (s.contains(keys::tempPath)) tempPath_ = s.value(keys::tempPath, QDir::tempPath()).toString();
    for (DialogFolder* folder : {&addFolder_, &viewFolder_, &renderFolder_, &tasksFolder_})
        readFolder(*folder);
    saveSelectedPaths_ = s.value(keys::saveSelectedPaths, false).toBool();
    rememberSelectedPaths_ = s.value(keys::rememberSelectedPaths, false).toBool();
    // Falls back on the desktop folder, or on the home folder when there is no desktop.
    lastSupportPath_ = s.value(keys::lastSupportPath,
                               SettingsDefaults::folder(QStandardPaths::DesktopLocation)).toString();

    betaTester_ = s.value(keys::betaTester, false).toBool();
    isLicenseAccepted_ = s.value(keys::isLicenseAccepted, false).toBool();
    termsAccepted_ = s.value(keys::termsAccepted, false).toBool();
    cloudTemplateContent_ = s.value(keys::cloudTemplateContent).toString();
    cloudTemplateFilename_ = s.value(keys::cloudTemplateFilename).toString();
    cloudToken_ = s.value(keys::cloudToken).toString();
    readCredentials();
    basemapLinks_ = s.value(keys::basemapLinks).toStringList();
    readServiceKeys();

    // Read a second time because the migrations have run since the constructor's first read.
    readMarkers();
}

// A stored value replaces the one built into the program. The texts are kept as they are; an
// address that is not allowed is turned away only in the getters below.
void SettingsService::readServiceKeys()
{
    const SettingsStore& s = store_;
    // QStringLiteral makes the string at compile time, so each VELMORA_ macro must expand to a
    // string literal.
    georeferencerService_ =
        s.value(keys::georeferencerService, QStringLiteral(VELMORA_GEOREFERENCER_SERVICE)).toString();
    crsSearchService_ = s.value(keys::crsSearchService, QStringLiteral(VELMORA_CRS_SEARCH_SERVICE)).toString();
    mapApiService_ = s.value(keys::mapApiService, QStringLiteral(VELMORA_MAP_API_SERVICE)).toString();
    cloudSite_ = s.value(keys::cloudSite, QStringLiteral(VELMORA_CLOUD_SITE)).toString();
    ingestService_ = s.value(keys::ingestService, QStringLiteral(VELMORA_INGEST_SERVICE)).toString();
    supportSite_ = s.value(keys::supportSite, QStringLiteral(VELMORA_SUPPORT_SITE)).toString();
    gcsHost_ = s.value(keys::gcsHost, QStringLiteral(VELMORA_GCS_HOST)).toString();
    azureHostSuffix_ = s.value(keys::azureHostSuffix, QStringLiteral(VELMORA_AZURE_HOST_SUFFIX)).toString();
    updatesService_ = s.value(keys::updatesService, QStringLiteral(VELMORA_UPDATES_SERVICE)).toString();
    measurementService_ = s.value(keys::measurementService, QStringLiteral(VELMORA_MEASUREMENT_SERVICE)).toString();
    docsSite_ = s.value(keys::docsSite, QStringLiteral(VELMORA_DOCS_SITE)).toString();
    helpCentre_ = s.value(keys::helpCentre, QStringLiteral(VELMORA_HELP_CENTRE)).toString();
    webSite_ = s.value(keys::webSite, QStringLiteral(VELMORA_WEB_SITE)).toString();
    dataSite_ = s.value(keys::dataSite, QStringLiteral(VELMORA_DATA_SITE)).toString();
    bboxTool_ = s.value(keys::bboxTool, QStringLiteral(VELMORA_BBOX_TOOL)).toString();
    supportKeyId_ = s.value(keys::supportKeyId, QStringLiteral(VELMORA_SUPPORT_KEY_ID)).toString();
    supportSigningKey_ = s.value(keys::supportSigningKey, QStringLiteral(VELMORA_SUPPORT_SIGNING_KEY)).toString();
    georeferencerPageKey_ =
        s.value(keys::georeferencerPageKey, QStringLiteral(VELMORA_GEOREFERENCER_PAGE_KEY)).toString();
    georeferencerPreviousPageKey_ =
        s.value(keys::georeferencerPreviousPageKey, QStringLiteral(VELMORA_GEOREFERENCER_PREVIOUS_PAGE_KEY))
            .toString();
}

// This and the address getters below check on every call, so callers must be ready for an empty
// address. Plain http to a loopback host passes, while plain http to any other host comes back
// empty and leaves a log line naming the setting. The key is passed for that line only; the
// address comes from the member.
QUrl SettingsService::georeferencerService() const
{
    return ServiceAddress::checked(keys::georeferencerService, georeferencerService_);
}

QUrl SettingsService::crsSearchService() const
{
    return ServiceAddress::checked(keys::crsSearchService, crsSearchService_);
}

QUrl SettingsService::mapApiService() const
{
    return ServiceAddress::checked(keys::mapApiService, mapApiService_);
}

QUrl SettingsService::cloudSite() const
{
    return ServiceAddress::checked(keys::cloudSite, cloudSite_);
}

QUrl SettingsService::ingestService() const
{
    return ServiceAddress::checked(keys::ingestService, ingestService_);
}

QUrl SettingsService::supportSite() const
{
    return ServiceAddress::checked(keys::supportSite, supportSite_);
}

QUrl SettingsService::gcsHost() const
{
    return ServiceAddress::checked(keys::gcsHost, gcsHost_);
}

QUrl SettingsService::updatesService() const
{
    return ServiceAddress::checked(keys::updatesService, updatesService_);
}

QUrl SettingsService::measurementService() const
{
    return ServiceAddress::checked(keys::measurementService, measurementService_);
}

QUrl SettingsService::docsSite() const
{
    return ServiceAddress::checked(keys::docsSite, docsSite_);
}

QUrl SettingsService::helpCentre() const
{
    return ServiceAddress::checked(keys::helpCentre, helpCentre_);
}

QUrl SettingsService::webSite() const
{
    return ServiceAddress::checked(keys::webSite, webSite_);
}

QUrl SettingsService::dataSite() const
{
    return ServiceAddress::checked(keys::dataSite, dataSite_);
}

QUrl SettingsService::bboxTool() const
{
    return ServiceAddress::checked(keys::bboxTool, bboxTool_);
}

// Refreshes the five markers from the store, false where nothing is stored. It sends no signals,
// so it can be repeated.
void SettingsService::readMarkers()
{
    const SettingsStore& s = store_;
    markers_.v12_0 = s.value(keys::v12_0_Restored, false).toBool();
    markers_.v11_3 = s.value(keys::v11_3_Restored, false).toBool();
    markers_.v11_2 = s.value(keys::v11_2_Restored, false).toBool();
    markers_.doraviktech = s.value(keys::doraviktechRestored, false).toBool();
    markers_.oldVelmora = s.value(keys::oldDataRecovered, false).toBool();
}

// The single place that decides between the system folder and the user's own. Both are kept, so
// switching the flag loses neither.
QString SettingsService::tempPath() const
{
    return QDir::toNativeSeparators(useSystemTemp_ ? systemTempFolder_ : tempPath_);
}

// Returns the stored id, or creates one on the first call and stores it so that later calls give
// the same. It therefore writes to the store despite reading like a getter.
QString SettingsService::analyticsClientID()
{
    if (store_.contains(keys::analyticsClientId))
        return store_.value(keys::analyticsClientId).toString();
    const Namespace* identity = ServiceManager::instance()->get<Namespace>();
    // A temporary Namespace stands in when none is registered. The id is returned even if the
    // write below fails.
    const QString id = identity ? identity->machineId() : Namespace().machineId();
    writeNow(keys::analyticsClientId, id);
    return id;
}

// ---- Settings written at once -------------------------------------------

void SettingsService::setBetaTester(bool value)
{
    // The pattern of this whole group: the key, the member, the new value and the signal go to
    // setWritten. No pending change is recorded here, so the window's cancel does not undo these.
    setWritten(keys::betaTester, betaTester_, value, &SettingsService::betaTesterChanged);
}

void SettingsService::setIsLicenseAccepted(bool value)
{
    setWritten(keys::isLicenseAccepted, isLicenseAccepted_, value,
               &SettingsService::isLicenseAcceptedChanged);
}

void SettingsService::setTermsAccepted(bool value)
{
    setWritten(keys::termsAccepted, termsAccepted_, value, &SettingsService::termsAcceptedChanged);
}

void SettingsService::setCloudTemplateContent(const QString& value)
{
    setWritten(keys::cloudTemplateContent, cloudTemplateContent_, value,
               &SettingsService::cloudTemplateContentChanged);
}

void SettingsService::setCloudTemplateFilename(const QString& value)
{
    setWritten(keys::cloudTemplateFilename, cloudTemplateFilename_, value,
               &SettingsService::cloudTemplateFilenameChanged);
}

void SettingsService::setCloudToken(const QString& value)
{
    setWritten(keys::cloudToken, cloudToken_, value, &SettingsService::cloudTokenChanged);
}

void SettingsService::setV12_0_Restored(bool restored)
{
    // The markers live together in markers_, and the setter updates the field that readMarkers
    // fills from the same key.
    setWritten(keys::v12_0_Restored, markers_.v12_0, restored, &SettingsService::v12_0_RestoredChanged);
}

void SettingsService::setV11_3_Restored(bool restored)
{
    setWritten(keys::v11_3_Restored, markers_.v11_3, restored, &SettingsService::v11_3_RestoredChanged);
}

void SettingsService::setV11_2_Restored(bool restored)
{
    setWritten(keys::v11_2_Restored, markers_.v11_2, restored, &SettingsService::v11_2_RestoredChanged);
}

void SettingsService::setDoraviktechRestored(bool restored)
{
    setWritten(keys::doraviktechRestored, markers_.doraviktech, restored,
               &SettingsService::doraviktechRestoredChanged);
}

void SettingsService::setOldVelmoraRestored(bool restored)
{
    // The key says "recovered" and the member "restored"; readMarkers uses the same pair, so the
    // two must be kept in step.
    setWritten(keys::oldDataRecovered, markers_.oldVelmora, restored,
               &SettingsService::oldVelmoraRestoredChanged);
}

// ---- Basemap lists --------------------------------------------------------

void SettingsService::addCustomBasemap(const QString& url)
{
    // Added at the end without a check for duplicates, then the whole list is written.
    basemapLinks_.append(url);
    writeNow(keys::basemapLinks, basemapLinks_);
}

void SettingsService::removeBasemap(const QString& url)
{
    const qsizetype index = basemapLinks_.indexOf(url);
    // An unknown link ends here, before the store is touched.
    if (index < 0) return;
    basemapLinks_.removeAt(index);
    // An empty list is removed and not written, so the store looks as it did before the first
    // link.
    if (basemapLinks_.isEmpty())
        store_.remove(keys::basemapLinks);
    else
        store_.write(keys::basemapLinks, basemapLinks_);
    // A selection must not outlive its link. Another selected link stays as it is.
    if (store_.contains(keys::basemapSelected) && store_.value(keys::basemapSelected).toString() == url)
        store_.remove(keys::basemapSelected);
    // One commit covers both the list and the selection.
    commitStore();
}

QString SettingsService::selectedBasemap() const
{
    return store_.value(keys::basemapSelected).toString();
}

// Tells "nothing selected" apart from a stored empty text, which selectedBasemap alone cannot do.
bool SettingsService::hasSelectedBasemap() const
{
    return store_.contains(keys::basemapSelected);
}

void SettingsService::setSelectedBasemap(const QString& url)
{
    writeNow(keys::basemapSelected, url);
}

// ---- The store and the QML root --------------------------------------------

bool SettingsService::writeNow(const QString& key, const QVariant& value)
{
    store_.write(key, value);
    return commitStore();
}

// The common way out for every write of this service, so that no failed commit passes unnoticed.
// Callers that need to react, such as save(), use the result.
bool SettingsService::commitStore()
{
    if (store_.commit()) return true;
    noteStoreFailure();
    return false;
}

// The message waits for the main window: the first writes come before any
// QML exists, and a message queued then would wait for ever.
void SettingsService::noteStoreFailure()
{
    // Two flags do different work: this one stays set, so later failures add no further message,
    // while the pending flag only lasts until the message is posted.
    if (storeFailureNoticed_) return;
    storeFailureNoticed_ = true;
    storeMessagePending_ = true;
    postStoreFailureMessage();
}

void SettingsService::postStoreFailureMessage()
{
    // Called both when a write fails and when the QML root arrives, so the message goes out on
    // whichever happens last. Until all three conditions hold, it stays pending.
    if (!storeMessagePending_ || !qmlRoot_ || !errorService_) return;
    storeMessagePending_ = false;
    const QString text =
        tr("The settings cannot be saved to %1. Changes made now will be lost when "
           "Velmora Engine ends.")
            .arg(plainToRichText(QDir::toNativeSeparators(store_.fileName())));
    // The queued call uses its own copies of the pointer and the text and does not need this
    // object. The error service is also the context of the call, so the call is dropped if that
    // service is destroyed first.
    ErrorService* errors = errorService_;
    QMetaObject::invokeMethod(
        errors, [errors, text] { errors->requestShowMessage(ErrorService::MessageError, text); },
        Qt::QueuedConnection);
}

// Releases a message that was waiting for the window. A null root leaves it waiting.
void SettingsService::setQmlRootObject(QObject* root)
{
    qmlRoot_ = root;
    postStoreFailureMessage();
}

// Searches all levels below the root by object name. The result is null when there is no root yet
// or nothing has that name.
QObject* SettingsService::findQmlObject(const QString& name) const
{
    return qmlRoot_ ? qmlRoot_->findChild<QObject*>(name) : nullptr;
}

void SettingsService::clearCache()
{
    Utils::removeTempRoot();
}

/*
 * Gives each stored setting one constant, so that the code which reads, writes, records and
 * restores a value agrees on its key. The text in quotes is what finds a value in the store:
 * changing it leaves the values users already have behind, while the constant's own name can
 * change freely. The same constants also identify entries in the pending changes of the settings
 * window, and the two lists at the end sort some of them into groups that save() acts on.
 */
#pragma once
// Keys of the per-user settings store, shared by every service that reads the
// settings.

#include <QString>
#include <QStringList>

namespace SettingsKeys {

// The first four are the task defaults. A reset removes them from the store instead of writing
// values, so reads fall back to the defaults in code.
inline const QString resampling = QStringLiteral("resampling");
inline const QString resamplingOverviews = QStringLiteral("resamplingOverviews");
inline const QString tilingScheme = QStringLiteral("tilingScheme");
inline const QString sparseOutput = QStringLiteral("sparseOutput");
// Read with 80 when nothing is stored. It belongs to applicationLevel, so saving a change of it
// announces appSettingsSaved.
inline const QString ecwRamUsage = QStringLiteral("ecwRamUsage");
inline const QString jpegAllowLarge = QStringLiteral("jpegAllowLarge");
inline const QString proxySystem = QStringLiteral("proxySystem");
inline const QString offerGeoreferences = QStringLiteral("offerGeoreferences");
// The stored text begins with capitals here and in the next key, unlike the constants; the
// spelling has to stay as it is.
inline const QString mbtilesCompatibility = QStringLiteral("MBTilesCompatibility");
inline const QString srsSaveEpsg = QStringLiteral("SrsSaveEpsg");
inline const QString googleMapsApiKey = QStringLiteral("googleMapsApiKey");

// Outside services and the georeferencer page's cipher keys.
inline const QString georeferencerService = QStringLiteral("services/georeferencer");
// The settings service reads these addresses with a built-in value to fall back on, and checks
// them when they are asked for, not when they are read.
inline const QString crsSearchService = QStringLiteral("services/crsSearch");
inline const QString mapApiService = QStringLiteral("services/mapApi");
inline const QString cloudSite = QStringLiteral("services/cloudSite");
// Cloud publishing: the ingest service (with its version path), the support
// site named in error texts, the bucket hosts of Google Cloud Storage and the
// host suffix of Azure blob storage.
inline const QString ingestService = QStringLiteral("services/ingest");
inline const QString supportSite = QStringLiteral("services/supportSite");
// Checked as an address like the others, so the value needs its scheme; a bare host name would
// come back as an empty address.
inline const QString gcsHost = QStringLiteral("services/gcsHost");
// Only the end of a host name, so it is kept as plain text and not as an address.
inline const QString azureHostSuffix = QStringLiteral("services/azureHostSuffix");
// Updates, usage events and the hosts of tagged links (origins).
inline const QString measurementService = QStringLiteral("services/measurement");
inline const QString updatesService = QStringLiteral("services/updates");
inline const QString docsSite = QStringLiteral("services/docsSite");
inline const QString helpCentre = QStringLiteral("services/helpCentre");
inline const QString webSite = QStringLiteral("services/webSite");
inline const QString dataSite = QStringLiteral("services/dataSite");
inline const QString bboxTool = QStringLiteral("services/bboxTool");
// The key that signs support requests of users who are not signed in.
inline const QString supportKeyId = QStringLiteral("support/keyId");
// Read separately from the key id above, each with its own built-in value; whoever replaces one in
// the store has to replace the other as well.
inline const QString supportSigningKey = QStringLiteral("support/signingKey");
inline const QString georeferencerPageKey = QStringLiteral("georeferencer/pageKey");
inline const QString georeferencerPreviousPageKey = QStringLiteral("georeferencer/previousPageKey");
// Google sign-in and Drive hosts, and the program's Google client registration.
inline const QString googleAuthService = QStringLiteral("services/googleAuth");
inline const QString googleApiService = QStringLiteral("services/googleApi");
inline const QString googleClientId = QStringLiteral("google/clientId");
inline const QString googleClientSecret = QStringLiteral("google/clientSecret");

// Stored as a number. The usage labels in sendSaveScreens take 0 as no watermark, 1 as an image
// and 2 as a text.
inline const QString watermarkUse = QStringLiteral("watermark/use");
inline const QString watermarkPath = QStringLiteral("watermark/path");
inline const QString watermarkText = QStringLiteral("watermark/text");
inline const QString watermarkFontSize = QStringLiteral("watermark/fontSize");
// A stored family that is not installed is replaced by the monospace default when the settings are
// read.
inline const QString watermarkFontFamily = QStringLiteral("watermark/fontFamily");
inline const QString watermarkOpacity = QStringLiteral("watermark/opacity");

// While this is true, paths/tempPath is kept but not used.
inline const QString systemTemp = QStringLiteral("paths/systemTemp");
inline const QString tempPath = QStringLiteral("paths/tempPath");
// From here each custom flag goes with the path after it: the path counts only while its flag is
// true.
inline const QString customAdd = QStringLiteral("paths/customAdd");
inline const QString addPath = QStringLiteral("paths/addPath");
inline const QString customView = QStringLiteral("paths/customView");
inline const QString viewPath = QStringLiteral("paths/viewPath");
inline const QString customRender = QStringLiteral("paths/customRender");
inline const QString renderPath = QStringLiteral("paths/renderPath");
// The settings service calls this pair the tasks folder; the stored text says projects and must go
// on doing so.
inline const QString customProjects = QStringLiteral("paths/customProjects");
inline const QString projectsPath = QStringLiteral("paths/projectsPath");
// Lets a folder used in a dialog replace the stored one, while rememberSelectedPaths makes dialogs
// open in the last-used one. The two work independently.
inline const QString saveSelectedPaths = QStringLiteral("paths/saveSelectedPaths");
inline const QString rememberSelectedPaths = QStringLiteral("paths/rememberSelectedPaths");
inline const QString lastSupportPath = QStringLiteral("paths/lastSupportPath");

inline const QString betaTester = QStringLiteral("betatester");
inline const QString isLicenseAccepted = QStringLiteral("isLicenseAccepted");
inline const QString termsAccepted = QStringLiteral("termsAccepted");
inline const QString cloudTemplateContent = QStringLiteral("cloudtemplate/content");
inline const QString cloudTemplateFilename = QStringLiteral("cloudtemplate/filename");
inline const QString cloudToken = QStringLiteral("velmoraCloud/Token");
// Each storage provider has its own prefix, which keeps equal endings apart: "cp/s3/bucket",
// "cp/gcs/bucket" and "cp/az/bucket" are three settings.
inline const QString amazonAccessKey = QStringLiteral("cp/s3/ak");
inline const QString amazonSecretKey = QStringLiteral("cp/s3/sk");
inline const QString amazonBucket = QStringLiteral("cp/s3/bucket");
inline const QString amazonRegion = QStringLiteral("cp/s3/bucketRegion");
inline const QString amazonHost = QStringLiteral("cp/s3/customHost");
inline const QString useCustomHost = QStringLiteral("cp/s3/useCustomHost");
inline const QString googleAccessKey = QStringLiteral("cp/gcs/ak");
inline const QString googleSecretKey = QStringLiteral("cp/gcs/sk");
inline const QString googleBucket = QStringLiteral("cp/gcs/bucket");
inline const QString azureAccessKey = QStringLiteral("cp/az/ak");
inline const QString azureSecretKey = QStringLiteral("cp/az/sk");
inline const QString azureBucket = QStringLiteral("cp/az/bucket");
// The list of links, removed altogether when its last link goes. The selected link is a separate
// value and is removed together with its link.
inline const QString basemapLinks = QStringLiteral("basemaps/links");
inline const QString basemapSelected = QStringLiteral("basemaps/selected");
// Written the first time the id is asked for, then read back from the store.
inline const QString analyticsClientId = QStringLiteral("AnalyticsCID_v2");

// Markers, false until set. The settings service reads them both before and after its migrations.
inline const QString v12_0_Restored = QStringLiteral("v12_0_Restored");
inline const QString v11_3_Restored = QStringLiteral("v11_3_Restored");
inline const QString v11_2_Restored = QStringLiteral("v11_2_Restored");
inline const QString doraviktechRestored = QStringLiteral("doraviktechRestored");
inline const QString oldDataRecovered = QStringLiteral("oldDataRecovered");

// The settings service removes this key whenever it starts and finds it.
inline const QString updaterSkippedVersion = QStringLiteral("FVLatestSkippedVersion");

// Settings that tasks take over from the program.
inline const QStringList applicationLevel = {ecwRamUsage, jpegAllowLarge, googleMapsApiKey,
                                             systemTemp, tempPath};
// A list copies its keys when it is initialized, so it has to stay below their definitions. A new
// watermark key belongs here, or a change of it alone would neither announce appSettingsSaved nor
// make cancel rebuild the watermark.
inline const QStringList watermark = {watermarkUse,      watermarkPath,       watermarkText,
                                      watermarkFontSize, watermarkFontFamily, watermarkOpacity};

}  // namespace SettingsKeys

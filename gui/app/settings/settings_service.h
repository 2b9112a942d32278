#pragma once
// Every persistent preference of the graphical program. Values are read from
// the per-user store at construction and kept in members; QML and the other
// services read them through properties and accessors.
//
// Two kinds of setting: those edited in the global settings window change in
// memory at once, are recorded as pending changes with their earlier values
// and reach the store only on save(); all others are written by their setters
// at once. Main thread only.

#include <functional>
#include <memory>

#include <QImage>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "app/settings/credentials/credential_scrambler.h"
#include "app/settings/settings_store.h"
#include "job/watermark_image.h"

class UsageEvents;
class ErrorService;

class SettingsService : public QObject {
    Q_OBJECT

    Q_PROPERTY(int resampling READ resampling WRITE setResampling NOTIFY resamplingChanged)
    Q_PROPERTY(int resamplingOverviews READ resamplingOverviews WRITE setResamplingOverviews NOTIFY resamplingOverviewsChanged)
    Q_PROPERTY(int tilingScheme READ tilingScheme WRITE setTilingScheme NOTIFY tilingSchemeChanged)
    Q_PROPERTY(int sparseOutput READ sparseOutput WRITE setSparseOutput NOTIFY sparseOutputChanged)
    Q_PROPERTY(int ecwRamUsage READ ecwRamUsage WRITE setEcwRamUsage NOTIFY ecwRamUsageChanged)
    Q_PROPERTY(bool jpegAllowLarge READ jpegAllowLarge WRITE setJpegAllowLarge NOTIFY jpegAllowLargeChanged)
    Q_PROPERTY(bool useSystemProxy READ useSystemProxy WRITE setUseSystemProxy NOTIFY useSystemProxyChanged)
    Q_PROPERTY(bool offerGeoreferences READ offerGeoreferences WRITE setOfferGeoreferences NOTIFY offerGeoreferencesChanged)
    Q_PROPERTY(bool MBTilesCompatibility READ MBTilesCompatibility WRITE setMBTilesCompatibility NOTIFY MBTilesCompatibilityChanged)
    Q_PROPERTY(bool srsSaveEpsg READ srsSaveEpsg WRITE setSrsSaveEpsg NOTIFY srsSaveEpsgChanged)
    Q_PROPERTY(QString googleMapsAPIKey READ googleMapsAPIKey WRITE setGoogleMapsAPIKey NOTIFY googleMapsAPIKeyChanged)
    Q_PROPERTY(int useWatermark READ useWatermark WRITE setUseWatermark NOTIFY useWatermarkChanged)
    Q_PROPERTY(QString watermarkPath READ watermarkPath WRITE setWatermarkPath NOTIFY watermarkPathChanged)
    Q_PROPERTY(QString watermarkText READ watermarkText WRITE setWatermarkText NOTIFY watermarkTextChanged)
    Q_PROPERTY(int watermarkFontSize READ watermarkFontSize WRITE setWatermarkFontSize NOTIFY watermarkFontSizeChanged)
    Q_PROPERTY(QString watermarkFontFamily READ watermarkFontFamily WRITE setWatermarkFontFamily NOTIFY watermarkFontFamilyChanged)
    Q_PROPERTY(int watermarkOpacity READ watermarkOpacity WRITE setWatermarkOpacity NOTIFY watermarkOpacityChanged)
    Q_PROPERTY(int watermarkWidth READ watermarkWidth NOTIFY watermarkWidthChanged)
    Q_PROPERTY(int watermarkHeight READ watermarkHeight NOTIFY watermarkHeightChanged)
    Q_PROPERTY(bool validWatermarkText READ validWatermarkText WRITE setValidWatermarkText NOTIFY validWatermarkTextChanged)
    Q_PROPERTY(QString wmError READ wmError WRITE setWmError NOTIFY wmErrorChanged)
    Q_PROPERTY(bool watermarkLoading READ watermarkLoading NOTIFY watermarkLoadingChanged)
    Q_PROPERTY(bool useSystemTemp READ useSystemTemp WRITE setUseSystemTemp NOTIFY useSystemTempChanged)
    Q_PROPERTY(QString tempPath READ tempPath NOTIFY tempPathChanged)
    Q_PROPERTY(bool useCustomAdd READ useCustomAdd WRITE setUseCustomAdd NOTIFY useCustomAddChanged)
    Q_PROPERTY(bool useCustomView READ useCustomView WRITE setUseCustomView NOTIFY useCustomViewChanged)
    Q_PROPERTY(bool useCustomRender READ useCustomRender WRITE setUseCustomRender NOTIFY useCustomRenderChanged)
    Q_PROPERTY(bool useCustomTasks READ useCustomTasks WRITE setUseCustomTasks NOTIFY useCustomTasksChanged)
    Q_PROPERTY(QString tempPathBase READ tempPathBase)
    Q_PROPERTY(QString addPathBase READ addPathBase)
    Q_PROPERTY(QString viewPathBase READ viewPathBase)
    Q_PROPERTY(QString renderPathBase READ renderPathBase)
    Q_PROPERTY(QString tasksPathBase READ tasksPathBase)
    Q_PROPERTY(bool saveSelectedPaths READ saveSelectedPaths WRITE setSaveSelectedPaths NOTIFY saveSelectedPathsChanged)
    Q_PROPERTY(bool rememberSelectedPaths READ rememberSelectedPaths WRITE setRememberSelectedPaths NOTIFY rememberSelectedPathsChanged)
    Q_PROPERTY(QString lastSupportPath READ lastSupportPath WRITE setLastSupportPath NOTIFY lastSupportPathChanged)
    Q_PROPERTY(bool betaTester READ betaTester WRITE setBetaTester NOTIFY betaTesterChanged)
    Q_PROPERTY(bool isLicenseAccepted READ isLicenseAccepted WRITE setIsLicenseAccepted NOTIFY isLicenseAcceptedChanged)
    Q_PROPERTY(bool termsAccepted READ termsAccepted WRITE setTermsAccepted NOTIFY termsAcceptedChanged)
    Q_PROPERTY(QString cloudTemplateContent READ cloudTemplateContent WRITE setCloudTemplateContent NOTIFY cloudTemplateContentChanged)
    Q_PROPERTY(QString cloudTemplateFilename READ cloudTemplateFilename WRITE setCloudTemplateFilename NOTIFY cloudTemplateFilenameChanged)
    Q_PROPERTY(QString cloudToken READ cloudToken WRITE setCloudToken NOTIFY cloudTokenChanged)
    Q_PROPERTY(QString amazonAccessKey READ amazonAccessKey WRITE setAmazonAccessKey NOTIFY amazonAccessKeyChanged)
    Q_PROPERTY(QString amazonSecretKey READ amazonSecretKey WRITE setAmazonSecretKey NOTIFY amazonSecretKeyChanged)
    Q_PROPERTY(QString amazonBucketName READ amazonBucketName WRITE setAmazonBucketName NOTIFY amazonBucketNameChanged)
    Q_PROPERTY(QString googleAccessKey READ googleAccessKey WRITE setGoogleAccessKey NOTIFY googleAccessKeyChanged)
    Q_PROPERTY(QString googleSecretKey READ googleSecretKey WRITE setGoogleSecretKey NOTIFY googleSecretKeyChanged)
    Q_PROPERTY(QString googleBucketName READ googleBucketName WRITE setGoogleBucketName NOTIFY googleBucketNameChanged)
    Q_PROPERTY(QString azureAccessKey READ azureAccessKey WRITE setAzureAccessKey NOTIFY azureAccessKeyChanged)
    Q_PROPERTY(QString azureSecretKey READ azureSecretKey WRITE setAzureSecretKey NOTIFY azureSecretKeyChanged)
    Q_PROPERTY(QString azureBucketName READ azureBucketName WRITE setAzureBucketName NOTIFY azureBucketNameChanged)
    Q_PROPERTY(QString analyticsClientID READ analyticsClientID NOTIFY analyticsClientIDChanged)
    Q_PROPERTY(bool checkForUpdates READ checkForUpdates CONSTANT)
    Q_PROPERTY(int saved READ saved WRITE setSaved NOTIFY savedChanged)

public:
    enum UseWatermark { NoWatermark = 0, WatermarkImage = 1, WatermarkText = 2 };
    Q_ENUM(UseWatermark)

    // Asks whether autosaved georeferences of an earlier version replace the
    // current ones (title, text); true for Yes.
    using MigrationQuestion = std::function<bool(const QString& title, const QString& text)>;
    // Replaces the question box of the migrations (null: the box again).
    static void setMigrationQuestion(MigrationQuestion question);

    explicit SettingsService(QObject* parent = nullptr);
    ~SettingsService() override;

    // Set-up that needs services created after this one.
    void initialize();

    int resampling() const { return resampling_; }
    int resamplingOverviews() const { return resamplingOverviews_; }
    int tilingScheme() const { return tilingScheme_; }
    int sparseOutput() const { return sparseOutput_; }
    int ecwRamUsage() const { return ecwRamUsage_; }
    bool jpegAllowLarge() const { return jpegAllowLarge_; }
    bool useSystemProxy() const { return useSystemProxy_; }
    bool offerGeoreferences() const { return offerGeoreferences_; }
    bool MBTilesCompatibility() const { return mbtilesCompatibility_; }
    bool srsSaveEpsg() const { return srsSaveEpsg_; }
    QString googleMapsAPIKey() const { return googleMapsApiKey_; }
    int useWatermark() const { return useWatermark_; }
    QString watermarkPath() const { return watermarkPath_; }
    QString watermarkText() const { return watermarkText_; }
    int watermarkFontSize() const { return watermarkFontSize_; }
    QString watermarkFontFamily() const { return watermarkFontFamily_; }
    int watermarkOpacity() const { return watermarkOpacity_; }
    int watermarkWidth() const { return watermarkWidth_; }
    int watermarkHeight() const { return watermarkHeight_; }
    bool validWatermarkText() const { return validWatermarkText_; }
    QString wmError() const { return wmError_; }
    // True while a watermark image file is being read.
    bool watermarkLoading() const { return watermarkLoading_; }
    // The watermark image most recently built, shared with the tasks' jobs;
    // null when none was built.
    std::shared_ptr<const ::WatermarkImage> watermarkImage() const { return watermarkImage_; }
    // "data:image/png;base64," and the text image as PNG (the prefix alone
    // without a text image).
    Q_INVOKABLE QString watermarkTextImgBuffer() const;
    // Starts building the watermark image from an image file, read on a
    // worker: the image becomes current when it comes, errors go to wmError
    // (`watermarkLoading` meanwhile). True: the read started.
    bool setWatermarkImage(const QString& path, bool quiet = false);
    // Renders the text (white, black outline, transparent background) and
    // builds the watermark image from it.
    bool setWatermarkTextImage(const QString& text, int fontSize, const QString& fontFamily,
                               bool quiet = false);
    bool useSystemTemp() const { return useSystemTemp_; }
    // The working folder for temporary data of tasks, native separators.
    QString tempPath() const;
    bool useCustomAdd() const { return addFolder_.custom; }
    bool useCustomView() const { return viewFolder_.custom; }
    bool useCustomRender() const { return renderFolder_.custom; }
    bool useCustomTasks() const { return tasksFolder_.custom; }
    QString tempPathBase() const;
    QString addPathBase() const;
    QString viewPathBase() const;
    QString renderPathBase() const;
    QString tasksPathBase() const;
    bool saveSelectedPaths() const { return saveSelectedPaths_; }
    bool rememberSelectedPaths() const { return rememberSelectedPaths_; }
    QString lastSupportPath() const { return lastSupportPath_; }
    bool betaTester() const { return betaTester_; }
    bool isLicenseAccepted() const { return isLicenseAccepted_; }
    bool termsAccepted() const { return termsAccepted_; }
    QString cloudTemplateContent() const { return cloudTemplateContent_; }
    QString cloudTemplateFilename() const { return cloudTemplateFilename_; }
    QString cloudToken() const { return cloudToken_; }
    // Cloud storage credentials; the access and secret keys are stored
    // scrambled and read back in clear.
    QString amazonAccessKey() const { return scrambler_.descramble(amazonAccessKey_); }
    QString amazonSecretKey() const { return scrambler_.descramble(amazonSecretKey_); }
    QString amazonBucketName() const { return amazonBucketName_; }
    QString amazonRegion() const { return amazonRegion_; }
    QString amazonHost() const { return amazonHost_; }
    bool useCustomHost() const { return useCustomHost_; }
    QString googleAccessKey() const { return scrambler_.descramble(googleAccessKey_); }
    QString googleSecretKey() const { return scrambler_.descramble(googleSecretKey_); }
    QString googleBucketName() const { return googleBucketName_; }
    QString azureAccessKey() const { return scrambler_.descramble(azureAccessKey_); }
    QString azureSecretKey() const { return scrambler_.descramble(azureSecretKey_); }
    QString azureBucketName() const { return azureBucketName_; }
    // The public S3 endpoint behind the default custom host.
    static QString amazonServiceHost();
    // Generated from the machine identifier and stored on first read.
    QString analyticsClientID();
    bool checkForUpdates() const { return true; }
    int saved() const { return saved_ ? 1 : 0; }
    bool v12_0_Restored() const { return markers_.v12_0; }
    bool v11_3_Restored() const { return markers_.v11_3; }
    bool v11_2_Restored() const { return markers_.v11_2; }
    bool doraviktechRestored() const { return markers_.doraviktech; }
    bool oldVelmoraRestored() const { return markers_.oldVelmora; }

    Q_INVOKABLE bool runningAutotest() const { return runningAutotest_; }
    Q_INVOKABLE bool showStartupAgreement() const { return false; }

    // Effective dialog folders: where a dialog of each kind opens.
    QString addPath() const;
    QString viewPath() const;
    QString renderPath() const;
    QString tasksPath() const;
    Q_INVOKABLE QString savedAddPath() const;
    Q_INVOKABLE QString savedViewPath() const;
    Q_INVOKABLE QString savedRenderPath() const;
    Q_INVOKABLE QString savedTasksPath() const;
    void setLastAddPath(const QString& filePath);
    void setLastViewPath(const QString& filePath);
    void setLastRenderPath(const QString& folder);
    void setLastTasksPath(const QString& folder);

    QStringList basemapLinks() const { return basemapLinks_; }
    QString selectedBasemap() const;
    bool hasSelectedBasemap() const;

    // Pending changes of the settings window.
    void recordChange(const QString& key, const QVariant& oldValue, const QVariant& newValue);
    QStringList changedKeys() const { return pending_.keys(); }
    bool watermarkChanged() const;

    QObject* findQmlObject(const QString& name) const;

    // Where the georeferencer keeps its autosave database.
    static QString autosaveDatabasePath();

    // The outside services' addresses ("services/georeferencer",
    // "services/crsSearch", "services/mapApi", "services/cloudSite"), after
    // the address check: empty when not configured or refused.
    QUrl georeferencerService() const;
    QUrl crsSearchService() const;
    QUrl mapApiService() const;
    QUrl cloudSite() const;
    // Cloud publishing: "services/ingest" (base with the version path),
    // "services/supportSite", "services/gcsHost", checked the same way;
    // "services/azureHostSuffix" is a host suffix, returned as stored.
    QUrl ingestService() const;
    QUrl supportSite() const;
    QUrl gcsHost() const;
    QString azureHostSuffix() const { return azureHostSuffix_; }
    // Updates and usage events ("services/updates", "services/measurement")
    // and the link hosts ("services/docsSite", "helpCentre", "webSite",
    // "dataSite", "bboxTool"), checked the same way.
    QUrl updatesService() const;
    QUrl measurementService() const;
    QUrl docsSite() const;
    QUrl helpCentre() const;
    QUrl webSite() const;
    QUrl dataSite() const;
    QUrl bboxTool() const;
    // Signing of support requests ("support/keyId", "support/signingKey").
    QString supportKeyId() const { return supportKeyId_; }
    QString supportSigningKey() const { return supportSigningKey_; }
    // The georeferencer page's cipher keys (empty when not configured).
    QString georeferencerPageKey() const { return georeferencerPageKey_; }
    QString georeferencerPreviousPageKey() const { return georeferencerPreviousPageKey_; }

public slots:
    void setResampling(int value);
    void setResamplingOverviews(int value);
    void setTilingScheme(int value);
    void setSparseOutput(int value);
    void setEcwRamUsage(int value);
    void setJpegAllowLarge(bool value);
    void setUseSystemProxy(bool value);
    void setOfferGeoreferences(bool value);
    void setMBTilesCompatibility(bool value);
    void setSrsSaveEpsg(bool value);
    void setGoogleMapsAPIKey(const QString& value);
    void setUseWatermark(int type);
    bool setWatermarkPath(const QString& path, bool quiet = false);
    void changeWatermarkPath();
    bool setWatermarkText(const QString& text, bool quiet = false);
    void setWatermarkFontSize(int size);
    void setWatermarkFontFamily(const QString& family);
    void setWatermarkOpacity(int opacity);
    void setValidWatermarkText(bool valid);
    void setWmError(const QString& error);

    void setUseSystemTemp(bool flag);
    void setTempPath(const QString& folder);
    void setUseCustomAdd(bool flag);
    void setUseCustomView(bool flag);
    void setUseCustomRender(bool flag);
    void setUseCustomTasks(bool flag);
    void setAddPath(const QString& path, bool saveImmediately = false);
    void setViewPath(const QString& path, bool saveImmediately = false);
    void setRenderPath(const QString& path, bool saveImmediately = false);
    void setTasksPath(const QString& path, bool saveImmediately = false);
    void changeAddPath();
    void changeViewPath();
    bool changeRenderPath();
    void changeTasksPath();
    void changeTempPath();
    void setSaveSelectedPaths(bool flag, bool saveImmediately = false);
    void setRememberSelectedPaths(bool flag, bool saveImmediately = false);
    void setLastSupportPath(const QString& path);

    void setBetaTester(bool value);
    void setIsLicenseAccepted(bool value);
    void setTermsAccepted(bool value);
    void setCloudTemplateContent(const QString& value);
    void setCloudTemplateFilename(const QString& value);
    void setCloudToken(const QString& value);
    void setAmazonAccessKey(const QString& clearText);
    void setAmazonSecretKey(const QString& clearText);
    void setAmazonBucketName(const QString& value);
    void setAmazonRegion(const QString& value);
    void setAmazonHost(const QString& value);
    void setUseCustomHost(bool value);
    void setGoogleAccessKey(const QString& clearText);
    void setGoogleSecretKey(const QString& clearText);
    void setGoogleBucketName(const QString& value);
    void setAzureAccessKey(const QString& clearText);
    void setAzureSecretKey(const QString& clearText);
    void setAzureBucketName(const QString& value);
    void setV12_0_Restored(bool restored);
    void setV11_3_Restored(bool restored);
    void setV11_2_Restored(bool restored);
    void setDoraviktechRestored(bool restored);
    void setOldVelmoraRestored(bool restored);

    void addCustomBasemap(const QString& url);
    void removeBasemap(const QString& url);
    void setSelectedBasemap(const QString& url);

    void save();
    // Asks whether saved settings reach the queued tasks too; true on yes.
    bool confirmApplyToQueuedTasks();
    void cancel();
    void resetDefaults();
    void windowOpened();
    void cleanWorkingQueues();
    void setSaved(bool saved);

    // Deletes the program's temporary root folder with all it holds.
    void clearCache();
    // Keeps the QML root object; a store failure noticed before it existed
    // is shown from here on.
    void setQmlRootObject(QObject* root);

signals:
    void resamplingChanged(int resampling);
    void resamplingOverviewsChanged(int resamplingOverviews);
    void tilingSchemeChanged(int tilingScheme);
    void sparseOutputChanged(int sparseOutput);
    void ecwRamUsageChanged(int ecwRamUsage);
    void jpegAllowLargeChanged(bool jpegAllowLarge);
    void useSystemProxyChanged(bool useSystemProxy);
    void offerGeoreferencesChanged(bool offerGeoreferences);
    void MBTilesCompatibilityChanged(bool MBTilesCompatibility);
    void srsSaveEpsgChanged(bool srsSaveEpsg);
    void googleMapsAPIKeyChanged(const QString& googleMapsAPIKey);
    void useWatermarkChanged(int useWatermark);
    void watermarkPathChanged(const QString& watermarkPath);
    void watermarkTextChanged(const QString& watermarkText);
    void watermarkFontSizeChanged(int watermarkFontSize);
    void watermarkFontFamilyChanged(const QString& watermarkFontFamily);
    void watermarkOpacityChanged(int watermarkOpacity);
    void watermarkWidthChanged(int watermarkWidth);
    void watermarkHeightChanged(int watermarkHeight);
    void watermarkTextImageChanged(const QImage& image);
    void validWatermarkTextChanged(bool validWatermarkText);
    void wmErrorChanged(const QString& wmError);
    void watermarkLoadingChanged(bool watermarkLoading);
    // The image of the watermark configured at start-up came, after the
    // window: the tasks take it.
    void configuredWatermarkLoaded();
    void useSystemTempChanged(bool useSystemTemp);
    void tempPathChanged(const QString& tempPath);
    void useCustomAddChanged(bool useCustomAdd);
    void useCustomViewChanged(bool useCustomView);
    void useCustomRenderChanged(bool useCustomRender);
    void useCustomTasksChanged(bool useCustomTasks);
    void addPathChanged(const QString& addPath);
    void viewPathChanged(const QString& viewPath);
    void renderPathChanged(const QString& renderPath);
    void tasksPathChanged(const QString& tasksPath);
    void saveSelectedPathsChanged(bool saveSelectedPaths);
    void rememberSelectedPathsChanged(bool rememberSelectedPaths);
    void lastSupportPathChanged(const QString& lastSupportPath);
    void betaTesterChanged(bool betaTester);
    void isLicenseAcceptedChanged(bool isLicenseAccepted);
    void termsAcceptedChanged(bool termsAccepted);
    void cloudTemplateContentChanged(const QString& cloudTemplateContent);
    void cloudTemplateFilenameChanged(const QString& cloudTemplateFilename);
    void cloudTokenChanged(const QString& cloudToken);
    void amazonAccessKeyChanged(const QString& scrambled);
    void amazonSecretKeyChanged(const QString& scrambled);
    void amazonBucketNameChanged(const QString& amazonBucketName);
    void amazonRegionChanged(const QString& amazonRegion);
    void amazonHostChanged(const QString& amazonHost);
    void useCustomHostChanged(bool useCustomHost);
    void googleAccessKeyChanged(const QString& scrambled);
    void googleSecretKeyChanged(const QString& scrambled);
    void googleBucketNameChanged(const QString& googleBucketName);
    void azureAccessKeyChanged(const QString& scrambled);
    void azureSecretKeyChanged(const QString& scrambled);
    void azureBucketNameChanged(const QString& azureBucketName);
    void analyticsClientIDChanged(const QString& analyticsClientID);
    void v12_0_RestoredChanged(bool restored);
    void v11_3_RestoredChanged(bool restored);
    void v11_2_RestoredChanged(bool restored);
    void doraviktechRestoredChanged(bool restored);
    void oldVelmoraRestoredChanged(bool restored);
    void savedChanged(bool saved);
    void closeWindow();
    void resetComplete();
    // What the tasks that take the application-level settings follow (the
    // task being edited and the queued tasks not yet started), through direct
    // connections at the step each is emitted: the application-level or
    // watermark settings were saved, after the store was written and the
    // save's usage events were sent;
    void appSettingsSaved();
    // a reset to defaults begins, nothing changed yet;
    void resettingDefaults();
    // the reset values are in the store and the task defaults are removed;
    void defaultsReset();
    // an opacity was set while no watermark is in use: the tasks forget theirs.
    void watermarkOpacityUnset();

private:
    // One of the four dialog folders (add, view, render, tasks).
    struct DialogFolder {
        QString customKey;
        QString folderKey;
        QStandardPaths::StandardLocation defaultLocation;
        QStandardPaths::StandardLocation resetLocation;
        QString analyticsScreen;
        void (SettingsService::*customChanged)(bool);
        void (SettingsService::*folderChanged)(const QString&);
        bool custom = false;
        QString stored;    // as set
        QString lastUsed;  // in memory only
    };
    struct Markers {
        bool v12_0 = false;
        bool v11_3 = false;
        bool v11_2 = false;
        bool doraviktech = false;
        bool oldVelmora = false;
    };

    void readKeys();
    void readServiceKeys();
    void readMarkers();
    // The one-time migrations of earlier versions, before the keys are read.
    void runMigrations();
    // Sets a migration marker in the store (without committing) and signals.
    void setMarker(const QString& key, bool& marker, void (SettingsService::*changed)(bool));
    void migrateWatermarkFlag();
    void copyAbsentKeys(const QString& organisation, const QString& application);
    void migrateMovedKeys();
    void recoverEarlierProduct(const QString& application, const QString& question);
    void readCredentials();
    // A scrambled key's setter: scramble, write, signal the scrambled text.
    void setScrambled(const QString& key, QString& member, const QString& clearText,
                      void (SettingsService::*changed)(const QString&));
    void readFolder(DialogFolder& folder);

    // A setter of the save kind: record, store, signal.
    template <class T, class Signal>
    void setRecorded(const QString& key, T& member, const T& value, Signal signal)
    {
        if (member == value) return;
        recordChange(key, QVariant::fromValue(member), QVariant::fromValue(value));
        member = value;
        emit(this->*signal)(value);
    }
    // A setter of the at-once kind: store, write, signal.
    template <class T, class Signal>
    void setWritten(const QString& key, T& member, const T& value, Signal signal)
    {
        if (member == value) return;
        member = value;
        writeNow(key, QVariant::fromValue(value));
        emit(this->*signal)(value);
    }
    // Stores and signals a value without recording it.
    template <class T, class Signal>
    void setUnrecorded(T& member, const T& value, Signal signal)
    {
        member = value;
        emit(this->*signal)(value);
    }
    bool writeNow(const QString& key, const QVariant& value);
    bool commitStore();
    void noteStoreFailure();
    void postStoreFailureMessage();

    QString effectiveFolder(const DialogFolder& folder) const;
    QString savedFolder(const DialogFolder& folder) const;
    void setCustomFlag(DialogFolder& folder, bool flag);
    void setFolder(DialogFolder& folder, const QString& path, bool saveImmediately);
    void setLastUsed(DialogFolder& folder, const QString& path);
    // "paths/saveSelectedPaths" and "paths/rememberSelectedPaths".
    void setPathsFlag(const QString& key, bool& member, bool flag, bool saveImmediately,
                      void (SettingsService::*changed)(bool));
    void chooseFolderFor(DialogFolder& folder, const QString& caption);
    void resetFolder(DialogFolder& folder);
    void refreshLastUsed(DialogFolder& folder);

    bool writePending();
    void sendSaveScreens();
    void restoreEarlier(const QString& key, const QVariant& earlier);
    void resetWatermarkValues();
    // Builds the image the tasks are given again from the watermark settings
    // held now, quietly.
    void rebuildWatermark();
    // Loads the configured watermark at start-up; switches it off in memory
    // when it cannot be built.
    void loadConfiguredWatermark();
    // `recorded`: as a change of the settings window, which it clears when
    // it opens; a switch after the window may have opened is not recorded.
    void switchWatermarkOff(bool recorded = true);
    void makeCurrent(std::shared_ptr<const ::WatermarkImage> image);
    // Reads the image file on a worker; when it comes and no newer choice
    // was made meanwhile, makes it current (or sets wmError) and calls
    // `then` with whether it was built. Returns the read's request number.
    quint64 readWatermarkImage(const QString& path, std::function<void(bool)> then);
    // Reads the image file and, when it is usable, makes it the image
    // watermark; else runs `refused`.
    void useWatermarkFile(const QString& path, std::function<void()> refused);
    // An image file still being read is dropped when it comes.
    void dropWatermarkRead();
    // Drops an image file the settings window chose that is still being
    // read (not the configured one read at start); true when there was one.
    bool dropChosenWatermarkRead();
    // Tells the user that the configured watermark image was switched off.
    void tellWatermarkSwitchedOff(const QString& path, const QString& reason);
    // Records and stores the path of an image file that was built.
    void adoptWatermarkPath(const QString& path);
    void setWatermarkLoading(bool loading);
    void removeTaskDefaults();

    SettingsStore store_;
    ErrorService* errorService_ = nullptr;
    UsageEvents* analyticsService_ = nullptr;
    QPointer<QObject> qmlRoot_;
    bool storeFailureNoticed_ = false;
    bool storeMessagePending_ = false;

    int resampling_ = 1;
    int resamplingOverviews_ = 1;
    int tilingScheme_ = 0;
    int sparseOutput_ = 0;
    int ecwRamUsage_ = 80;
    bool jpegAllowLarge_ = false;
    bool useSystemProxy_ = true;
    bool offerGeoreferences_ = true;
    bool mbtilesCompatibility_ = false;
    bool srsSaveEpsg_ = true;
    QString googleMapsApiKey_;
    int useWatermark_ = NoWatermark;
    QString watermarkPath_;
    QString watermarkText_;
    int watermarkFontSize_ = 11;
    QString watermarkFontFamily_;
    int watermarkOpacity_ = 100;
    std::shared_ptr<const ::WatermarkImage> watermarkImage_;
    int watermarkWidth_ = 0;
    int watermarkHeight_ = 0;
    QImage watermarkTextImage_;
    bool validWatermarkText_ = false;
    QString wmError_;
    bool watermarkLoading_ = false;
    quint64 watermarkRequest_ = 0;
    quint64 configuredWatermarkRead_ = 0;  // the request of the read at start
    QString watermarkReadPath_;  // the file being read, while watermarkLoading_
    bool useSystemTemp_ = true;
    QString tempPath_;
    QString systemTempFolder_;
    DialogFolder addFolder_;
    DialogFolder viewFolder_;
    DialogFolder renderFolder_;
    DialogFolder tasksFolder_;
    bool saveSelectedPaths_ = false;
    bool rememberSelectedPaths_ = false;
    QString lastSupportPath_;
    bool betaTester_ = false;
    bool isLicenseAccepted_ = false;
    bool termsAccepted_ = false;
    QString cloudTemplateContent_;
    QString cloudTemplateFilename_;
    QString cloudToken_;
    CredentialScrambler scrambler_;
    QString amazonAccessKey_;  // scrambled, as stored
    QString amazonSecretKey_;
    QString amazonBucketName_;
    QString amazonRegion_;
    QString amazonHost_;
    bool useCustomHost_ = false;
    QString googleAccessKey_;
    QString googleSecretKey_;
    QString googleBucketName_;
    QString azureAccessKey_;
    QString azureSecretKey_;
    QString azureBucketName_;
    QStringList basemapLinks_;
    QString georeferencerService_;
    QString crsSearchService_;
    QString mapApiService_;
    QString cloudSite_;
    QString ingestService_;
    QString supportSite_;
    QString gcsHost_;
    QString azureHostSuffix_;
    QString updatesService_;
    QString measurementService_;
    QString docsSite_;
    QString helpCentre_;
    QString webSite_;
    QString dataSite_;
    QString bboxTool_;
    QString supportKeyId_;
    QString supportSigningKey_;
    QString georeferencerPageKey_;
    QString georeferencerPreviousPageKey_;
    Markers markers_;
    bool runningAutotest_ = false;

    QMap<QString, QVariant> pending_;
    QMap<QString, QVariant> earlier_;
    bool saved_ = false;
};

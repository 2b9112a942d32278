#pragma once
// Publishing of an upload task's tile set: to the Velmora Cloud account
// through CloudService (limits, announce, bytes, processing), or to a storage
// bucket of Amazon S3, Google Cloud Storage or Azure through the push thread.
// Holds the bucket credentials the cloud push page edits (from the
// environment and the settings store; saved only after a push that worked),
// checks them before a task is queued, and reports progress, the published
// addresses and the last error to the task queue. Completion and failure act
// only on the task that started the upload.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class SettingsService;
class UsageEvents;
class CampaignLinks;
class CloudService;
class CloudPushThread;
class UploadQueue;
class UploadTask;

class CloudPushService : public QObject {
    Q_OBJECT

    Q_PROPERTY(QString inputsCheckError READ inputsCheckError WRITE setInputsCheckError NOTIFY
                   inputsCheckErrorChanged)
    Q_PROPERTY(bool processing READ processing NOTIFY processingChanged)
    Q_PROPERTY(double progressFrom READ progressFrom NOTIFY progressFromChanged)
    Q_PROPERTY(double progressTo READ progressTo NOTIFY progressToChanged)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY progressValueChanged)
    Q_PROPERTY(QString browserUrl READ browserUrl NOTIFY browserUrlChanged)
    Q_PROPERTY(QString browserUrlBase READ browserUrlBase NOTIFY browserUrlBaseChanged)
    Q_PROPERTY(QString amazonAccessKey READ amazonAccessKey WRITE setAmazonAccessKey NOTIFY amazonAccessKeyChanged)
    Q_PROPERTY(QString amazonSecretKey READ amazonSecretKey WRITE setAmazonSecretKey NOTIFY amazonSecretKeyChanged)
    Q_PROPERTY(
        QString amazonBucketName READ amazonBucketName WRITE setAmazonBucketName NOTIFY amazonBucketNameChanged)
    Q_PROPERTY(QString amazonBucketRegion READ amazonBucketRegion WRITE setAmazonBucketRegion NOTIFY
                   amazonBucketRegionChanged)
    Q_PROPERTY(
        QString amazonCustomHost READ amazonCustomHost WRITE setAmazonCustomHost NOTIFY amazonCustomHostChanged)
    Q_PROPERTY(bool useAmazonCustomHost READ useAmazonCustomHost WRITE setUseAmazonCustomHost NOTIFY
                   useAmazonCustomHostChanged)
    Q_PROPERTY(QString googleAccessKey READ googleAccessKey WRITE setGoogleAccessKey NOTIFY googleAccessKeyChanged)
    Q_PROPERTY(QString googleSecretKey READ googleSecretKey WRITE setGoogleSecretKey NOTIFY googleSecretKeyChanged)
    Q_PROPERTY(
        QString googleBucketName READ googleBucketName WRITE setGoogleBucketName NOTIFY googleBucketNameChanged)
    Q_PROPERTY(QString azureAccessKey READ azureAccessKey WRITE setAzureAccessKey NOTIFY azureAccessKeyChanged)
    Q_PROPERTY(QString azureSecretKey READ azureSecretKey WRITE setAzureSecretKey NOTIFY azureSecretKeyChanged)
    Q_PROPERTY(QString azureBucketName READ azureBucketName WRITE setAzureBucketName NOTIFY azureBucketNameChanged)
    Q_PROPERTY(bool cloudPushSupported READ cloudPushSupported CONSTANT)

public:
    enum CloudType { CloudVelmora = 0, CloudAmazon = 1, CloudGoogle = 2, CloudAzure = 3 };
    Q_ENUM(CloudType)

    explicit CloudPushService(QObject* parent = nullptr);
    ~CloudPushService() override;

    QString inputsCheckError() const { return inputsCheckError_; }
    bool processing() const { return processing_; }
    double progressFrom() const { return progressFrom_; }
    double progressTo() const { return progressTo_; }
    double progressValue() const { return progressValue_; }
    virtual QString browserUrl() const { return browserUrl_; }
    virtual QString browserUrlBase() const { return browserUrlBase_; }
    QString amazonAccessKey() const { return amazonAccessKey_; }
    QString amazonSecretKey() const { return amazonSecretKey_; }
    QString amazonBucketName() const { return amazonBucketName_; }
    // Empty while the custom host is on.
    QString amazonBucketRegion() const { return region(CloudAmazon); }
    QString amazonCustomHost() const { return amazonCustomHost_; }
    bool useAmazonCustomHost() const { return useAmazonCustomHost_; }
    QString googleAccessKey() const { return googleAccessKey_; }
    QString googleSecretKey() const { return googleSecretKey_; }
    QString googleBucketName() const { return googleBucketName_; }
    QString azureAccessKey() const { return azureAccessKey_; }
    QString azureSecretKey() const { return azureSecretKey_; }
    QString azureBucketName() const { return azureBucketName_; }
    bool cloudPushSupported() const;

    virtual QString errorMsg() const { return errorMsg_; }

    // The display name and URL scheme prefix of a destination; empty outside
    // the enumeration.
    Q_INVOKABLE virtual QString cloudTypeName(int cloud) const;
    Q_INVOKABLE QString urlScheme(int cloud) const;
    // The credentials and bucket of a bucket cloud; empty for other values.
    QString accessKey(int cloud) const;
    QString secretKey(int cloud) const;
    QString bucket(int cloud) const;
    QString region(int cloud = CloudAmazon) const;

    // The push thread, for tests that watch it.
    CloudPushThread* pushThread() const { return thread_; }

signals:
    void amazonAccessKeyChanged(QString amazonAccessKey);
    void amazonSecretKeyChanged(QString amazonSecretKey);
    void amazonBucketNameChanged(QString amazonBucketName);
    void amazonBucketRegionChanged(QString amazonBucketRegion);
    void amazonCustomHostChanged(QString amazonCustomHost);
    void useAmazonCustomHostChanged(bool useAmazonCustomHost);
    void googleAccessKeyChanged(QString googleAccessKey);
    void googleSecretKeyChanged(QString googleSecretKey);
    void googleBucketNameChanged(QString googleBucketName);
    void azureAccessKeyChanged(QString azureAccessKey);
    void azureSecretKeyChanged(QString azureSecretKey);
    void azureBucketNameChanged(QString azureBucketName);
    void errorMsgChanged(QString errorMsg);
    void inputsCheckErrorChanged(QString inputsCheckError);
    void processingChanged(bool processing);
    void progressFromChanged(double progressFrom);
    void progressToChanged(double progressTo);
    void progressValueChanged(double progressValue);
    void browserUrlChanged(QString browserUrl);
    void browserUrlBaseChanged(QString browserUrlBase);

public slots:
    // Bucket push of the running task.
    virtual void startUpload();
    // Checks the active task's title and bucket credentials.
    bool verifyInputsAndSchedule();
    // Velmora Cloud upload of the running task.
    virtual void startUploadVelmora();
    virtual void cancelUpload();
    virtual void resetUpload();
    void setAmazonAccessKey(const QString& value);
    void setAmazonSecretKey(const QString& value);
    void setAmazonBucketName(const QString& value);
    void setAmazonBucketRegion(const QString& value);
    void setAmazonCustomHost(const QString& value);
    void setUseAmazonCustomHost(bool value);
    void setGoogleAccessKey(const QString& value);
    void setGoogleSecretKey(const QString& value);
    void setGoogleBucketName(const QString& value);
    void setAzureAccessKey(const QString& value);
    void setAzureSecretKey(const QString& value);
    void setAzureBucketName(const QString& value);
    virtual void setTilesetTitle(const QString& title);
    virtual void setOutputFile(const QString& path);
    void setErrorMsg(const QString& message);
    void setInputsCheckError(const QString& text);
    void setProcessing(bool processing);
    void setProgressFrom(double value);
    void setProgressTo(double value);
    void setProgressValue(double value);
    void setBrowserUrl(const QString& url);
    void setBrowserUrlBase(const QString& url);

private slots:
    void cloudPushFinished();
    void uploadFinishedCloudPush();
    void uploadFinishedVelmora();

protected:
    QString tilesetTitle_;
    QString outputFile_;
    QString browserUrl_;
    QString browserUrlBase_;
    QString errorMsg_;

private:
    void connectThread();
    void connectCloud();
    void loadCredentials();
    // The running task when it is the one that started the upload, else null.
    UploadTask* uploadingTask() const;
    // The same while the upload goes to Velmora Cloud.
    UploadTask* velmoraTask() const;
    // The base address of a finished bucket push (empty for other clouds),
    // saving the credentials that worked; false (and the task failed) when
    // the S3 push left no endpoint.
    bool pushedBaseAddress(QString* address);
    // The text that fails an upload refused by the account's limits.
    QString tilesLimitText() const;
    QString storageLimitText() const;
    QString forbiddenText() const;
    QString cloudLink(const QString& link, const QString& content) const;
    // Why an upload cannot start while the account details are missing.
    QString accountNotReadyText() const;

    CloudService* cloudService_ = nullptr;
    UsageEvents* analyticsService_ = nullptr;
    CampaignLinks* linkService_ = nullptr;
    SettingsService* settingsService_ = nullptr;
    UploadQueue* queue_ = nullptr;
    CloudPushThread* thread_ = nullptr;

    QString googleAccessKey_;
    QString googleSecretKey_;
    QString googleBucketName_;
    QString amazonAccessKey_;
    QString amazonSecretKey_;
    QString amazonBucketName_;
    QString amazonBucketRegion_;
    QString amazonCustomHost_;
    bool useAmazonCustomHost_ = false;
    QString azureAccessKey_;
    QString azureSecretKey_;
    QString azureBucketName_;

    int cloud_ = CloudVelmora;
    // The id of the task that started the upload in progress.
    QString uploadTaskId_;
    QString inputsCheckError_;
    bool processing_ = false;
    double progressFrom_ = 0.0;
    double progressTo_ = 0.0;
    double progressValue_ = 0.0;
};

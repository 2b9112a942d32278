/*
 * Holds the access data of the bucket clouds and carries the queue's running upload to its end.
 * startUpload hands a task to the push thread, startUploadVelmora to CloudService; both record
 * uploadTaskId_, and later signals count only while the queue still runs a task with that id.
 * Success ends in uploadFinishedCloudPush or uploadFinishedVelmora, which publish the addresses,
 * clear the id and tell the queue. Failure goes through setErrorMsg: its change signal, handled in
 * the constructor, reports the failed task, so a caller sets the text and need not touch the
 * queue.
 */
#include "cloud/cloud_push_service.h"

#include <algorithm>
#include <cmath>

#include <QUrl>

#include "app/framework/campaign_links.h"
#include "app/framework/usage_events.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "cloud/cloud_service.h"
#include "cloud/push/cloud_push_thread.h"
#include "cloud/upload_queue.h"

namespace {

// Backs the setters below. The signal goes out only on a real change and after the member is
// written, so a slot that reads the property sees the new value, and setting the same text twice
// is heard once.
template <class T, class Signal>
void store(CloudPushService* service, T& member, const T& value, Signal changed)
{
    if (member == value) return;
    member = value;
    emit(service->*changed)(value);
}

void storeDouble(CloudPushService* service, double& member, double value,
                 void (CloudPushService::*changed)(double))
{
    // qFuzzyCompare works relative to the smaller value, so zero matches nothing but zero: going
    // from 40 back to 0 is always stored, while a rounding difference in a large value is not.
    if (qFuzzyCompare(member, value)) return;
    member = value;
    emit(service->*changed)(value);
}

// The environment's value, replaced by the stored pair when both halves are there.
QPair<QString, QString> credentials(const char* accessVariable, const char* secretVariable,
                                    const QString& storedAccess, const QString& storedSecret)
{
    // The two halves are never mixed: a stored access key without its secret is passed over, and
    // both values come from the environment, empty where a variable is not set.
    if (!storedAccess.isEmpty() && !storedSecret.isEmpty()) return {storedAccess, storedSecret};
    return {qEnvironmentVariable(accessVariable), qEnvironmentVariable(secretVariable)};
}

// The part of a custom S3 host before its last "/" (the endpoint) and after it (the bucket).
QString hostEndpoint(const QString& host)
{
    const qsizetype slash = host.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : host.left(slash);
}

// Without a slash lastIndexOf returns -1 and the cut starts at 0, so a plain "maps" is itself the
// bucket, with an empty endpoint; "host/maps" is cut at 5 and also gives "maps".
QString hostBucket(const QString& host) { return host.mid(host.lastIndexOf(QLatin1Char('/')) + 1); }

const char* const kMedium = "upload | cloud";

// Outside texts as rich text, one per line.
QString escapedLines(const QStringList& texts)
{
    QStringList escaped;
    for (const QString& text : texts) escaped.append(text.toHtmlEscaped());
    return escaped.join(QStringLiteral("<br>"));
}

}  // namespace

CloudPushService::CloudPushService(QObject* parent) : QObject(parent)
{
    // The lookups come first because connectCloud and loadCredentials use the pointers. The code
    // below allows for any of them being null.
    const ServiceManager* registry = ServiceManager::instance();
    cloudService_ = registry->get<CloudService>();
    analyticsService_ = registry->get<UsageEvents>();
    linkService_ = registry->get<CampaignLinks>();
    settingsService_ = registry->get<SettingsService>();
    queue_ = registry->find<UploadQueue>();
    thread_ = new CloudPushThread(this, false);
    connectThread();
    connectCloud();
    // The one place where a failure reaches the queue. An empty text, set when an upload starts or
    // is reset, only ends processing; a real one also gives up the task. The id is cleared before
    // the queue is told, so later signals of the same upload no longer match.
    connect(this, &CloudPushService::errorMsgChanged, this, [this](const QString& message) {
        setProcessing(false);
        if (message.isEmpty() || !uploadingTask()) return;
        uploadTaskId_.clear();
        queue_->onUploadingFailed();
    });
    loadCredentials();
}

CloudPushService::~CloudPushService()
{
    // A QThread must not be destroyed while it runs. Interruption is only a request, so wait()
    // blocks here until the run has returned.
    thread_->requestInterruption();
    thread_->wait();
}

void CloudPushService::connectThread()
{
    // Outside texts: the report shows the error as rich text.
    const auto fail = [this](const QString& message) { setErrorMsg(message.toHtmlEscaped()); };
    // Warnings count as failures too. Queued delivery keeps the thread's order, so the error text
    // is set before cloudPushFinished checks it.
    connect(thread_, &CloudPushThread::error, this, fail, Qt::QueuedConnection);
    connect(thread_, &CloudPushThread::warning, this, fail, Qt::QueuedConnection);
    connect(
        thread_, &CloudPushThread::progress, this,
        [this](const QString&, int value, int total) {
            if (!uploadingTask()) return;
            setProgressFrom(0);
            setProgressTo(total);
            setProgressValue(value);
        },
        Qt::QueuedConnection);
    connect(thread_, &QThread::finished, this, &CloudPushService::cloudPushFinished, Qt::QueuedConnection);
}

void CloudPushService::connectCloud()
{
    if (!cloudService_) return;
    connect(cloudService_, &CloudService::uploadProgressChanged, this, [this](int progress) {
        // velmoraTask is null for bucket uploads and for tasks already ended, so news of another
        // CloudService upload leaves the state here alone.
        if (!velmoraTask()) return;
        setProgressFrom(0);
        setProgressTo(100);
        setProgressValue(progress);
    });
    connect(cloudService_, &CloudService::stateProcessing, this, [this](int progress) {
        if (velmoraTask()) queue_->setVLUplodProcessing(progress);
    });
    connect(cloudService_, &CloudService::uploadCancelled, this, [this] {
        if (!velmoraTask()) return;
        uploadTaskId_.clear();
        queue_->onUploadingCancelled();
    });
    connect(cloudService_, &CloudService::uploadFinished, this, &CloudPushService::uploadFinishedVelmora);
    connect(cloudService_, &CloudService::cloudError, this, [this](const QStringList& errors) {
        if (!velmoraTask()) return;
        setProcessing(false);
        setErrorMsg(escapedLines(errors));
    });
    // Builds one slot per limit signal. It keeps a pointer to the text method and calls it when
    // the signal arrives, so the message reflects the account as it is then.
    const auto failWith = [this](QString (CloudPushService::*text)() const) {
        return [this, text] {
            if (!velmoraTask()) return;
            setProcessing(false);
            setErrorMsg((this->*text)());
        };
    };
    connect(cloudService_, &CloudService::uploadForbidden, this, failWith(&CloudPushService::forbiddenText));
    connect(cloudService_, &CloudService::tilesLimitExceeded, this, failWith(&CloudPushService::tilesLimitText));
    connect(cloudService_, &CloudService::storageLimitExceeded, this,
            failWith(&CloudPushService::storageLimitText));
}

void CloudPushService::loadCredentials()
{
    // Without a settings service every stored value is empty, so credentials() falls back to the
    // environment and the bucket names stay empty.
    const SettingsService* s = settingsService_;
    const auto stored = [s](QString (SettingsService::*get)() const) { return s ? (s->*get)() : QString(); };
    const auto amazon = credentials("AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY",
                                    stored(&SettingsService::amazonAccessKey),
                                    stored(&SettingsService::amazonSecretKey));
    setAmazonAccessKey(amazon.first);
    setAmazonSecretKey(amazon.second);
    setAmazonBucketName(stored(&SettingsService::amazonBucketName));
    setAmazonBucketRegion(stored(&SettingsService::amazonRegion));
    setUseAmazonCustomHost(s && s->useCustomHost());
    setAmazonCustomHost(stored(&SettingsService::amazonHost));
    const auto google = credentials("GOOG_ACCESS_KEY_ID", "GOOG_SECRET_ACCESS_KEY",
                                    stored(&SettingsService::googleAccessKey),
                                    stored(&SettingsService::googleSecretKey));
    setGoogleAccessKey(google.first);
    setGoogleSecretKey(google.second);
    setGoogleBucketName(stored(&SettingsService::googleBucketName));
    // For Azure the account name takes the place of the access key; pushedBaseAddress later builds
    // the host name from it.
    const auto azure = credentials("AZURE_STORAGE_ACCOUNT", "AZURE_STORAGE_ACCESS_KEY",
                                   stored(&SettingsService::azureAccessKey),
                                   stored(&SettingsService::azureSecretKey));
    setAzureAccessKey(azure.first);
    setAzureSecretKey(azure.second);
    setAzureBucketName(stored(&SettingsService::azureBucketName));
}

bool CloudPushService::cloudPushSupported() const { return thread_->supported(); }

QString CloudPushService::cloudTypeName(int cloud) const
{
    switch (cloud) {
    case CloudVelmora: return QStringLiteral("Velmora Cloud");
    case CloudAmazon: return QStringLiteral("Amazon S3");
    case CloudGoogle: return QStringLiteral("Google Cloud services");
    case CloudAzure: return QStringLiteral("Microsoft Azure");
    default: return QString();
    }
}

QString CloudPushService::urlScheme(int cloud) const
{
    static const QMap<int, QString> schemes{{CloudVelmora, QString()},
                                            {CloudAmazon, QStringLiteral("s3://")},
                                            {CloudGoogle, QStringLiteral("gs://")},
                                            {CloudAzure, QStringLiteral("az://")}};
    return schemes.value(cloud);
}

QString CloudPushService::accessKey(int cloud) const
{
    switch (cloud) {
    case CloudAmazon: return amazonAccessKey_;
    case CloudGoogle: return googleAccessKey_;
    case CloudAzure: return azureAccessKey_;
    default: return QString();
    }
}

QString CloudPushService::secretKey(int cloud) const
{
    switch (cloud) {
    case CloudAmazon: return amazonSecretKey_;
    case CloudGoogle: return googleSecretKey_;
    case CloudAzure: return azureSecretKey_;
    default: return QString();
    }
}

QString CloudPushService::bucket(int cloud) const
{
    switch (cloud) {
    case CloudAmazon: return useAmazonCustomHost_ ? hostBucket(amazonCustomHost_) : amazonBucketName_;
    case CloudGoogle: return googleBucketName_;
    case CloudAzure: return azureBucketName_;
    default: return QString();
    }
}

QString CloudPushService::region(int cloud) const
{
    return cloud == CloudAmazon && !useAmazonCustomHost_ ? amazonBucketRegion_ : QString();
}

bool CloudPushService::verifyInputsAndSchedule()
{
    // Works on the queue's active upload, while the start methods take the running one. Problems
    // go to inputsCheckError_ and not to errorMsg_, whose handler would report a running task as
    // failed.
    UploadTask* task = queue_ ? queue_->activeUpload() : nullptr;
    if (!task) return false;
    if (task->tilesetTitle().isEmpty()) {
        setInputsCheckError(tr("Tileset title is missing"));
        task->setUploadPending(false);
        return false;
    }
    const int cloud = task->cloud();
    bool complete = true;
    if (cloud == CloudAmazon || cloud == CloudGoogle || cloud == CloudAzure) {
        // For Amazon the field that is in use counts: the whole custom host when that is switched
        // on, otherwise the bucket name.
        const QString bucketField = cloud != CloudAmazon  ? bucket(cloud)
                                    : useAmazonCustomHost_ ? amazonCustomHost_
                                                           : amazonBucketName_;
        complete = !accessKey(cloud).isEmpty() && !secretKey(cloud).isEmpty() && !bucketField.isEmpty();
    }
    if (!complete) setInputsCheckError(tr("The bucket access credentials are not complete"));
    task->setUploadPending(complete);
    return complete;
}

UploadTask* CloudPushService::velmoraTask() const { return cloud_ == CloudVelmora ? uploadingTask() : nullptr; }

UploadTask* CloudPushService::uploadingTask() const
{
    // Null unless the running task is the one started here. The empty id is ruled out first, so a
    // task is never matched after its upload was ended.
    UploadTask* task = queue_ ? queue_->runningUpload() : nullptr;
    return task && !uploadTaskId_.isEmpty() && task->id() == uploadTaskId_ ? task : nullptr;
}

void CloudPushService::startUpload()
{
    UploadTask* task = queue_ ? queue_->runningUpload() : nullptr;
    if (!task) return;
    // The id and cloud are recorded before the first possible error, since the error handler needs
    // the id to find the task it reports as failed.
    uploadTaskId_ = task->id();
    cloud_ = task->cloud();
    if (!task->pushedTileSet().mbtiles) {
        setErrorMsg(tr("This GeoPackage file is not suitable for upload to Amazon/Google/Azure.<br>Put a new "
                       "feature idea via menu Give Feedback"));
        return;
    }
    // Clearing the text lets the same error be signalled again on a retry. It can also switch
    // processing off, so it has to come before setProcessing(true).
    setErrorMsg(QString());
    const int cloud = task->cloud();
    const QString endpoint = cloud == CloudAmazon && useAmazonCustomHost_ ? hostEndpoint(amazonCustomHost_) : QString();
    const QString bucketName = bucket(cloud);
    const QString scheme = urlScheme(cloud);
    if (scheme != thread_->scheme || bucketName != thread_->bucket) thread_->prepared = false;
    thread_->scheme = scheme;
    thread_->bucket = bucketName;
    thread_->endpoint = endpoint;
    thread_->file = outputFile_;
    thread_->title = tilesetTitle_;
    thread_->setAction(CloudPushThread::ActionUpload);
    thread_->region = region(cloud);
    if (!thread_->init(accessKey(cloud), secretKey(cloud))) return;
    setProcessing(true);
    if (analyticsService_) analyticsService_->sendScreen(QStringLiteral("upload-other-cloud"), QString());
    thread_->startUpload();
}

void CloudPushService::startUploadVelmora()
{
    UploadTask* task = queue_ ? queue_->runningUpload() : nullptr;
    // With no running task the id becomes empty, and uploadingTask then matches nothing, so the
    // signals of this upload change nothing here.
    uploadTaskId_ = task ? task->id() : QString();
    setErrorMsg(QString());
    if (!cloudService_ || cloudService_->requestLocked()) {
        setErrorMsg(accountNotReadyText());
        return;
    }
    setProcessing(true);
    // Set before uploadTileset, because velmoraTask checks cloud_ and a signal may come while the
    // call still runs.
    cloud_ = CloudVelmora;
    if (analyticsService_) analyticsService_->sendScreen(QStringLiteral("upload-velmora-cloud"), QString());
    cloudService_->uploadTileset(tilesetTitle_, outputFile_);
}

QString CloudPushService::accountNotReadyText() const
{
    // A failed sign-in blocks uploads until a later one works: its own error says why.
    const QStringList signInErrors = cloudService_ ? cloudService_->signInErrors() : QStringList();
    if (!signInErrors.isEmpty()) return escapedLines(signInErrors);
    return tr("Velmora Engine still didn't receive your Velmora Cloud account details, please wait a few "
              "seconds and try again.");
}

void CloudPushService::cancelUpload()
{
    // Only asks for the stop. The queue hears of it later: from uploadCancelled for Velmora, or
    // from uploadFinishedCloudPush once the thread has ended and the task is cancelling.
    if (cloud_ == CloudVelmora) {
        if (analyticsService_)
            analyticsService_->sendScreen(QStringLiteral("upload-velmora-cloud-cancel"), QString());
        if (cloudService_) cloudService_->cancelIngest();
    } else {
        if (analyticsService_) analyticsService_->sendScreen(QStringLiteral("upload-other-cloud-cancel"), QString());
        if (thread_->isRunning()) thread_->requestInterruption();
    }
    setProcessing(false);
}

void CloudPushService::resetUpload()
{
    // uploadTaskId_ is kept and the empty error text reports no failure, so a reset does not take
    // a running task from the queue.
    setProcessing(false);
    setErrorMsg(QString());
    setBrowserUrl(QString());
    setBrowserUrlBase(QString());
    setProgressValue(0);
    setProgressTo(0);
}

void CloudPushService::cloudPushFinished()
{
    // A run that failed still ends with finished(); its error text is already set and stops it
    // from being published.
    if (!errorMsg_.isEmpty()) {
        setProcessing(false);
        return;
    }
    if (thread_->action() == CloudPushThread::ActionUpload) uploadFinishedCloudPush();
}

void CloudPushService::uploadFinishedCloudPush()
{
    UploadTask* task = uploadingTask();
    if (!task) return;
    // A stopped push publishes nothing: the queue records the cancellation.
    if (task->isCancelling()) {
        setProcessing(false);
        uploadTaskId_.clear();
        queue_->onUploadingFinished();
        return;
    }
    QString base;
    if (!pushedBaseAddress(&base)) return;
    const QString viewer = task->pushedTileSet().vector ? QStringLiteral("mapboxgl") : QStringLiteral("ol3");
    // The title becomes one path segment: "My map" turns into "My%20map" and a slash into "%2F".
    // Both markers are filled in one pass, so percent signs in base are not taken for markers.
    task->setPublishedTileJson(QStringLiteral("%1/%2/metadata.json")
                                   .arg(base, QString::fromLatin1(QUrl::toPercentEncoding(tilesetTitle_))));
    // Only %1 is filled here. The stored base keeps %2 and %3, so a title and a viewer can be put
    // in later, as the next line does.
    setBrowserUrlBase(QStringLiteral("%1/index.html#%2/%3").arg(base));
    setBrowserUrl(browserUrlBase_.arg(tilesetTitle_, viewer));
    setProcessing(false);
    uploadTaskId_.clear();
    queue_->onUploadingFinished();
}

// Also saves the access data, so keys reach the settings only after a push has worked. It reads
// the members as they are now, not as they were at the start, so they must not change during a
// push. False means an error was set and the queue already told.
bool CloudPushService::pushedBaseAddress(QString* address)
{
    QUrl base;
    switch (cloud_) {
    case CloudAmazon: {
        const QString host = thread_->endpointHost();
        if (host.isEmpty()) {
            setProcessing(false);
            setErrorMsg(tr("Invalid AWS credentials!"));
            return false;
        }
        base.setScheme(QStringLiteral("https"));
        base.setHost(host);
        base.setPath(QLatin1Char('/') + bucket(CloudAmazon));
        // The region found by the thread is taken over before it is saved, because region() below
        // reads the member.
        if (!useAmazonCustomHost_) setAmazonBucketRegion(thread_->bucketRegion());
        if (settingsService_) {
            settingsService_->setAmazonAccessKey(amazonAccessKey_);
            settingsService_->setAmazonSecretKey(amazonSecretKey_);
            settingsService_->setAmazonBucketName(bucket(CloudAmazon));
            settingsService_->setAmazonRegion(region(CloudAmazon));
            settingsService_->setAmazonHost(amazonCustomHost_);
            settingsService_->setUseCustomHost(useAmazonCustomHost_);
        }
        break;
    }
    case CloudGoogle:
        if (settingsService_) {
            base = settingsService_->gcsHost();
            base.setPath(QLatin1Char('/') + googleBucketName_);
            settingsService_->setGoogleAccessKey(googleAccessKey_);
            settingsService_->setGoogleSecretKey(googleSecretKey_);
            settingsService_->setGoogleBucketName(googleBucketName_);
        }
        break;
    case CloudAzure:
        base.setScheme(QStringLiteral("https"));
        base.setHost(azureAccessKey_ + QLatin1Char('.') +
                     (settingsService_ ? settingsService_->azureHostSuffix() : QString()));
        base.setPath(QLatin1Char('/') + azureBucketName_);
        if (settingsService_) {
            settingsService_->setAzureAccessKey(azureAccessKey_);
            settingsService_->setAzureSecretKey(azureSecretKey_);
            settingsService_->setAzureBucketName(azureBucketName_);
        }
        break;
    default: break;
    }
    *address = base.isEmpty() ? QString() : base.toString(QUrl::FullyEncoded);
    return true;
}

void CloudPushService::uploadFinishedVelmora()
{
    UploadTask* task = velmoraTask();
    if (!task || !cloudService_) return;
    setProcessing(false);
    setErrorMsg(QString());
    const CloudTilesetInfo info = cloudService_->uploadedTileset();
    // The task and the browser address are filled before the queue is told, so whatever reacts to
    // the finish finds them ready.
    task->setPublishedTileJson(info.tileJsonLink);
    setBrowserUrl(info.viewerLink);
    uploadTaskId_.clear();
    queue_->onUploadingFinished();
}

QString CloudPushService::cloudLink(const QString& link, const QString& content) const
{
    return linkService_ ? linkService_->vlCloud(link, QString::fromLatin1(kMedium), content) : QString();
}

QString CloudPushService::forbiddenText() const
{
    // The email is escaped because the message is rich text, and the link because an "&" in its
    // query would otherwise be read as markup. One arg call fills both, so a percent sign in
    // either is not taken for a marker.
    const QString email = cloudService_ ? cloudService_->email().toHtmlEscaped() : QString();
    return tr("Account %1 cannot upload tiles to Velmora Cloud. Please <a href=\"%2\">upgrade</a> your Velmora "
              "Cloud account and try again.")
        .arg(email, cloudLink(QStringLiteral("settings"), QStringLiteral("forbidden")).toHtmlEscaped());
}

QString CloudPushService::tilesLimitText() const
{
    // A missing cloud service counts as anonymous, which also keeps the code below from using a
    // null pointer. The target openCloudDialog is a bare word, not a web address.
    if (!cloudService_ || cloudService_->anonymous())
        return tr("Your anonymous account has exceeded tiles upload limit. Get a free <a "
                  "href=\"openCloudDialog\">Velmora Cloud account</a>, then you can upload and manage more tiles.");
    const QString content = QStringLiteral("tiles limit exceeded");
    const QString upgrade = QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(cloudLink(QStringLiteral("settings"), content).toHtmlEscaped(), tr("upgrade"));
    const QString remove = QStringLiteral("<a href=\"%1\">%2</a>")
                               .arg(cloudLink(QStringLiteral("tiles"), content).toHtmlEscaped(), tr("remove"));
    // arg fills the lowest-numbered markers in order, so upgrade goes to %2 and remove to %3
    // although there is no %1.
    return tr("The tileset limit for your account has been exceeded.<br/>Please %2 or %3 some of the uploaded "
              "tilesets.")
        .arg(upgrade, remove);
}

QString CloudPushService::storageLimitText() const
{
    const QString email = cloudService_ ? cloudService_->email().toHtmlEscaped() : QString();
    const QString link = cloudLink(QStringLiteral("settings"), QStringLiteral("storage limit exceeded"));
    return tr("Your map is too big and exceeds Velmora Cloud storage limit.") + tr(" Please ") +
           QStringLiteral("<a href=\"%1\">%2</a>").arg(link.toHtmlEscaped(), tr("upgrade your account ") + email) +
           QStringLiteral(".");
}

void CloudPushService::setAmazonAccessKey(const QString& value) { store(this, amazonAccessKey_, value, &CloudPushService::amazonAccessKeyChanged); }
void CloudPushService::setAmazonSecretKey(const QString& value) { store(this, amazonSecretKey_, value, &CloudPushService::amazonSecretKeyChanged); }
void CloudPushService::setAmazonBucketName(const QString& value) { store(this, amazonBucketName_, value, &CloudPushService::amazonBucketNameChanged); }
void CloudPushService::setAmazonBucketRegion(const QString& value) { store(this, amazonBucketRegion_, value, &CloudPushService::amazonBucketRegionChanged); }
void CloudPushService::setAmazonCustomHost(const QString& value) { store(this, amazonCustomHost_, value, &CloudPushService::amazonCustomHostChanged); }
void CloudPushService::setUseAmazonCustomHost(bool value) { store(this, useAmazonCustomHost_, value, &CloudPushService::useAmazonCustomHostChanged); }
void CloudPushService::setGoogleAccessKey(const QString& value) { store(this, googleAccessKey_, value, &CloudPushService::googleAccessKeyChanged); }
void CloudPushService::setGoogleSecretKey(const QString& value) { store(this, googleSecretKey_, value, &CloudPushService::googleSecretKeyChanged); }
void CloudPushService::setGoogleBucketName(const QString& value) { store(this, googleBucketName_, value, &CloudPushService::googleBucketNameChanged); }
void CloudPushService::setAzureAccessKey(const QString& value) { store(this, azureAccessKey_, value, &CloudPushService::azureAccessKeyChanged); }
void CloudPushService::setAzureSecretKey(const QString& value) { store(this, azureSecretKey_, value, &CloudPushService::azureSecretKeyChanged); }
void CloudPushService::setAzureBucketName(const QString& value) { store(this, azureBucketName_, value, &CloudPushService::azureBucketNameChanged); }
// More than a property: a new text that is not empty ends the upload started here as failed,
// through the handler in the constructor.
void CloudPushService::setErrorMsg(const QString& value) { store(this, errorMsg_, value, &CloudPushService::errorMsgChanged); }
void CloudPushService::setInputsCheckError(const QString& value) { store(this, inputsCheckError_, value, &CloudPushService::inputsCheckErrorChanged); }
void CloudPushService::setProcessing(bool value) { store(this, processing_, value, &CloudPushService::processingChanged); }
void CloudPushService::setBrowserUrl(const QString& value) { store(this, browserUrl_, value, &CloudPushService::browserUrlChanged); }
void CloudPushService::setBrowserUrlBase(const QString& value) { store(this, browserUrlBase_, value, &CloudPushService::browserUrlBaseChanged); }

void CloudPushService::setProgressFrom(double value) { storeDouble(this, progressFrom_, value, &CloudPushService::progressFromChanged); }
void CloudPushService::setProgressTo(double value) { storeDouble(this, progressTo_, value, &CloudPushService::progressToChanged); }
void CloudPushService::setProgressValue(double value) { storeDouble(this, progressValue_, value, &CloudPushService::progressValueChanged); }

// No signal here. The title must stay the same from start to finish of a push: the thread is given
// it at the start, and uploadFinishedCloudPush builds the published addresses from this member.
void CloudPushService::setTilesetTitle(const QString& title) { tilesetTitle_ = title; }
void CloudPushService::setOutputFile(const QString& path) { outputFile_ = path; }

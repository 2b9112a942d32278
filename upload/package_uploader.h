#pragma once
// The console uploader's client of the tile-set ingest protocol: checks the
// account's limits, announces the file at "{ingest}/tiles/ingest", sends its
// bytes with the resumable uploader, asks for processing and polls its state
// every 500 ms until it is completed, failed or canceled, or until the
// processing limit has passed. Exactly one of `uploadCompleted` and
// `uploadFailed` ends an upload. The token is never logged or shown.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <memory>

#include "cloud/network/cloud_error_texts.h"
#include "cloud/network/delay_timer.h"

class GoogleDriveUploader;
class QNetworkReply;
class QNetworkRequest;
struct UploadConfiguration;
class VerifiedNetworkAccess;

class PackageUploader : public QObject {
    Q_OBJECT

public:
    explicit PackageUploader(QObject* parent = nullptr);

    // The addresses and the processing limit (see upload_configuration.h).
    void configure(const UploadConfiguration& configuration);
    // The waits between status requests and between repeated chunks.
    void setDelayTimer(std::shared_ptr<DelayTimer> timer);

signals:
    void uploadFailed(QString message);
    void uploadCompleted();
    void uploadStatusChanged(QString status);
    void statusProgressChanged(int progress);

public slots:
    void upload(QString filename);
    void setAuthToken(QString authToken);

private slots:
    void prepareRequest(QNetworkRequest* request, QString url);
    void retrieveLimits();
    void retrieveLimitsFinished();
    void startIngest();
    void startIngestFinished();
    void startUpload();
    void ingestProcess();
    void ingestProcessFinished();
    void checkProgress();
    void checkProgressFinished();
    void handleReplyError(QNetworkReply* reply);
    void processErrorList(int statusCode, QVariantList errorList);
    void setTilesCount(int tilesCount);
    void setTilesCountLimit(int tilesCountLimit);
    void setStorageLimit(qlonglong storageLimit);
    void setStorageUsed(qlonglong storageUsed);

private:
    QNetworkReply* get(const QString& url, const char* finishedSlot);
    QNetworkReply* post(const QString& url, const QByteArray& body, const char* finishedSlot, bool json = false);
    // The reply whose finished signal runs the calling slot; freed later.
    QNetworkReply* finishedReply();
    QString ingestCollectionUrl() const;
    void failWith(const QString& text);

    GoogleDriveUploader* uploader_;
    VerifiedNetworkAccess* network_;
    QString lastUploaderMessage_;
    QString filePath_;
    QString userAgent_;
    QString authorization_;
    int tilesCount_ = 0;
    int tilesCountLimit_ = 0;
    qlonglong storageUsed_ = 0;
    qlonglong storageLimit_ = 0;
    QString ingestId_;
    QString uploadUrl_;
    QString statusUrl_;

    QUrl cloudSite_;
    QUrl ingestService_;
    CloudErrorTexts errorTexts_ = CloudErrorTexts::console({});
    int processingTimeoutSeconds_ = 21600;
    QElapsedTimer processing_;
    std::shared_ptr<DelayTimer> timer_;
};

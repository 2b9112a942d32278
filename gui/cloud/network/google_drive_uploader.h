#pragma once
// Sends one local file to a resumable-upload endpoint as a series of PUT
// requests, one chunk each, labelled with "Content-Range". Drive mode
// (`upload`) first looks for a same-named file in the Drive root and opens a
// resumable upload (replacing that file's content when there is one);
// direct mode (`fastUpload`) is handed the upload address and goes straight
// to the chunks.
//
// A failed or dropped chunk resumes from what the endpoint says it holds
// (a status query: empty PUT with "Content-Range: bytes */TOTAL"; 308 with
// "Range: bytes=0-N" means N + 1 bytes held, 308 without it none, 2xx all
// that was sent). The upload succeeds only when the endpoint holds the whole
// file. Failed requests, a Range that is not below the file's size, and an
// answer that moves the upload by less than 256 KiB short of the end are
// repeated after 250, 500, 1000, 2000 and 4000 ms, five times in all per
// upload; then `message` and `errorOccurred` report the failure. So does an
// upload address other than https (plain http only to a loopback host) or a
// Drive upload address off the host of the opening request. Every request
// checks TLS certificates and fails when nothing moves for the stall time.
// Lives on one thread and works through its event loop; the file is opened
// and each chunk read on a worker (`runDetached`), the chunk then sent from
// this thread, so that a file that waits never holds it. Only a regular file
// is sent, and only as it was when it was opened: a FIFO or a device is
// refused, so is a tile set whose "-wal" still holds changes, and a file
// that changes while it is sent fails the upload before its last chunk goes
// (`UploadFile`), naming it.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "cloud/network/delay_timer.h"
#include "cloud/network/google_endpoints.h"

class O2Gdrive;
class UploadFile;
class QNetworkReply;
class QNetworkRequest;
class VerifiedNetworkAccess;

class GoogleDriveUploader : public QObject {
    Q_OBJECT

public:
    explicit GoogleDriveUploader(QObject* parent = nullptr);

    // True from the start (while the file is opened) until the last chunk is
    // accepted or a cancellation stops the upload; it stays true after a
    // failure of a chunk.
    bool isUploading() const { return uploading_ || opening_; }

    // The waits between repeats (tests pass a recording timer).
    void setDelayTimer(std::shared_ptr<DelayTimer> timer);
    // How long a request may go without a byte moving before it fails (and
    // is repeated by the retry rule); 60 s unless set.
    void setTransferTimeout(int milliseconds);
    // The Drive hosts of Drive mode.
    void setGoogleEndpoints(const GoogleEndpoints& endpoints) { endpoints_ = endpoints; }

signals:
    void uploadProgressChanged(int change);
    void errorOccurred();
    void uploadSuccessful();
    void message(QString msg);
    void cancelRequested();

public slots:
    void setO2GdriveClient(O2Gdrive* gdriveClient);
    void upload(QString file);
    void fastUpload(QString file, QString uploadUrl);
    void cancelUpload();

private slots:
    void chunkUploadProgress(qint64 uploaded, qint64 total);
    void checkForDuplicates();
    void checkedForDuplicates();
    void initUpload();
    void uploadInited();
    void uploadChunks();
    void chunkUploaded();
    void queryUploadStatus();
    void uploadStatusQueried();

private:
    void begin(const QString& file, bool authenticated, std::function<void()> opened);
    void sendChunk(qint64 start, const QByteArray& bytes);
    QNetworkRequest authorizedRequest(const QUrl& url) const;
    QNetworkRequest uploadRequest() const;
    QNetworkReply* currentReply();
    void watch(QNetworkReply* reply, void (GoogleDriveUploader::*finished)());
    std::optional<qint64> heldAfter(QNetworkReply* reply);
    QString failureText(QNetworkReply* reply) const;
    void resumeAt(qint64 held);
    void retry(const char* step, const QString& errorText);
    void fail(const QString& text);
    void finish();
    void stopQuietly();
    int percentSent() const;

    QPointer<O2Gdrive> client_;
    VerifiedNetworkAccess* network_;
    std::shared_ptr<const UploadFile> file_;
    QByteArray chunk_;
    QString fileName_;
    qint64 chunkSize_ = 4194304;
    qint64 totalSize_ = 0;
    qint64 uploaded_ = 0;
    qint64 chunkStart_ = 0;
    qint64 sentEnd_ = 0;  // end of the last chunk sent
    QString uploadUrl_;
    QString existingFileId_;
    int retryCount_ = 0;
    int retryDelay_ = 250;
    bool authenticated_ = false;
    bool cancelled_ = false;
    bool uploading_ = false;
    bool opening_ = false;  // the file's open runs on a worker
    bool reading_ = false;  // a chunk's read runs on a worker
    // Each start is a new run: late replies and timers of an earlier run are dropped.
    quint64 run_ = 0;
    GoogleEndpoints endpoints_;
    std::shared_ptr<DelayTimer> timer_;
};

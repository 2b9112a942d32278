#pragma once
// Downloads the update archive and then its signature (the archive's address
// with ".sig" added to its path) into a private temporary folder that goes
// with the downloader. Reports the archive's bytes received and expected,
// can be cancelled, and leaves no file behind after an error or a cancel.
// Each download is held in memory until it is whole, so it is bounded: it
// fails as soon as more bytes arrive than the server announced, or than
// `maximumArchiveSize` (the archive) or 64 bytes (the signature) allow.
// The bytes are taken from the reply as they arrive, and the network layer
// holds at most a few megabytes more, however fast the server sends. A
// compressed answer is expanded here, as its bytes are taken, and counted
// as it expands (`AnswerInflater`): it ends at the same bound, as soon and
// at the same cost as a plain one; its length announced and its bytes on the
// wire are held to what that bound may take compressed, so one that never
// expands ends too. Data that cannot be decompressed ends the download as
// broken.
// Requests follow the cloud clients' rules (`VerifiedNetworkAccess`): checked
// certificates, and a request during which nothing moves for the stall time
// (60 s) fails. Redirects are followed here, each hop an address that may
// be fetched; an answer with an error status ends the download at once,
// before any body is read (for the signature, the message names the status:
// the archive cannot be verified). The addresses in messages are as
// `ServiceAddress::shown` gives them.

#include <memory>

#include <QObject>
#include <QPointer>
#include <QString>

#include "answer_inflater.h"
#include "download_folder.h"

class QNetworkReply;
class VerifiedNetworkAccess;

class UpdateDownloader : public QObject {
    Q_OBJECT
    Q_PROPERTY(double done READ done WRITE setDone NOTIFY doneChanged)
    Q_PROPERTY(double total READ total WRITE setTotal NOTIFY totalChanged)

public:
    static constexpr qint64 maximumArchiveSize = qint64(1) << 30;
    static constexpr qint64 maximumSignatureSize = 64;
    static constexpr qint64 maximumErrorPageSize = 64 * 1024;
    static constexpr int maximumRedirects = 10;

    explicit UpdateDownloader(QObject* parent = nullptr);
    ~UpdateDownloader() override;

    double done() const { return done_; }
    double total() const { return total_; }
    QString url() const { return url_; }
    QString downloadDestination() const { return downloadDestination_; }
    // The file for a download address inside the private folder; empty when
    // that folder could not be made.
    QString destinationFor(const QString& url) const;
    static QString signaturePath(const QString& destination);
    // Lowers the archive's bound, for tests that cannot send a gigabyte.
    void setArchiveSizeLimit(qint64 bytes) { archiveSizeLimit_ = bytes; }
    // How long a request may go without a moving byte before it fails.
    void setStallTime(int milliseconds);
    // The setting "updates/transferTimeout" of the graphical program's
    // settings, in milliseconds, when it is a positive number; else 60 s.
    static int configuredStallTime();

signals:
    void downloadCanceled();
    void urlChanged(const QString& url);
    void downloadDestinationChanged(const QString& downloadDestination);
    void doneChanged(double done);
    void totalChanged(double total);
    void errorOccured(const QString& message);
    void downloadSuccess();

public slots:
    void startDownload();
    void cancelDownload();
    void setUrl(const QString& url);
    void setDownloadDestination(const QString& downloadDestination);
    void setDone(double done);
    void saveFile(const QString& path);
    void setTotal(double total);
    void downloadFinished();

private:
    enum class Stage { Archive, Signature };
    // Why this downloader ended a reply before its end.
    enum class Stop { None, TooLarge, Broken, Redirect, ErrorStatus };

    void send(const QUrl& address);
    void inspect(QNetworkReply* reply);
    // Takes the bytes that arrived, expanded when the answer is compressed;
    // TooLarge when that is more than allowed, Broken when they cannot be
    // expanded.
    Stop take(QNetworkReply* reply);
    // Adds a piece of the answer to the body, within `allowed` bytes.
    Stop append(const QByteArray& piece, qint64 allowed);
    // Takes the last bytes of a finished answer, which must be whole.
    Stop takeRest(QNetworkReply* reply);
    void follow(QNetworkReply* reply);
    void refuseStatus(QNetworkReply* reply);
    QString failureText(QNetworkReply* reply) const;
    void fileWritten();
    void fail(const QString& message);
    void discardFiles();

    VerifiedNetworkAccess* manager_;
    QPointer<QNetworkReply> reply_;
    DownloadFolder downloadFolder_;
    QString url_;
    QString downloadDestination_;
    QByteArray body_;  // the running download's bytes so far
    std::unique_ptr<AnswerInflater> inflater_;  // for the running download, once its head says it is compressed
    Stage stage_ = Stage::Archive;
    bool cancelled_ = false;
    Stop stop_ = Stop::None;
    int redirects_ = 0;
    qint64 archiveSizeLimit_ = maximumArchiveSize;
    double done_ = 0;
    double total_ = 0;
};

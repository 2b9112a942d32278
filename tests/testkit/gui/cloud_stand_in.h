#pragma once
// A stand-in for the Velmora Cloud on 127.0.0.1, over the scripted server:
// sign-in and sign-out ("/api/sessions"), the account ("/api/account", plan,
// counters, limits and service keys), and the ingest service under "/v1":
// the announcement answers with an upload address on a strict resumable
// endpoint of its own, then processing, status polls (scripted states and
// progress), tile-set details, "change_metadata" and "cancel". Every request
// but the uploads' must carry "Authorization: Token <token>" (else 401).
// Requests are recorded in order; faults can be scripted per step. Plain
// or self-signed TLS. Runs on the thread that made it (an event loop must
// run for it to answer).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>

#include "testkit/gui/scripted_http_server.h"

namespace fixtures {

class ResumableUploadEndpoint;

struct CloudAccount {
    QString token = QStringLiteral("stand-in-token");  // the token the cloud accepts
    QString title = QStringLiteral("Stand-in User");
    QString email = QStringLiteral("user@example.org");  // empty: the sign-in answer has no e-mail
    QString plan = QStringLiteral("Free");
    int tilesCount = 0;
    int tilesCountLimit = 10;
    qint64 storageUsed = 0;
    qint64 storageLimit = qint64(1) << 30;
    QString hostingKey = QStringLiteral("stand-in-hosting-key");  // empty: no "hosting" entry
    QString staticMapsKey = QStringLiteral("stand-in-static-key");
};

// One answer to a status poll.
struct ProcessingState {
    QString state;  // "processing", "completed", "failed", "canceled" or any text
    int progress = 0;
    QVariantList errors;  // the "errors" list of the answer
};

class CloudStandIn : public QObject {
    Q_OBJECT

public:
    enum class Step { SignIn, SignOut, Account, Announce, Process, Status, Details, Metadata, Cancel };

    explicit CloudStandIn(ScriptedHttpServer::Transport transport = ScriptedHttpServer::Transport::Plain,
                          quint16 port = 0, QObject* parent = nullptr);
    ~CloudStandIn() override;

    bool listening() const { return server_.listening(); }
    // The cloud site (sign-in, account) and the ingest base (origin + "/v1").
    QUrl origin() const;
    QUrl ingestBase() const;

    CloudAccount& account() { return account_; }
    // The sign-in answers with this token in place of the one it was given
    // (the client must use it from then on); empty: the same token.
    void setIssuedToken(const QString& token) { issuedToken_ = token; }
    // The answers of the status polls, in order; the last one repeats.
    // Default: processing 50, then completed.
    void scriptProcessing(const QList<ProcessingState>& states) { states_ = states; }
    // The next `times` requests of `step` are answered with `status` and
    // `body` and change nothing.
    void failNext(Step step, int status, const QByteArray& body = {}, int times = 1);
    // The same with any reply: silence, an HTML page, a redirect elsewhere.
    void answerNext(Step step, const ScriptedReply& reply, int times = 1);
    // Every later request of `step` is answered so.
    void answerAlways(Step step, const ScriptedReply& reply) { alwaysFaults_.append({step, reply}); }
    // The announcement hands out this upload address in place of its own
    // endpoint's (empty: the endpoint's).
    void setUploadAddress(const QString& address) { uploadAddress_ = address; }
    // Runs on the endpoint of every later announcement before it takes any
    // chunk (to script its faults).
    void setUploadPreparation(std::function<void(ResumableUploadEndpoint&)> prepare)
    {
        prepareUpload_ = std::move(prepare);
    }
    // Finished uploads (when processing is asked for) are written to this
    // folder under their announced file names.
    void setStoreFolder(const QString& folder) { storeFolder_ = folder; }

    // Every request received, oldest first, as "METHOD target".
    QStringList requestLines() const;
    QList<ReceivedRequest> requests() const { return server_.requests(); }
    // The endpoint of the latest announcement (null before the first).
    ResumableUploadEndpoint* uploads() const { return uploads_.empty() ? nullptr : uploads_.back().get(); }
    // The bytes the latest upload's endpoint holds.
    QByteArray uploadedBytes() const;
    // The ids of the latest announcement.
    QString ingestId() const { return QStringLiteral("ingest-%1").arg(announcements_); }
    QString documentId() const { return QStringLiteral("doc-%1").arg(announcements_); }
    // What the metadata request of the latest upload set, as the cloud holds it.
    QString storedTitle() const { return storedTitle_; }

    ScriptedHttpServer& server() { return server_; }

signals:
    // One line per request ("METHOD target"), as it arrives.
    void requestLogged(QString line);
    // An upload was written to the store folder.
    void uploadStored(QString path);

private:
    ScriptedReply answer(const ReceivedRequest& request);
    ScriptedReply answerAccount(const ReceivedRequest& request) const;
    ScriptedReply answerIngest(const ReceivedRequest& request, const QString& path);
    ScriptedReply announce(const ReceivedRequest& request);
    ScriptedReply process();
    ScriptedReply status();
    ScriptedReply metadata(const ReceivedRequest& request);
    bool authorized(const ReceivedRequest& request) const;
    bool takeFault(Step step, ScriptedReply& reply);
    void storeUpload();

    struct Fault {
        Step step;
        ScriptedReply reply;
    };

    ScriptedHttpServer server_;
    CloudAccount account_;
    QString issuedToken_;
    QList<ProcessingState> states_;
    int polls_ = 0;
    bool cancelled_ = false;
    QList<Fault> faults_;
    QList<Fault> alwaysFaults_;
    QString storeFolder_;
    std::function<void(ResumableUploadEndpoint&)> prepareUpload_;
    std::vector<std::unique_ptr<ResumableUploadEndpoint>> uploads_;
    int announcements_ = 0;
    QString announcedName_;
    qint64 announcedSize_ = 0;
    QString storedTitle_;
    QString uploadAddress_;
};

}  // namespace fixtures

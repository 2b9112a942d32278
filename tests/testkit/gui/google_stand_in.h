#pragma once
// A stand-in for Google's OAuth 2.0 endpoints and the Drive interface on
// 127.0.0.1, over the scripted server: the consent page answers at once
// with a redirect to the client's loopback address (code and state), the
// token endpoint checks the code, the redirect address and the PKCE
// verifier, and the Drive endpoints check the bearer token. Resumable
// uploads it opens go to a `ResumableUploadEndpoint`.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

#include "testkit/gui/scripted_http_server.h"

namespace fixtures {

class ResumableUploadEndpoint;

struct DriveFile {
    QString id;
    QString name;
    QString parent = QStringLiteral("root");
    bool trashed = false;
};

class GoogleStandIn {
public:
    static constexpr const char* kClientId = "123456789012-standin.apps.example";
    static constexpr const char* kClientSecret = "GOCSPX-stand-in-secret";
    static constexpr const char* kAccessToken = "ya29.stand-in-access-token";
    static constexpr const char* kRefreshedToken = "ya29.stand-in-refreshed-token";
    static constexpr const char* kRefreshToken = "1//stand-in-refresh-token";
    static constexpr const char* kCode = "4/stand-in-authorization-code";

    explicit GoogleStandIn(ResumableUploadEndpoint* uploads,
                           ScriptedHttpServer::Transport transport = ScriptedHttpServer::Transport::Plain);

    QUrl origin() const;
    ScriptedHttpServer& server() { return server_; }

    void addFile(const DriveFile& file) { files_.append(file); }
    // The consent page answers with this error instead of a code.
    void denyConsent(const QString& error) { consentError_ = error; }
    // The consent page sends back another state than it was given.
    void tamperState() { tamperState_ = true; }
    // The next `count` account lookups fail with `status`.
    void failAbout(int count, int status) { aboutFailures_ = count; aboutStatus_ = status; }
    // The next `count` Drive searches fail with `status`.
    void failFiles(int count, int status) { filesFailures_ = count; filesStatus_ = status; }
    // The next `count` upload openings that carry a valid token fail with `status`.
    void failUploadOpenings(int count, int status) { openingFailures_ = count; openingStatus_ = status; }
    // Refresh requests are answered with `status` (0: accepted).
    void answerRefreshWith(int status) { refreshStatus_ = status; }
    // The upload openings answer with this Location in place of the
    // endpoint's address (empty: the endpoint's).
    void answerUploadLocation(const QByteArray& location) { uploadLocation_ = location; }

    // What arrived: the authorization parameters, the Drive searches (decoded
    // "q"), the methods and paths of the upload openings with a valid token
    // (the failed ones too).
    QUrl lastAuthorization() const { return lastAuthorization_; }
    QStringList driveQueries() const { return driveQueries_; }
    QStringList uploadOpenings() const { return uploadOpenings_; }
    int tokenRequests() const { return tokenRequests_; }

private:
    ScriptedReply answer(const ReceivedRequest& request);
    ScriptedReply consent(const ReceivedRequest& request);
    ScriptedReply token(const ReceivedRequest& request);
    ScriptedReply about(const ReceivedRequest& request);
    ScriptedReply files(const ReceivedRequest& request);
    ScriptedReply openUpload(const ReceivedRequest& request);
    bool authorized(const ReceivedRequest& request) const;

    ScriptedHttpServer server_;
    ResumableUploadEndpoint* uploads_;
    QList<DriveFile> files_;
    QString consentError_;
    bool tamperState_ = false;
    int aboutFailures_ = 0;
    int aboutStatus_ = 500;
    int filesFailures_ = 0;
    int filesStatus_ = 500;
    int openingFailures_ = 0;
    int openingStatus_ = 500;
    int refreshStatus_ = 0;
    QByteArray uploadLocation_;
    // The access tokens the stand-in takes: a refresh adds a new one and,
    // as an OAuth server does until a token expires, still takes the one it
    // replaces, so that a request sent with it while the refresh was on its
    // way is answered.
    QSet<QByteArray> validTokens_{kAccessToken};
    QUrl lastAuthorization_;
    QString challenge_;
    QString redirectUri_;
    QStringList driveQueries_;
    QStringList uploadOpenings_;
    int tokenRequests_ = 0;
};

}  // namespace fixtures

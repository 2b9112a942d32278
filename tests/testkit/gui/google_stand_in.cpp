/*
 * Plays the sign-in and Drive services for the uploader's tests from one request handler. A
 * consent request leaves its challenge and redirect address behind, the token request must match
 * them, and the token it hands out then opens the account, search and upload calls. Upload
 * openings are answered with an address where the bytes are to go, by default that of the separate
 * upload endpoint. Counters and statuses held in the object make chosen steps fail, and requests
 * are noted for the tests to look at.
 */
#include "testkit/gui/google_stand_in.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

#include <optional>

#include "testkit/gui/resumable_upload_endpoint.h"

namespace fixtures {

namespace {

ScriptedReply googleJsonReply(const QJsonObject& object, int status = 200)
{
    return ScriptedReply::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

ScriptedReply oauthError(const QString& error, int status = 400)
{
    return googleJsonReply(QJsonObject{{QStringLiteral("error"), error}}, status);
}

// Undoes percent-encoding but leaves a '+' as it is. A missing item gives an empty string, so the
// comparisons in token() fail on it as on a wrong value.
QString decodedItem(const QUrlQuery& query, const QString& name)
{
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

// The name of a search of the form the uploader sends, with its quoting undone.
std::optional<QString> searchedName(const QString& q)
{
    // Inside the quotes a backslash takes the next character with it, so an escaped quote doesn't
    // end the name. The anchors refuse a query with anything more or less in it.
    static const QRegularExpression pattern(
        QStringLiteral("^name='((?:[^'\\\\]|\\\\.)*)' and trashed = false and 'root' in parents$"));
    const QRegularExpressionMatch match = pattern.match(q);
    if (!match.hasMatch()) return std::nullopt;
    QString name = match.captured(1);
    // Drops one backslash from each escaped pair in a single pass, so Ada\'s map becomes Ada's map
    // and a doubled backslash becomes one.
    name.replace(QRegularExpression(QStringLiteral("\\\\(.)")), QStringLiteral("\\1"));
    return name;
}

}  // namespace

GoogleStandIn::GoogleStandIn(ResumableUploadEndpoint* uploads, ScriptedHttpServer::Transport transport)
    : server_(transport), uploads_(uploads)
{
    // The handler keeps this object's address, so the object must stay in place while the server
    // answers.
    server_.setHandler([this](const ReceivedRequest& request) { return answer(request); });
}

QUrl GoogleStandIn::origin() const { return QUrl(server_.origin()); }

// A known path asked with another method falls through to the 404. Uploads are matched by prefix
// and with any method, and openUpload notes which method came.
ScriptedReply GoogleStandIn::answer(const ReceivedRequest& request)
{
    const QByteArray path = request.path();
    if (path == "/o/oauth2/auth" && request.method == "GET") return consent(request);
    if (path == "/o/oauth2/token" && request.method == "POST") return token(request);
    if (path == "/drive/v3/about" && request.method == "GET") return about(request);
    if (path == "/drive/v3/files" && request.method == "GET") return files(request);
    if (path.startsWith("/upload/drive/v3/files")) return openUpload(request);
    return ScriptedReply::text(404, "not here");
}

ScriptedReply GoogleStandIn::consent(const ReceivedRequest& request)
{
    lastAuthorization_ = QUrl(server_.origin() + QString::fromUtf8(request.target));
    const QUrlQuery query(lastAuthorization_);
    // Each consent overwrites these two, so a code can be exchanged only with the verifier and
    // redirect address of the latest one.
    challenge_ = decodedItem(query, QStringLiteral("code_challenge"));
    redirectUri_ = decodedItem(query, QStringLiteral("redirect_uri"));
    QUrl back(redirectUri_);
    QUrlQuery answer;
    // A set error takes the place of the code, as when the user declines; the state goes back in
    // both cases.
    if (!consentError_.isEmpty()) {
        answer.addQueryItem(QStringLiteral("error"), consentError_);
    } else {
        answer.addQueryItem(QStringLiteral("code"), QString::fromLatin1(kCode));
    }
    const QString state = decodedItem(query, QStringLiteral("state"));
    // A client that compares the state with the one it sent must refuse the altered answer: "abc"
    // comes back as "abcx".
    answer.addQueryItem(QStringLiteral("state"), tamperState_ ? state + QStringLiteral("x") : state);
    // Replaces the whole query, including one the redirect address came with.
    back.setQuery(answer);
    ScriptedReply reply = ScriptedReply::text(302, "redirect");
    reply.headers.append({"Location", back.toEncoded()});
    return reply;
}

ScriptedReply GoogleStandIn::token(const ReceivedRequest& request)
{
    // Counted before the checks, so refused requests are included.
    ++tokenRequests_;
    const QUrlQuery form(QString::fromUtf8(request.body));
    // The client is checked first, so wrong credentials give 401 whatever the grant is.
    if (decodedItem(form, QStringLiteral("client_id")) != QLatin1String(kClientId)
        || decodedItem(form, QStringLiteral("client_secret")) != QLatin1String(kClientSecret))
        return oauthError(QStringLiteral("invalid_client"), 401);
    const QString grant = decodedItem(form, QStringLiteral("grant_type"));
    if (grant == QLatin1String("refresh_token")) {
        // While a status is set, every refresh by the right client is refused with it, even one
        // with the right refresh token.
        if (refreshStatus_ != 0) return oauthError(QStringLiteral("invalid_grant"), refreshStatus_);
        if (decodedItem(form, QStringLiteral("refresh_token")) != QLatin1String(kRefreshToken))
            return oauthError(QStringLiteral("invalid_grant"));
        validTokens_.insert(kRefreshedToken);
        // No refresh token is sent along, so the client has to keep the one it got with the code.
        return googleJsonReply({{QStringLiteral("access_token"), QString::fromLatin1(kRefreshedToken)},
                          {QStringLiteral("expires_in"), 3600},
                          {QStringLiteral("token_type"), QStringLiteral("Bearer")}});
    }
    const QByteArray verifier = decodedItem(form, QStringLiteral("code_verifier")).toLatin1();
    // The verifier is hashed as the client must have done for its challenge: SHA-256, then
    // URL-safe base64 without padding, 43 characters for the 32 bytes.
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // Any grant other than a refresh ends up here and must pass all five tests. The empty verifier
    // is refused by name, since its hash could match a challenge made from nothing.
    if (grant != QLatin1String("authorization_code") || decodedItem(form, QStringLiteral("code")) != QLatin1String(kCode)
        || decodedItem(form, QStringLiteral("redirect_uri")) != redirectUri_ || verifier.isEmpty() || expected != challenge_)
        return oauthError(QStringLiteral("invalid_grant"));
    validTokens_.insert(kAccessToken);
    return googleJsonReply({{QStringLiteral("access_token"), QString::fromLatin1(kAccessToken)},
                      {QStringLiteral("refresh_token"), QString::fromLatin1(kRefreshToken)},
                      {QStringLiteral("expires_in"), 3600},
                      {QStringLiteral("token_type"), QStringLiteral("Bearer")}});
}

bool GoogleStandIn::authorized(const ReceivedRequest& request) const
{
    const QByteArray given = request.headers.value("authorization");
    // 7 is the length of "Bearer " with its blank. Tokens from both grants are in the set, so a
    // refresh doesn't by itself end the earlier one.
    return given.startsWith("Bearer ") && validTokens_.contains(given.mid(7));
}

ScriptedReply GoogleStandIn::about(const ReceivedRequest& request)
{
    if (!authorized(request)) return oauthError(QStringLiteral("unauthorized"), 401);
    // With 2 set, the first two lookups fail and the third succeeds. Unauthorized ones return
    // earlier and use up none; the search and the upload opening count in the same way.
    if (aboutFailures_ > 0) {
        --aboutFailures_;
        return ScriptedReply::text(aboutStatus_, "lookup failed");
    }
    return googleJsonReply({{QStringLiteral("user"), QJsonObject{{QStringLiteral("displayName"), QStringLiteral("Ada Example")},
                                                           {QStringLiteral("emailAddress"), QStringLiteral("ada@example.org")}}}});
}

ScriptedReply GoogleStandIn::files(const ReceivedRequest& request)
{
    if (!authorized(request)) return oauthError(QStringLiteral("unauthorized"), 401);
    if (filesFailures_ > 0) {
        --filesFailures_;
        return ScriptedReply::text(filesStatus_, "search failed");
    }
    const QString q = decodedItem(QUrlQuery(QUrl(QString::fromUtf8(request.target))), QStringLiteral("q"));
    // Noted before it is parsed, so a test can also read a query that gets the 400. Searches
    // failed on purpose have returned already and are missing here.
    driveQueries_.append(q);
    const std::optional<QString> name = searchedName(q);
    if (!name) return ScriptedReply::text(400, "invalid query");
    QJsonArray found;
    for (const DriveFile& file : files_) {
        // Applies the conditions the query's fixed part states. Several files of one name are all
        // listed, and no match gives an empty list with status 200.
        if (file.name == *name && file.parent == QLatin1String("root") && !file.trashed)
            found.append(QJsonObject{{QStringLiteral("id"), file.id}, {QStringLiteral("name"), file.name}});
    }
    return googleJsonReply({{QStringLiteral("files"), found}});
}

ScriptedReply GoogleStandIn::openUpload(const ReceivedRequest& request)
{
    if (!authorized(request)) return oauthError(QStringLiteral("unauthorized"), 401);
    // Noted ahead of the failure count, so a retried opening shows up once for each attempt.
    uploadOpenings_.append(QString::fromLatin1(request.method + ' ' + request.path()));
    if (openingFailures_ > 0) {
        --openingFailures_;
        return ScriptedReply::text(openingStatus_, "opening failed");
    }
    ScriptedReply reply = ScriptedReply::json("{}");
    // A location set by the test wins over the endpoint's own address, which sends the client's
    // upload elsewhere.
    reply.headers.append({"Location", uploadLocation_.isEmpty() ? uploads_->uploadUrl().toUtf8() : uploadLocation_});
    return reply;
}

}  // namespace fixtures

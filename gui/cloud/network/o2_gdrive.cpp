/*
 * Runs the browser sign-in and the token refresh over one Qt code flow. `link` starts the listener
 * and sends the browser out, `onVerificationReceived` checks what comes back and asks for the
 * token, and `refresh` asks for a new one directly. Both requests end in `onGranted` or, when no
 * grant came, in `settleTokenRequest`. `pending_` tells these endings which request they close,
 * and is cleared before the result is signalled.
 */
#include "cloud/network/o2_gdrive.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>
#include <QTimer>

#include "cloud/network/verified_network_access.h"

// The code flow with the two steps the client drives itself.
class O2Gdrive::CodeFlow : public QOAuth2AuthorizationCodeFlow {
public:
    using QOAuth2AuthorizationCodeFlow::QOAuth2AuthorizationCodeFlow;
    using QOAuth2AuthorizationCodeFlow::requestAccessToken;
    using QOAuth2AuthorizationCodeFlow::setStatus;
};

namespace {

QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray newCodeVerifier()
{
    // 32 random bytes become 43 characters once encoded, the shortest verifier PKCE allows. The
    // generator fills whole 32-bit words, so the size must stay a multiple of four.
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(random.data()),
                                         reinterpret_cast<quint32*>(random.data() + random.size()));
    return base64Url(random);
}

}  // namespace

O2Gdrive::O2Gdrive(const GoogleEndpoints& endpoints, QObject* parent)
    : QObject(parent), endpoints_(endpoints), network_(new VerifiedNetworkAccess(this))
{
    flow_ = new CodeFlow(endpoints_.clientId, endpoints_.authorizationUrl(), endpoints_.tokenUrl(), network_, this);
    flow_->setClientIdentifierSharedKey(endpoints_.clientSecret);
    flow_->setScope(googleDriveScope());
    flow_->setModifyParametersFunction([this](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
        addPkce(int(stage), parameters);
    });
    connect(flow_, &QAbstractOAuth::authorizeWithBrowser, this, &O2Gdrive::openBrowser);
    connect(flow_, &QAbstractOAuth::granted, this, &O2Gdrive::onGranted);
    // The flow sends its token requests through this same `network_`, which is how their replies
    // are seen here.
    connect(network_, &QNetworkAccessManager::finished, this, &O2Gdrive::onTokenReplyFinished);
}

O2Gdrive::~O2Gdrive() = default;

QString O2Gdrive::token() const { return flow_->token(); }

QString O2Gdrive::refreshToken() const { return flow_->refreshToken(); }

// The authorization request carries only the hash of the verifier, and the token request the
// verifier itself, so the endpoint can tell that both came from the same client. Other stages,
// such as a refresh, pass unchanged.
void O2Gdrive::addPkce(int stage, QMultiMap<QString, QVariant>* parameters) const
{
    if (stage == int(QAbstractOAuth::Stage::RequestingAuthorization)) {
        const QByteArray challenge = base64Url(QCryptographicHash::hash(codeVerifier_, QCryptographicHash::Sha256));
        parameters->replace(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
        parameters->replace(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    } else if (stage == int(QAbstractOAuth::Stage::RequestingAccessToken)) {
        parameters->replace(QStringLiteral("code_verifier"), QString::fromLatin1(codeVerifier_));
    }
}

bool O2Gdrive::listenForRedirect()
{
    // A listener that still runs is kept, with its connections. Otherwise a new one takes its
    // place, on a loopback port the system picks (port 0).
    if (redirect_ && redirect_->isListening()) return true;
    delete redirect_;
    redirect_ = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, this);
    if (!redirect_->isListening()) return false;
    flow_->setReplyHandler(redirect_);
    connect(redirect_, &QAbstractOAuthReplyHandler::callbackReceived, this, [this](const QVariantMap& values) {
        QMap<QString, QString> response;
        for (auto it = values.cbegin(); it != values.cend(); ++it) response.insert(it.key(), it.value().toString());
        onVerificationReceived(response);
    });
    return true;
}

void O2Gdrive::link()
{
    if (linked_) {
        emit linkingSucceeded();
        return;
    }
    if (!listenForRedirect()) {
        emit linkingFailed();
        return;
    }
    // The verifier and `pending_` must be set before `grant`, which builds the consent address
    // through `addPkce`.
    codeVerifier_ = newCodeVerifier();
    pending_ = Pending::Linking;
    flow_->grant();
    // The answer is checked here (state, error, code) before any token request.
    disconnect(redirect_, &QAbstractOAuthReplyHandler::callbackReceived, flow_, nullptr);
}

void O2Gdrive::onVerificationReceived(QMap<QString, QString> response)
{
    // An answer that arrives when no sign-in is waiting, for example after `unlink`, is dropped.
    if (pending_ != Pending::Linking) return;
    emit closeBrowser();
    const QString code = response.value(QStringLiteral("code"));
    const QString state = response.value(QStringLiteral("state"));
    // An empty state is refused by itself, so a missing one can never pass by equalling an empty
    // state in the flow.
    if (response.contains(QStringLiteral("error")) || code.isEmpty() || state.isEmpty() || state != flow_->state()) {
        // Cleared before the signal, so a slot that calls `link` again at once does not have its
        // new state overwritten.
        pending_ = Pending::None;
        emit linkingFailed();
        return;
    }
    // `pending_` stays at Linking until the token reply settles the sign-in.
    flow_->requestAccessToken(code);
}

void O2Gdrive::unlink()
{
    // The sign-in is dropped locally: no request goes out and no signal of this class reports it.
    pending_ = Pending::None;
    linked_ = false;
    flow_->setToken(QString());
    flow_->setRefreshToken(QString());
    flow_->setStatus(QAbstractOAuth::Status::NotAuthenticated);
}

// A sign-in under way brings the new token itself: a refresh asked meanwhile
// (a request that went out signed out and was refused) leaves it to that
// sign-in instead of reporting a refusal that would start it over.
void O2Gdrive::refresh()
{
    if (pending_ == Pending::Linking) return;
    if (flow_->refreshToken().isEmpty()) {
        emit refreshFinished(QNetworkReply::AuthenticationRequiredError);
        return;
    }
    pending_ = Pending::Refreshing;
    flow_->setStatus(QAbstractOAuth::Status::Granted);
    flow_->refreshAccessToken();
}

void O2Gdrive::onGranted()
{
    const Pending pending = pending_;
    pending_ = Pending::None;
    // A grant that brought no token leaves the client unlinked, and a sign-in then ends in
    // `linkingFailed`.
    linked_ = !flow_->token().isEmpty();
    if (pending == Pending::Linking) emit linked_ ? linkingSucceeded() : linkingFailed();
    if (pending == Pending::Refreshing) emit refreshFinished(QNetworkReply::NoError);
}

// The flow reports a failed token request only to the log: a token answer
// that did not end in `granted` is settled here once the flow has read it.
void O2Gdrive::onTokenReplyFinished(QNetworkReply* reply)
{
    // Replies from other addresses, and those that come when nothing is pending, settle nothing.
    if (reply->url() != endpoints_.tokenUrl() || pending_ == Pending::None) return;
    QNetworkReply::NetworkError error = reply->error();
    // A reply can succeed as a request and still bring no grant; without this a failed refresh
    // would be reported as NoError.
    if (error == QNetworkReply::NoError) error = QNetworkReply::UnknownContentError;
    // The zero timer lets the flow handle the same reply first. After a grant `onGranted` has
    // cleared `pending_`, so the delayed call does nothing.
    QTimer::singleShot(0, this, [this, error] { settleTokenRequest(error); });
}

void O2Gdrive::settleTokenRequest(QNetworkReply::NetworkError error)
{
    const Pending pending = pending_;
    pending_ = Pending::None;
    if (pending == Pending::Linking) {
        emit linkingFailed();
    } else if (pending == Pending::Refreshing) {
        // The sign-in stays as it was.
        flow_->setStatus(linked_ ? QAbstractOAuth::Status::Granted : QAbstractOAuth::Status::NotAuthenticated);
        emit refreshFinished(error);
    }
}

#pragma once
// The OAuth 2.0 client of the Google Drive sign-in: the authorization code
// flow of Qt Network Authorization with Google's endpoints and the Drive
// per-file scope. The browser comes back to a one-shot listener on
// 127.0.0.1; the answer's `state` must match the one sent, and the code is
// bound to this client by PKCE (S256). Tokens are kept in memory only.
// Nothing here writes a token, code or secret to the log.

#include <QByteArray>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

#include "cloud/network/google_endpoints.h"

class QOAuthHttpServerReplyHandler;
class VerifiedNetworkAccess;

class O2Gdrive : public QObject {
    Q_OBJECT

public:
    explicit O2Gdrive(const GoogleEndpoints& endpoints, QObject* parent = nullptr);
    ~O2Gdrive() override;

    bool linked() const { return linked_; }
    QString token() const;
    QString refreshToken() const;

public slots:
    // Signed in: `linkingSucceeded` at once; else `openBrowser` with the consent page.
    void link();
    void unlink();
    // A new token for the refresh token, reported by `refreshFinished`; none
    // while a sign-in is under way, whose end reports the new token.
    void refresh();
    // The query of the address the browser ended at (code, state or error).
    void onVerificationReceived(QMap<QString, QString> response);

signals:
    void linkingSucceeded();
    void linkingFailed();
    void openBrowser(const QUrl& url);
    void closeBrowser();
    void refreshFinished(QNetworkReply::NetworkError error);

private:
    enum class Pending { None, Linking, Refreshing };
    class CodeFlow;

    bool listenForRedirect();
    void addPkce(int stage, QMultiMap<QString, QVariant>* parameters) const;
    void onGranted();
    void onTokenReplyFinished(QNetworkReply* reply);
    void settleTokenRequest(QNetworkReply::NetworkError error);

    GoogleEndpoints endpoints_;
    VerifiedNetworkAccess* network_;
    CodeFlow* flow_;
    QOAuthHttpServerReplyHandler* redirect_ = nullptr;
    QByteArray codeVerifier_;
    Pending pending_ = Pending::None;
    bool linked_ = false;
};

#pragma once
// The cloud account client.
// For now a stand-in that stays signed out: anonymous, an empty hosting key,
// no change signal; a sign-in is logged and goes no further.
//
// Test hook (not a user setting): with RUNNING_AUTOTEST=yes and
// VELMORA_TEST_HOSTING_KEY set to a non-empty key, the service starts signed
// in with that hosting key and emits hostingKeyChanged once, on the first
// turn of the event loop after start-up, so that every service created after
// it sees the signal.

#include <QObject>
#include <QString>

class Namespace;
class SettingsService;
class ErrorService;

class CloudService : public QObject {
    Q_OBJECT

    Q_PROPERTY(QString hostingKey READ hostingKey WRITE setHostingKey NOTIFY hostingKeyChanged)
    Q_PROPERTY(bool anonymous READ anonymous NOTIFY anonymousChanged)

public:
    explicit CloudService(QObject* parent = nullptr);

    // The signed-in account's hosting key; empty while signed out or not
    // received yet.
    virtual QString hostingKey() const { return hostingKey_; }
    // True while no account is signed in.
    virtual bool anonymous() const { return anonymous_; }
    bool isSignedIn() const { return !anonymous(); }
    // The signed-in account's e-mail; empty while signed out.
    virtual QString email() const { return QString(); }
    // "Token " and the account token, for requests of other services.
    virtual QString authorizationHeader() const { return QString(); }

signals:
    void hostingKeyChanged(QString hostingKey);
    void anonymousChanged(bool anonymous);

public slots:
    void setHostingKey(const QString& hostingKey);
    // Signs in with a token from the web sign-in (the stand-in only logs
    // that it was called, never the token).
    virtual void login(const QString& token);

private slots:
    void setAnonymousState();
    void setAnonymous(bool anonymous);

private:
    // The test hook's key, empty unless the hook is on.
    QString testHostingKey() const;

    Namespace* namespace_ = nullptr;
    SettingsService* settingsService_ = nullptr;
    ErrorService* errorService_ = nullptr;
    QString hostingKey_;
    bool anonymous_ = true;
};

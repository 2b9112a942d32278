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
#include <QStringList>

class Namespace;

// What the last finished upload published.
struct CloudTilesetInfo {
    QString title;
    QString description;
    QString attribution;
    QString tileJsonLink;
    QString viewerLink;
};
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
    virtual QString email() const { return QString(); }
    virtual bool requestLocked() const { return false; }
    // The error of a failed sign-in that blocks uploads; empty otherwise.
    virtual QString signInError() const { return QString(); }
    virtual void uploadTileset(const QString& title, const QString& filePath)
    {
        Q_UNUSED(title);
        Q_UNUSED(filePath);
    }
    virtual CloudTilesetInfo uploadedTileset() const { return {}; }

signals:
    void hostingKeyChanged(QString hostingKey);
    void anonymousChanged(bool anonymous);
    void uploadFinished();
    void uploadCancelled();
    void uploadProgressChanged(int progress);
    void uploadStatusChanged(QString status);
    void uploadForbidden();
    void uploadLocked();
    void tilesLimitExceeded();
    void storageLimitExceeded();
    void cloudError(QStringList errors);
    void stateProcessing(int progress);

public slots:
    void setHostingKey(const QString& hostingKey);
    // Signs in with a token from the web sign-in (the stand-in only logs
    // that it was called, never the token).
    virtual void login(const QString& token);
    virtual void cancelIngest() {}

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

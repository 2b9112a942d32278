#pragma once
// The cloud account client.
// For now a stand-in: it finds the services it works with and logs each
// call, doing nothing else.

#include <QObject>
#include <QString>

class Namespace;
class SettingsService;
class ErrorService;

class CloudService : public QObject {
    Q_OBJECT

public:
    explicit CloudService(QObject* parent = nullptr);

    // The signed-in account's hosting key; empty while none was received
    // (always, in this version: nobody signs in).
    virtual QString hostingKey() const { return QString(); }
    virtual bool isSignedIn() const { return false; }

signals:
    void hostingKeyChanged(QString hostingKey);

private:
    Namespace* namespace_ = nullptr;
    SettingsService* settingsService_ = nullptr;
    ErrorService* errorService_ = nullptr;
};

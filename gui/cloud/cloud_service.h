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

    // The signed-in account's hosting key; empty while none was received.
    QString hostingKey() const { return QString(); }

signals:
    void hostingKeyChanged(const QString& hostingKey);

private:
    Namespace* namespace_ = nullptr;
    SettingsService* settingsService_ = nullptr;
    ErrorService* errorService_ = nullptr;
};

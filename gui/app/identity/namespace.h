#pragma once
// Which program this is, which version and build, and on which machine it
// runs. Holds no state: every answer comes from build-time constants, the
// environment, the machine id or the clock, so any thread may call it.

#include <QObject>
#include <QString>

class Namespace : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString buildDate READ buildDate CONSTANT)
    Q_PROPERTY(QString buildIter READ buildIter CONSTANT)
    Q_PROPERTY(QString buildNum READ buildNum CONSTANT)

public:
    explicit Namespace(QObject* parent = nullptr);

    Q_INVOKABLE QString applicationUserAgent() const;
    Q_INVOKABLE QString applicationTitlePrefix() const;
    Q_INVOKABLE QString productIcon() const;
    Q_INVOKABLE QString applicationVersion() const;
    Q_INVOKABLE QString applicationVersionShort() const;
    Q_INVOKABLE QString applicationName() const;
    Q_INVOKABLE QString applicationProductName() const;

    QString buildDate() const;
    QString buildIter() const;
    QString buildNum() const;

    // Derived from the machine id (see machine_guid.h); empty when the
    // machine has no usable id.
    QString machineGuid() const;
    // Version 5 UUID of "<guid>-<host name>", with braces.
    QString machineId() const;
    // Version 5 UUID of "<guid>-<milliseconds>-<random>", with braces; new on
    // every call.
    QString sessionId() const;
    // VELMORA_TESTING is set to a non-empty value.
    bool isTesting() const;

    // The first two parts of a dotted version ("14.1.2" -> "14.1"; empty
    // parts kept, so "14..2" -> "14."); a version without a dot unchanged.
    static QString shortVersion(const QString& version);
    // Version 5 UUID of "<guid>-<host>" in the identity name space, with braces.
    static QString machineIdFor(const QString& guid, const QString& hostName);
};

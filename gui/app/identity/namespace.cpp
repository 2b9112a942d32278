/*
 * Answers who the program is by formatting build-time constants, and where it runs by hashing
 * machine data into name-based UUIDs. The machine and session identifiers both start from the guid
 * and go through the same name-space hash. Nothing is cached: each request for the guid reads the
 * machine id files again.
 */
#include "app/identity/namespace.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QUuid>

#include "app/identity/app_identity.h"
#include "app/identity/build_stamps.h"
#include "app/identity/machine_guid.h"

namespace {

// Equal names give equal identifiers, so whatever must differ has to be part of the name.
QString nameBasedId(const QString& name)
{
    return QUuid::createUuidV5(QUuid(identity::nameSpace), name.toUtf8()).toString();
}

}  // namespace

Namespace::Namespace(QObject* parent) : QObject(parent) {}

QString Namespace::applicationUserAgent() const
{
    return QStringLiteral("%1/%2").arg(applicationName(), applicationVersion());
}

QString Namespace::applicationTitlePrefix() const
{
    return QStringLiteral("%1 %2").arg(applicationName(), applicationVersionShort());
}

QString Namespace::productIcon() const
{
    return QStringLiteral("qrc:/Platform/Icons/velmora.ico");
}

QString Namespace::applicationVersion() const { return identity::version; }

QString Namespace::applicationVersionShort() const { return shortVersion(applicationVersion()); }

QString Namespace::applicationName() const { return identity::productName; }

QString Namespace::applicationProductName() const { return applicationName(); }

QString Namespace::buildDate() const { return QStringLiteral("%1").arg(QLatin1String(VELMORA_BUILD_DATE)); }

QString Namespace::buildIter() const { return QStringLiteral("%1").arg(QLatin1String(VELMORA_BUILD_ITER)); }

QString Namespace::buildNum() const { return QStringLiteral("%1").arg(QLatin1String(VELMORA_BUILD_NUM)); }

QString Namespace::machineGuid() const
{
    return machine_guid::deriveGuid(machine_guid::readMachineId());
}

QString Namespace::machineId() const
{
    // Without a usable machine id the guid is empty and the name becomes "-<host>", so the result
    // then depends on the host name alone.
    return machineIdFor(machineGuid(), QSysInfo::machineHostName());
}

QString Namespace::sessionId() const
{
    // The random number keeps two calls within one millisecond apart.
    return nameBasedId(QStringLiteral("%1-%2-%3")
                           .arg(machineGuid())
                           .arg(QDateTime::currentMSecsSinceEpoch())
                           .arg(QRandomGenerator::global()->generate()));
}

bool Namespace::isTesting() const
{
    // The text itself is not read: "0" counts as testing too.
    return !qgetenv("VELMORA_TESTING").isEmpty();
}

QString Namespace::shortVersion(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() < 2) return version;
    return parts.at(0) + QLatin1Char('.') + parts.at(1);
}

QString Namespace::machineIdFor(const QString& guid, const QString& hostName)
{
    // Both markers are filled in one pass, so a "%1" inside a host name stays as it is.
    return nameBasedId(QStringLiteral("%1-%2").arg(guid, hostName));
}

/*
 * Maps each uninstall record to a QSettings group holding its values, so callers handle keys and
 * names while one store does the reading, writing and syncing.
 */
#include "uninstall_records.h"

#include "app/identity/app_identity.h"

UninstallRecords::UninstallRecords()
#ifdef Q_OS_WIN
    : settings_(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
                QSettings::NativeFormat)
#else
    : settings_(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                QStringLiteral("Uninstall"))
#endif
{
}

QString UninstallRecords::installationKey(const QString& version)
{
    return QStringLiteral("VelmoraEngine%1_is1").arg(version);
}

QString UninstallRecords::value(const QString& key, const QString& name) const
{
    // The slash puts the name inside the key's group, as in "Velmora Engine/PreviousVersion".
    return settings_.value(key + QLatin1Char('/') + name).toString();
}

void UninstallRecords::setValue(const QString& key, const QString& name, const QString& value)
{
    settings_.setValue(key + QLatin1Char('/') + name, value);
}

void UninstallRecords::removeKey(const QString& key)
{
    // Removing a group takes every value under it along.
    settings_.remove(key);
}

QStringList UninstallRecords::keys() const
{
    return settings_.childGroups();
}

bool UninstallRecords::commit()
{
    // Syncing comes first, since status() only reports errors already met.
    settings_.sync();
    return settings_.status() == QSettings::NoError;
}

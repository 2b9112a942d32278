#pragma once
// The records the installers leave for the uninstallers: one key per
// installation ("VelmoraEngine14.1.2_is1" with its "UninstallString") and
// the product key "Velmora Engine" with "PreviousVersion". On Windows the
// system's Uninstall registry keys (read only); elsewhere the settings file
// "Uninstall.conf" of the organisation's per-user folder, written by the
// updater and by `uninstall`. A missing key or value reads as empty.

#include <QSettings>
#include <QString>
#include <QStringList>

class UninstallRecords {
public:
    UninstallRecords();

    static QString installationKey(const QString& version);
    static inline const QString productKey = QStringLiteral("Velmora Engine");
    static inline const QString uninstallString = QStringLiteral("UninstallString");
    static inline const QString previousVersion = QStringLiteral("PreviousVersion");

    QString value(const QString& key, const QString& name) const;
    void setValue(const QString& key, const QString& name, const QString& value);
    void removeKey(const QString& key);
    QStringList keys() const;
    QString fileName() const { return settings_.fileName(); }
    // Writes pending changes; false when the file could not be written.
    bool commit();

private:
    QSettings settings_;
};

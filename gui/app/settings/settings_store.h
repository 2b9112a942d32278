#pragma once
// The per-user settings store: QSettings in the platform's native format (an
// INI file under the XDG configuration folder here). The file will hold the
// cloud token and credentials, so it is created 0600 in a 0700 folder before
// the first write, and a wider existing file is narrowed at start. Writes are
// checked: commit() syncs and reads the status, and a failure is logged at
// once with the file's path.

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

class SettingsStore {
public:
    SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    QString fileName() const { return settings_.fileName(); }

    bool contains(const QString& key) const { return settings_.contains(key); }
    QVariant value(const QString& key, const QVariant& fallback = {}) const
    {
        return settings_.value(key, fallback);
    }
    QStringList allKeys() const { return settings_.allKeys(); }

    void write(const QString& key, const QVariant& value) { settings_.setValue(key, value); }
    void remove(const QString& key) { settings_.remove(key); }
    // Writes what is pending to the file; false, with a warning naming the
    // file, when the write failed.
    bool commit();

private:
    QSettings settings_;
};

// Creates the store's folder 0700 and file 0600 when missing, narrows them
// when wider. Nothing happens to a path that is no regular file.
void protectSettingsFile(const QString& fileName);

#pragma once
// Which offered versions are not worth proposing, and the record of a
// version the user chose to skip.

#include <QObject>
#include <QString>

class FVIgnoredVersions : public QObject {
    Q_OBJECT

public:
    // True when the version is this build's own or older than it.
    static bool isIgnored(const QString& version);
    // Stores the version as "FVLatestSkippedVersion" in the user's settings
    // unless it is empty or this build's own. Nothing reads it back: the
    // settings service removes it at every start.
    static void rememberSkipped(const QString& version);

private:
    FVIgnoredVersions() = delete;
};

#pragma once
// Whether a feed enclosure is meant for this build's platform.

#include <QObject>
#include <QString>

class FvPlatform : public QObject {
    Q_OBJECT

public:
    // The token of this build's platform in the feed's "fervor:platform".
    static QString currentPlatform();
    // True when the name, upper-cased and trimmed, is this build's token.
    static bool matchesCurrentPlatform(const QString& name);

private:
    FvPlatform() = delete;
};

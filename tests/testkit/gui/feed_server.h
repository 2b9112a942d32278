#pragma once
// Update feeds for the tests: appcast documents made from a few fields and a
// loopback server (plain or self-signed TLS) that serves them under the
// three channel paths, with redirects between paths when told.

#include <QByteArray>
#include <QList>
#include <QString>

#include "testkit/gui/scripted_http_server.h"

namespace fixtures {

struct AppcastEnclosure {
    QString platform = QStringLiteral("Q_OS_LINUX");
    QString url;  // default: the server's own installer address
    QString sparkleVersion;
    QString fervorVersion;
    QString length = QStringLiteral("1000");
    QString type = QStringLiteral("application/octet-stream");
};

struct AppcastItem {
    QString title = QStringLiteral("Velmora Engine");
    QString link;
    QString releaseNotesLink;
    QString description = QStringLiteral("Fixes and improvements.");
    QString pubDate = QStringLiteral("Mon, 14 Dec 2026 10:00:00 +0000");
    QString postponeLimit;
    QString queueMessage;
    QList<AppcastEnclosure> enclosures;
};

// An item offering `version` for this platform from `installerUrl`.
AppcastItem offering(const QString& version, const QString& installerUrl);

// The feed document: an RSS channel with the "sparkle" and "fervor" name
// spaces declared and the items in order (texts escaped).
QByteArray appcast(const QList<AppcastItem>& items);

class FeedServer : public ScriptedHttpServer {
    Q_OBJECT

public:
    explicit FeedServer(Transport transport = Transport::Plain, QObject* parent = nullptr);

    // "/engine/release/appcast.xml", or with the channel ("testing", "beta")
    // between "engine" and "release".
    static QString feedPath(const QString& channel = {});
    // The feed address of a channel on this server.
    QString feedUrl(const QString& channel = {}) const { return origin(feedPath(channel)); }
    // The installer address the offered items name by default.
    QString installerUrl() const { return origin(QStringLiteral("/engine/release/velmora-setup.exe?src=app")); }

    // The next answer at a path: the feed document.
    void serve(const QString& path, const QList<AppcastItem>& items);
    void serve(const QString& path, const QByteArray& document);
    // The next answer at a path: a redirect (status 302 unless told).
    void redirect(const QString& path, const QString& target, int status = 302);
};

}  // namespace fixtures

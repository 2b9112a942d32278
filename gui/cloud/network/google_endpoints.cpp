/*
 * Joins the configured origins with fixed paths to give the request addresses, and supplies the
 * access scope and the name search.
 */
#include "cloud/network/google_endpoints.h"

namespace {

QUrl withPath(const QUrl& origin, const QString& path)
{
    QUrl url(origin);
    // An origin may end in slashes; they are dropped because each path passed in starts with its
    // own, so "/base/" gives "/base/drive/v3/files".
    QString base = url.path(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    // Tolerant mode takes "%2F" in an encoded file id as it stands; the default mode would encode
    // its percent sign again.
    url.setPath(base + path, QUrl::TolerantMode);
    return url;
}

}  // namespace

QUrl GoogleEndpoints::authorizationUrl() const { return withPath(authOrigin, QStringLiteral("/o/oauth2/auth")); }

QUrl GoogleEndpoints::tokenUrl() const { return withPath(authOrigin, QStringLiteral("/o/oauth2/token")); }

QUrl GoogleEndpoints::driveFilesUrl() const { return withPath(apiOrigin, QStringLiteral("/drive/v3/files")); }

QUrl GoogleEndpoints::driveAboutUrl() const { return withPath(apiOrigin, QStringLiteral("/drive/v3/about")); }

QUrl GoogleEndpoints::driveUploadUrl(const QString& fileId) const
{
    QString path = QStringLiteral("/upload/drive/v3/files");
    if (!fileId.isEmpty()) path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(fileId));
    return withPath(apiOrigin, path);
}

QString googleDriveScope()
{
    return QStringLiteral("https://www.googleapis.com/auth/drive.file");
}

QString driveNameQuery(const QString& fileName)
{
    QString quoted = fileName;
    // Backslashes are doubled first, or the one put before a quote would be doubled too.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QStringLiteral("name='%1' and trashed = false and 'root' in parents").arg(quoted);
}

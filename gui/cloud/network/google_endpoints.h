#pragma once
// Where the Google sign-in and the Drive interface are reached, and the
// client registration of the program. The caller fills them (from the
// program's settings); the paths below the origins are Google's.

#include <QString>
#include <QUrl>

struct GoogleEndpoints {
    QUrl authOrigin;   // OAuth 2.0 host: "/o/oauth2/auth", "/o/oauth2/token"
    QUrl apiOrigin;    // Drive host: "/drive/v3/...", "/upload/drive/v3/..."
    QString clientId;
    QString clientSecret;

    QUrl authorizationUrl() const;
    QUrl tokenUrl() const;
    QUrl driveFilesUrl() const;
    QUrl driveAboutUrl() const;
    // The resumable upload of a new file, or of the content of `fileId`.
    QUrl driveUploadUrl(const QString& fileId) const;
};

// The Drive per-file access scope.
QString googleDriveScope();

// The Drive search for a non-trashed file of that name in the root folder,
// with the name quoted ("\" and "'" escaped) so it never changes the query.
QString driveNameQuery(const QString& fileName);

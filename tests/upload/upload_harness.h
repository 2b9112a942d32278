#pragma once
// What the console uploader's tests share: a settings store of their own
// (XDG_CONFIG_HOME in a temporary folder), a run of the built program with
// its streams and exit code, a loopback cloud (account, ingest, status
// polls, a strict resumable endpoint for the bytes, an event collector) and
// MBTiles files of a chosen size made with SQLite.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include "testkit/gui/resumable_upload_endpoint.h"
#include "testkit/gui/scripted_http_server.h"

namespace uploadtest {

inline const QString supportSite = QStringLiteral("https://support.velmora.test");
inline const QString ingestId = QStringLiteral("ingest-7");

// The error-number text of a status, as the program prints it.
QString unknownErrorText(int status);

struct ProgramRun {
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

class UploadEnvironment {
public:
    UploadEnvironment();

    QString filePath(const QString& name) const { return folder_.filePath(name); }
    // The graphical program's store as the uploader reads it.
    void setSetting(const QString& key, const QVariant& value);
    QVariant setting(const QString& key) const;
    // The test's environment with the isolated settings and without a token.
    QProcessEnvironment environment() const;

private:
    QString settingsFile() const;

    QTemporaryDir folder_;
};

// Runs velmora-upload to its end, keeping the event loop (and so the
// loopback servers) going.
ProgramRun runUpload(const QStringList& arguments, const QProcessEnvironment& environment);
// The same for a bash command line that runs "$UPLOAD" (the program's
// path), as a person types it: a pipe into it, a process substitution.
ProgramRun runUploadInShell(const QString& commandLine, QProcessEnvironment environment);

// The cloud on 127.0.0.1: an account with room for the upload, an ingest
// that hands out the byte endpoint's address, and status answers that end in
// "completed" unless scripted otherwise.
class LoopbackCloud {
public:
    LoopbackCloud();

    // Points the store's services/ settings at these servers.
    void configure(UploadEnvironment& environment, bool withCollector = true) const;
    void answerAccount(qint64 tilesCount, qint64 tilesLimit, qint64 storageUsed, qint64 storageLimit);
    // Replies to the status requests, in turn (the last one repeats).
    void answerStates(const QList<QJsonObject>& states);

    QList<fixtures::ReceivedRequest> requestsTo(const QString& path) const;
    // The bodies the collector received, as JSON objects.
    QList<QJsonObject> events() const;

    fixtures::ScriptedHttpServer cloud;
    fixtures::ResumableUploadEndpoint bytes;
    fixtures::ScriptedHttpServer collector;

private:
    QJsonObject account_;
};

QString statusPath();

// An MBTiles file (metadata and tiles tables) whose one tile holds
// `tileBytes` varied bytes; returns its path.
QString makeMbtiles(const QString& path, qint64 tileBytes);
QByteArray fileSha256(const QString& path);
QByteArray sha256(const QByteArray& bytes);

}  // namespace uploadtest

#include "upload/upload_harness.h"

#include <sqlite3.h>

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTimer>

#include "cloud/network/upload_test_support.h"

namespace uploadtest {

QString unknownErrorText(int status)
{
    return QStringLiteral("Unknown error #%1 occurred during upload. Contact our support at %2.").arg(status).arg(supportSite);
}

UploadEnvironment::UploadEnvironment() = default;

QString UploadEnvironment::settingsFile() const
{
    return folder_.filePath(QStringLiteral("config/Velmora AG/Velmora Engine.conf"));
}

void UploadEnvironment::setSetting(const QString& key, const QVariant& value)
{
    QSettings store(settingsFile(), QSettings::IniFormat);
    store.setValue(key, value);
}

QVariant UploadEnvironment::setting(const QString& key) const
{
    return QSettings(settingsFile(), QSettings::IniFormat).value(key);
}

QProcessEnvironment UploadEnvironment::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("HOME"), folder_.path());
    environment.remove(QStringLiteral("VELMORA_TOKEN"));
    return environment;
}

namespace {

ProgramRun runToEnd(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(90000, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    loop.exec();
    ProgramRun run;
    run.finished = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit;
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = run.finished ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

}  // namespace

ProgramRun runUpload(const QStringList& arguments, const QProcessEnvironment& environment)
{
    return runToEnd(QStringLiteral(VELMORA_UPLOAD_PATH), arguments, environment);
}

ProgramRun runUploadInShell(const QString& commandLine, QProcessEnvironment environment)
{
    environment.insert(QStringLiteral("UPLOAD"), QStringLiteral(VELMORA_UPLOAD_PATH));
    return runToEnd(QStringLiteral("bash"), {QStringLiteral("-c"), commandLine}, environment);
}

QString statusPath() { return QStringLiteral("/v1/tiles/ingest/") + ingestId; }

LoopbackCloud::LoopbackCloud()
{
    answerAccount(3, 10, 0, qint64(1) << 40);
    // Whatever has no script of its own answers as a willing cloud would.
    cloud.setHandler([this](const fixtures::ReceivedRequest& request) {
        const QByteArray path = request.path();
        if (path == "/api/account") return fixtures::ScriptedReply::json(QJsonDocument(account_).toJson());
        if (path == "/v1/tiles/ingest")
            return fixtures::ScriptedReply::json(
                QJsonDocument(QJsonObject{{"id", ingestId}, {"upload_url", bytes.uploadUrl()}}).toJson());
        if (path == (statusPath() + QStringLiteral("/process")).toUtf8()) return fixtures::ScriptedReply::json("{}");
        if (path == statusPath().toUtf8())
            return fixtures::ScriptedReply::json(R"({"state": "completed", "progress": 100})");
        return fixtures::ScriptedReply::text(404, "not here");
    });
    collector.route(QStringLiteral("/mp/collect"), fixtures::ScriptedReply::text(204, {}));
}

void LoopbackCloud::configure(UploadEnvironment& environment, bool withCollector) const
{
    environment.setSetting(QStringLiteral("services/cloudSite"), cloud.origin());
    environment.setSetting(QStringLiteral("services/ingest"), cloud.origin(QStringLiteral("/v1")));
    environment.setSetting(QStringLiteral("services/supportSite"), supportSite);
    environment.setSetting(QStringLiteral("services/measurement"), withCollector ? collector.origin() : QString());
}

void LoopbackCloud::answerAccount(qint64 tilesCount, qint64 tilesLimit, qint64 storageUsed, qint64 storageLimit)
{
    account_ = QJsonObject{{"plan_name", "Starter"},
                           {"tiles_count", tilesCount},
                           {"tiles_count_limit", tilesLimit},
                           {"storage_used", storageUsed},
                           {"storage_limit", storageLimit}};
}

void LoopbackCloud::answerStates(const QList<QJsonObject>& states)
{
    for (const QJsonObject& state : states)
        cloud.route(statusPath(), fixtures::ScriptedReply::json(QJsonDocument(state).toJson()));
}

QList<fixtures::ReceivedRequest> LoopbackCloud::requestsTo(const QString& path) const
{
    QList<fixtures::ReceivedRequest> found;
    for (const fixtures::ReceivedRequest& request : cloud.requests())
        if (request.path() == path.toUtf8()) found.append(request);
    return found;
}

QList<QJsonObject> LoopbackCloud::events() const
{
    QList<QJsonObject> found;
    for (const fixtures::ReceivedRequest& request : collector.requests())
        found.append(QJsonDocument::fromJson(request.body).object());
    return found;
}

QString makeMbtiles(const QString& path, qint64 tileBytes)
{
    QTemporaryDir scratch;
    QFile tileFile(cloudtest::makeFile(scratch, tileBytes, QStringLiteral("tile.bin")));
    if (!tileFile.open(QIODevice::ReadOnly)) return {};
    const QByteArray tile = tileFile.readAll();
    sqlite3* database = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &database) != SQLITE_OK) return {};
    sqlite3_exec(database,
                 "CREATE TABLE metadata (name TEXT, value TEXT);"
                 "INSERT INTO metadata VALUES ('name', 'upload test'), ('format', 'png');"
                 "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(database, "INSERT INTO tiles VALUES (0, 0, 0, ?)", -1, &insert, nullptr);
    sqlite3_bind_blob64(insert, 1, tile.constData(), sqlite3_uint64(tile.size()), SQLITE_STATIC);
    const bool inserted = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_finalize(insert);
    sqlite3_close(database);
    return inserted ? path : QString();
}

QByteArray fileSha256(const QString& path) { return cloudtest::fileSha256(path); }

QByteArray sha256(const QByteArray& bytes) { return cloudtest::sha256(bytes); }

}  // namespace uploadtest

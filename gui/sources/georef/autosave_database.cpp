#include "sources/georef/autosave_database.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

const char* const AutosaveDatabase::connectionName = "gr4_autosave";
const char* const AutosaveDatabase::createStatement =
    "CREATE TABLE gr4_autosave( id INTEGER PRIMARY KEY ON CONFLICT REPLACE, format VARCHAR(128) NOT "
    "NULL, filename VARCHAR(255) NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL, autosave "
    "INTEGER(1) NOT NULL, json TEXT NOT NULL, created INTEGER NOT NULL, modified INTEGER NOT NULL, "
    "UNIQUE (format, filename, width, height, autosave) ON CONFLICT REPLACE );";

namespace {

const QString updateStatement =
    QStringLiteral("UPDATE gr4_autosave SET json = :json, modified = :modified WHERE id = :id;");

qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

void bindImage(QSqlQuery& query, const ImageIdentity& image)
{
    query.bindValue(QStringLiteral(":format"), image.format);
    query.bindValue(QStringLiteral(":filename"), image.filename);
    query.bindValue(QStringLiteral(":width"), image.width);
    query.bindValue(QStringLiteral(":height"), image.height);
}

}  // namespace

AutosaveDatabase::AutosaveDatabase() = default;

AutosaveDatabase::~AutosaveDatabase() { removeConnection(); }

void AutosaveDatabase::removeConnection()
{
    releaseHeldRow();
    const bool added = database_.isValid();
    database_.close();
    database_ = QSqlDatabase();
    if (added) QSqlDatabase::removeDatabase(QLatin1String(connectionName));
}

bool AutosaveDatabase::open(const QString& path)
{
    removeConnection();
    QDir().mkpath(QFileInfo(path).absolutePath());
    database_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(connectionName));
    database_.setDatabaseName(path);
    if (!database_.open()) return false;
    if (database_.tables().contains(QStringLiteral("gr4_autosave"))) return true;
    QSqlQuery create(database_);
    if (!create.exec(QLatin1String(createStatement))) {
        create.finish();
        database_.close();
        return false;
    }
    return true;
}

bool AutosaveDatabase::isOpen() const { return database_.isOpen(); }

bool AutosaveDatabase::storeAutosave(const ImageIdentity& image, const QString& json)
{
    if (json.isEmpty() || !isOpen()) return true;
    return statement_ ? updateAutosave(json) : insertAutosave(image, json);
}

bool AutosaveDatabase::insertAutosave(const ImageIdentity& image, const QString& json)
{
    statement_ = std::make_unique<QSqlQuery>(database_);
    QSqlQuery& insert = *statement_;
    const qint64 created = now();
    if (!insert.prepare(QStringLiteral(
            "INSERT INTO gr4_autosave (format, filename,     width, height, autosave, json, created, "
            "modified) VALUES (:format, :filename, :width, :height, 1, :json, :created, :modified);"))) {
        dropStatement();
        return false;
    }
    bindImage(insert, image);
    insert.bindValue(QStringLiteral(":json"), json);
    insert.bindValue(QStringLiteral(":created"), created);
    insert.bindValue(QStringLiteral(":modified"), created);
    if (!insert.exec()) {
        dropStatement();
        rowId_ = -1;
        return false;
    }
    rowId_ = insert.lastInsertId().toInt();
    insert.finish();
    if (!insert.prepare(updateStatement)) {
        dropStatement();
        return false;
    }
    return true;
}

bool AutosaveDatabase::updateAutosave(const QString& json)
{
    statement_->bindValue(QStringLiteral(":json"), json);
    statement_->bindValue(QStringLiteral(":modified"), now());
    statement_->bindValue(QStringLiteral(":id"), rowId_);
    if (statement_->exec()) return true;
    dropStatement();
    return false;
}

AutosaveDatabase::ManualResult AutosaveDatabase::storeManual(const ImageIdentity& image,
                                                             const QString& json)
{
    if (rowId_ == -1 || !isOpen()) return ManualResult::Nothing;
    if (json.isEmpty()) {
        releaseHeldRow();
        return ManualResult::Nothing;
    }
    if (!database_.transaction()) return ManualResult::Failed;
    bool written = writeManualRow(image, json);
    if (written) {
        QSqlQuery remove(database_);
        remove.prepare(QStringLiteral("DELETE FROM gr4_autosave WHERE id = :id;"));
        remove.bindValue(QStringLiteral(":id"), rowId_);
        written = remove.exec();
    }
    if (!written || !database_.commit()) {
        database_.rollback();
        return ManualResult::Failed;
    }
    releaseHeldRow();
    return ManualResult::Stored;
}

bool AutosaveDatabase::writeManualRow(const ImageIdentity& image, const QString& json)
{
    QSqlQuery find(database_);
    find.prepare(QStringLiteral(
        "SELECT id FROM gr4_autosave WHERE format = :format AND filename = :filename AND width = "
        ":width AND height = :height AND autosave = 0;"));
    bindImage(find, image);
    if (!find.exec()) return false;
    const bool found = find.next();
    const QVariant manualId = found ? find.value(0) : QVariant();
    find.finish();

    QSqlQuery write(database_);
    if (found) {
        write.prepare(updateStatement);
        write.bindValue(QStringLiteral(":modified"), now());
        write.bindValue(QStringLiteral(":id"), manualId);
    } else {
        write.prepare(QStringLiteral(
            "INSERT INTO gr4_autosave (format, filename, width, height, autosave, json, created, "
            "modified) VALUES (:format, :filename, :width, :height, 0, :json, :created, 0);"));
        bindImage(write, image);
        write.bindValue(QStringLiteral(":created"), now());
    }
    write.bindValue(QStringLiteral(":json"), json);
    return write.exec() && write.numRowsAffected() > 0;
}

void AutosaveDatabase::releaseHeldRow()
{
    dropStatement();
    rowId_ = -1;
}

void AutosaveDatabase::dropStatement()
{
    if (statement_) statement_->finish();
    statement_.reset();
}

int AutosaveDatabase::offerIndex(const ImageIdentity& image) const
{
    if (!isOpen()) return -1;
    QSqlQuery query(database_);
    query.prepare(QStringLiteral(
        "SELECT id FROM gr4_autosave WHERE format = :format AND filename = :filename AND width = "
        ":width AND height = :height AND length(json) > 0 ORDER BY modified DESC, autosave DESC;"));
    bindImage(query, image);
    if (!query.exec() || !query.next()) return -1;
    return query.value(0).toInt();
}

std::optional<QString> AutosaveDatabase::readJson(int id) const
{
    if (!isOpen()) return std::nullopt;
    QSqlQuery query(database_);
    query.prepare(QStringLiteral("SELECT json FROM gr4_autosave WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), id);
    if (!query.exec() || !query.next()) return std::nullopt;
    return query.value(0).toString();
}

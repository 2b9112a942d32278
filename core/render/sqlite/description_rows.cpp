#include "render/sqlite/description_rows.h"

#include <chrono>
#include <cstdint>

int readDescriptionRows(SqliteStatement& rows, sqlite3* connection, const std::string& path,
                        const std::function<int(SqliteStatement&)>& step,
                        const std::function<int(const std::string& name, const OptionalText& value)>& apply,
                        ErrorInfo* error)
{
    const int limit = static_cast<int>(kDescriptionByteLimit);
    const int previousLimit = sqlite3_limit(connection, SQLITE_LIMIT_LENGTH, limit);
    uint64_t bytes = 0;
    int result = 0;
    int stepped = SQLITE_ROW;
    while (result == 0 && bytes <= kDescriptionByteLimit && (stepped = step(rows)) == SQLITE_ROW) {
        const OptionalText name = rows.columnText(0);
        const OptionalText value = rows.columnText(1);
        bytes += name.value_or("").size() + value.value_or("").size();
        result = apply(name.value_or(""), value);
    }
    sqlite3_limit(connection, SQLITE_LIMIT_LENGTH, previousLimit);
    if (result != 0) return -1;
    if (stepped != SQLITE_TOOBIG && bytes <= kDescriptionByteLimit) return 0;
    setError(error, 15, 46, path, limit / (1024 * 1024));
    return -1;
}

int readStoreDescriptionRows(const std::string& path, const char* sql,
                             const std::function<int(const std::string& name, const OptionalText& value)>& apply,
                             ErrorInfo* error)
{
    SqliteDatabase database;
    if (database.open(path, SQLITE_OPEN_READONLY) != SQLITE_OK) {
        setError(error, 15, 0, path);
        return -1;
    }
    // As long as a reader through Qt's driver waits for a writer's lock.
    database.setBusyTimeout(std::chrono::seconds(5));
    SqliteStatement rows;
    if (rows.prepare(database.get(), sql) != SQLITE_OK) return 0;
    return readDescriptionRows(
        rows, database.get(), path, [](SqliteStatement& statement) { return statement.step(); }, apply, error);
}

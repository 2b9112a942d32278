/*
 * Wraps SQLite's C calls so that a connection and its statements free their handles by scope. A
 * connection is opened first, statements are prepared on its raw handle, then bound, stepped and
 * read column by column, and reset before another run. Result codes pass through unchanged, while
 * the text for a failure is fetched from the connection, so it has to be read before another call
 * on that connection replaces it.
 */
#include "render/sqlite/sqlite_handle.h"

#include <cerrno>
#include <cstring>
#include <utility>

SqliteDatabase::~SqliteDatabase()
{
    // close_v2 never fails on a valid handle: with statements still alive
    // the connection is closed as soon as the last one is finalised.
    if (handle_) sqlite3_close_v2(handle_);
}

int SqliteDatabase::open(const std::string& path, int flags)
{
    // Opening again drops the earlier connection first. The handle is cleared at once, so a failed
    // open below leaves the object closed rather than pointing at the old one.
    if (handle_) {
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
    }
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &opened, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_close_v2(opened);  // SQLite may hand out a handle even on failure
        return result;
    }
    handle_ = opened;
    // With extended codes off, calls return primary codes: each kind of I/O failure arrives as
    // plain SQLITE_IOERR.
    sqlite3_extended_result_codes(handle_, 0);
    return SQLITE_OK;
}

int SqliteDatabase::close()
{
    if (!handle_) return SQLITE_OK;
    // Unlike close_v2 in the destructor, sqlite3_close refuses with SQLITE_BUSY while statements
    // are unfinalised. The handle is kept then, so the caller can finalise them and close again.
    const int result = sqlite3_close(handle_);
    if (result == SQLITE_OK) handle_ = nullptr;
    return result;
}

int SqliteDatabase::execute(const char* sql)
{
    return sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr);
}

void SqliteDatabase::setBusyTimeout(std::chrono::milliseconds timeout)
{
    sqlite3_busy_timeout(handle_, static_cast<int>(timeout.count()));
}

int SqliteDatabase::errorCode() const
{
    return handle_ ? sqlite3_errcode(handle_) : SQLITE_MISUSE;
}

std::string SqliteDatabase::errorMessage() const
{
    if (!handle_) return sqlite3_errstr(SQLITE_MISUSE);
    std::string message = sqlite3_errmsg(handle_);
    // "database or disk is full" and the I/O errors add the system's
    // reason. SQLite keeps no errno for a short write into a full file
    // system, and our stores' page limit (4 TB) is out of reach: full is a
    // full disk.
    const int primary = sqlite3_errcode(handle_) & 0xff;
    int reason = sqlite3_system_errno(handle_);
    if (primary == SQLITE_FULL && reason == 0) reason = ENOSPC;
    if ((primary == SQLITE_FULL || primary == SQLITE_IOERR) && reason != 0) {
        message += " (";
        message += std::strerror(reason);
        message += ")";
    }
    return message;
}

bool SqliteDatabase::inTransaction() const
{
    // Autocommit is off between BEGIN and COMMIT or ROLLBACK. It also comes back on when SQLite
    // rolls back by itself after a severe error, so false here can mean that the writes are gone.
    return handle_ && sqlite3_get_autocommit(handle_) == 0;
}

SqliteStatement::~SqliteStatement()
{
    finalize();
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    // Without this test a self-move would finalise the statement it is meant to keep.
    if (this != &other) {
        finalize();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

int SqliteStatement::prepare(sqlite3* database, const char* sql)
{
    // The old statement goes first, since prepare overwrites handle_ and would leak it. After a
    // failed prepare SQLite leaves null there, so isPrepared() is false.
    finalize();
    return sqlite3_prepare_v2(database, sql, -1, &handle_, nullptr);
}

void SqliteStatement::finalize()
{
    if (handle_) sqlite3_finalize(handle_);
    handle_ = nullptr;
}

void SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(handle_, index);
}

void SqliteStatement::bind(int index, int value)
{
    sqlite3_bind_int(handle_, index, value);
}

void SqliteStatement::bind(int index, double value)
{
    sqlite3_bind_double(handle_, index, value);
}

void SqliteStatement::bind(int index, const std::string& text)
{
    // The length is passed explicitly, so a zero byte inside the text does not end it.
    // SQLITE_TRANSIENT makes SQLite copy the bytes, and the caller's string may go away before
    // step().
    sqlite3_bind_text(handle_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int index, const std::optional<std::string>& text)
{
    if (text) bind(index, *text);
    else bindNull(index);
}

void SqliteStatement::bind(int index, std::span<const uint8_t> blob)
{
    sqlite3_bind_blob(handle_, index, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
}

int SqliteStatement::step()
{
    return sqlite3_step(handle_);
}

void SqliteStatement::reset()
{
    sqlite3_reset(handle_);
    // sqlite3_reset alone keeps the bound values. Clearing them makes a parameter that is not
    // bound again NULL instead of the previous row's value.
    sqlite3_clear_bindings(handle_);
}

bool SqliteStatement::isNull(int column) const
{
    // Ask this before reading the column as another type: after a conversion SQLite no longer
    // defines the column's type.
    return sqlite3_column_type(handle_, column) == SQLITE_NULL;
}

int SqliteStatement::columnInt(int column) const
{
    return sqlite3_column_int(handle_, column);
}

double SqliteStatement::columnDouble(int column) const
{
    return sqlite3_column_double(handle_, column);
}

std::optional<std::string> SqliteStatement::columnText(int column) const
{
    // The text is fetched before its byte count, because fetching may convert the value and the
    // count must be that of the converted text.
    const unsigned char* text = sqlite3_column_text(handle_, column);
    if (!text) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(handle_, column)));
}

std::span<const uint8_t> SqliteStatement::columnBlob(int column) const
{
    const void* data = sqlite3_column_blob(handle_, column);
    const int size = sqlite3_column_bytes(handle_, column);
    // SQLite gives a null pointer for an empty blob as well as for NULL, so both come back as an
    // empty span. isNull() tells them apart.
    if (!data || size <= 0) return {};
    return {static_cast<const uint8_t*>(data), static_cast<size_t>(size)};
}

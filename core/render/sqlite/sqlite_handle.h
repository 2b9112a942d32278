#pragma once
// Owners of SQLite's C handles: one connection (SqliteDatabase) and one
// prepared statement (SqliteStatement). Each owns exactly one handle, cannot
// be copied, and gives the handle back in its destructor without throwing.
// Failures are SQLite result codes; the connection's errorMessage() gives
// SQLite's own text for the last one (with the system's reason for a full
// disk or an I/O error).

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens the file with sqlite3_open_v2's flags (the connection always
    // runs serialized). A failed open keeps no handle. SQLite's result code.
    int open(const std::string& path, int flags);
    // Closes the connection; on failure (unfinished statements) the handle
    // stays open. SQLite's result code.
    int close();

    sqlite3* get() const { return handle_; }
    bool isOpen() const { return handle_ != nullptr; }

    // Runs one or more statements that take no values.
    int execute(const char* sql);
    int execute(const std::string& sql) { return execute(sql.c_str()); }

    // How long one statement waits for another connection's lock.
    void setBusyTimeout(std::chrono::milliseconds timeout);

    // SQLite's code and text for the connection's last failure; a full disk
    // or an I/O error adds the system's reason in parentheses.
    int errorCode() const;
    std::string errorMessage() const;

    // Whether an explicit transaction is open.
    bool inTransaction() const;

private:
    sqlite3* handle_ = nullptr;
};

class SqliteStatement {
public:
    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;

    // Prepares the statement on the connection, replacing an earlier one.
    int prepare(sqlite3* database, const char* sql);
    bool isPrepared() const { return handle_ != nullptr; }
    void finalize();

    // Values of the ? parameters, counted from 1. Texts and blobs are copied.
    void bindNull(int index);
    void bind(int index, int value);
    void bind(int index, double value);
    void bind(int index, const std::string& text);
    void bind(int index, const std::optional<std::string>& text);  // none: NULL
    void bind(int index, std::span<const uint8_t> blob);

    int step();
    // Ready to run again: the cursor rewound and every value cleared.
    void reset();

    bool isNull(int column) const;
    int columnInt(int column) const;
    double columnDouble(int column) const;
    std::optional<std::string> columnText(int column) const;  // none for NULL
    std::span<const uint8_t> columnBlob(int column) const;    // valid until the next step or reset

    sqlite3_stmt* get() const { return handle_; }

private:
    sqlite3_stmt* handle_ = nullptr;
};

// Whether a result code means that another connection holds the lock.
inline bool isBusy(int result)
{
    return (result & 0xFF) == SQLITE_BUSY;
}

// A text SQLite made (sqlite3_mprintf and the like), given back with
// sqlite3_free.
struct SqliteTextDeleter {
    void operator()(char* text) const { sqlite3_free(text); }
};
using SqliteText = std::unique_ptr<char, SqliteTextDeleter>;

#pragma once
// The one SQLite connection of a tile store file, shared by the store's
// owner handle and the render workers' shared handles.
//
// Every use of the connection happens under `mutex`. Row writes are batched
// into transactions: the first write after a commit begins one (BEGIN
// IMMEDIATE), and whichever handle holds the mutex commits once
// kBatchRows writes or kBatchTime have gone by, and at close. With the
// rollback journal this means a killed process loses at most the last
// uncommitted batch and never leaves a half-written file.
//
// A caller that needs many writes to land together (a merge commits each
// detail tile set with its metadata) holds one transaction instead: while
// it is held no batch is committed, transactions of their own become
// savepoints inside it, and only releaseHeldTransaction commits or rolls
// it back.
//
// Another program holding the file's lock is waited for through SQLite's
// busy time-out, a bounded number of times; then the operation fails with
// an error that names the file.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "job/base/error_info.h"
#include "render/sqlite/sqlite_handle.h"
#include "render/sqlite/tileset_metadata.h"

class StoreConnection {
public:
    static constexpr int kBatchRows = 500;
    static constexpr std::chrono::milliseconds kBatchTime{1000};
    static constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};
    static constexpr int kBusyAttempts = 3;

    explicit StoreConnection(std::string path) : path_(std::move(path)) {}
    // Commits the pending batch (a held transaction is rolled back), then
    // closes the connection.
    ~StoreConnection();
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    SqliteDatabase& database() { return database_; }
    const std::string& path() const { return path_; }
    std::mutex& mutex() { return mutex_; }

    // How long one attempt waits for another connection's lock.
    void setBusyTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds busyTimeout() const { return busyTimeout_; }

    // The rest is called with the mutex held.

    // Runs the statement, trying again while another connection holds the
    // lock (each attempt waits up to the busy time-out). SQLite's result.
    int stepBounded(SqliteStatement& statement);
    // The same for statements without values (sqlite3_exec).
    int executeBounded(const char* sql);

    // Around each row write: begins the batch transaction when none is
    // open (failing with (15, failure) and SQLite's message), and counts the
    // write, committing when the batch is full or old. 0, or -1 with the
    // error filled.
    int beginWrite(int failure, ErrorInfo* error);
    int endWrite(ErrorInfo* error);
    // Commits the open batch, if any (nothing while a transaction is held).
    // 0, or -1 with (1, 1) naming the file.
    int commit(ErrorInfo* error);

    // Commits the open batch and begins the held transaction. 0, or -1 with
    // the error filled (also when one is held already).
    int holdTransaction(ErrorInfo* error);
    // Ends the held transaction: commits it when keep is true, else rolls it
    // back. 0, or -1 with the error filled (a failed commit is rolled back).
    int releaseHeldTransaction(bool keep, ErrorInfo* error);

    // Runs body (returning 0 or -1) in a transaction of its own after
    // committing the batch; commits on 0, rolls back on -1. `failure` is
    // the catalogue code (domain 15) reported when the transaction itself
    // cannot be begun or committed, with SQLite's message.
    template <class Body>
    int inTransaction(Body body, int failure, ErrorInfo* error)
    {
        if (held_) return inSavepoint(body, failure, error);
        if (commit(error) != 0 || beginTransaction(failure, error) != 0) return -1;
        const std::optional<std::string> before = error ? error->message : std::nullopt;
        if (body() != 0) {
            nameFailure(error);  // while SQLite still knows the reason
            database_.execute("ROLLBACK");
            return -1;
        }
        return commitTransaction(failure, error, hasError(error) && error->message != before);
    }

    // Fills the error for a statement that failed with `result`: the busy
    // text naming the file when the lock was never had, else (15, code)
    // with the arguments given, named (nameFailure).
    template <class... Args>
    void reportFailure(ErrorInfo* error, int result, int code, const Args&... args)
    {
        if (isBusy(result)) {
            reportBusy(error);
            return;
        }
        setError(error, 15, code, args...);
        nameFailure(error);
    }
    // Adds the file, and SQLite's reason when the connection's last call
    // failed, to a recorded error whose text lacks them.
    void nameFailure(ErrorInfo* error) const;
    // (1, 1): the file and how long it stayed locked.
    void reportBusy(ErrorInfo* error);

    // The store's metadata record, shared by every handle.
    std::shared_ptr<TilesetMetadata> metadata;
    bool hasTransparencyTable = false;
    bool hasMapTable = false;
    bool hasContentsTable = false;

private:
    // COMMIT; a failure names the file. 0 or -1.
    int commitOpenTransaction(ErrorInfo* error);
    // Inside the held transaction: the body's writes are undone alone when
    // it fails, and the held transaction goes on.
    template <class Body>
    int inSavepoint(Body body, int failure, ErrorInfo* error)
    {
        const int result = executeBounded("SAVEPOINT store_step");
        if (result != SQLITE_OK) {
            reportFailure(error, result, failure, database_.errorMessage());
            return -1;
        }
        const std::optional<std::string> before = error ? error->message : std::nullopt;
        if (body() != 0) {
            database_.execute("ROLLBACK TO store_step; RELEASE store_step;");
            return -1;
        }
        if (!database_.inTransaction()) return reportUndone(failure, error, hasError(error) && error->message != before);
        const int released = database_.execute("RELEASE store_step;");
        if (released == SQLITE_OK) return 0;
        reportTransactionFailure(error, released, failure, database_.errorMessage());
        return -1;
    }
    int beginTransaction(int failure, ErrorInfo* error);
    // COMMIT of a transaction of its own. SQLite may have undone it already
    // after a failure the body let pass (a full disk during a row it may
    // skip): then nothing of it was kept, and that failure is reported, as
    // the body recorded it (bodyRecorded) or else as SQLite last said.
    int commitTransaction(int failure, ErrorInfo* error, bool bodyRecorded);
    // A transaction SQLite undid by itself: the failure that made it, as the
    // body recorded it or else as SQLite last said, naming the file. -1.
    int reportUndone(int failure, ErrorInfo* error, bool bodyRecorded);
    // (15, failure) for a transaction that could not be begun or committed,
    // with the result code where the catalogue text has a place for it.
    void reportTransactionFailure(ErrorInfo* error, int result, int failure, const std::string& reason);

    SqliteDatabase database_;
    std::string path_;
    std::mutex mutex_;
    std::chrono::milliseconds busyTimeout_ = kDefaultBusyTimeout;
    int batchWrites_ = 0;
    bool held_ = false;
    std::chrono::steady_clock::time_point batchStart_;
};

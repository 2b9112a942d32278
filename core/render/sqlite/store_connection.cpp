/*
 * Groups row writes on one connection into transactions and turns SQLite's failures into errors
 * that name the store file. A row write goes between beginWrite and endWrite, which share the
 * batch's count and start time. held_ changes the rules: while it is set, endWrite and commit do
 * nothing, and releaseHeldTransaction decides what becomes of the writes. Lock waits go through
 * the bounded helpers, which give up after kBusyAttempts tries.
 */
#include "render/sqlite/store_connection.h"

StoreConnection::~StoreConnection()
{
    // This runs before database_ is destroyed, which matters because closing a connection with an
    // open transaction rolls it back and would lose the pending batch.
    if (database_.inTransaction()) database_.execute(held_ ? "ROLLBACK" : "COMMIT");
}

void StoreConnection::setBusyTimeout(std::chrono::milliseconds timeout)
{
    // The value is kept even while the connection is closed, since reportBusy computes its waiting
    // time from it.
    busyTimeout_ = timeout;
    if (database_.isOpen()) database_.setBusyTimeout(timeout);
}

void StoreConnection::nameFailure(ErrorInfo* error) const
{
    // The store also refuses files for reasons of its own, after calls that
    // succeeded: SQLite has nothing to say about those.
    const int code = database_.errorCode();
    // SQLITE_ROW and SQLITE_DONE are what a successful step leaves behind, so they count as no
    // failure.
    const bool failed = code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE;
    appendErrorDetail(error, path_, failed ? database_.errorMessage() : std::string());
}

int StoreConnection::stepBounded(SqliteStatement& statement)
{
    // Starting from SQLITE_BUSY lets the loop make its first attempt. Any other result, success or
    // failure, ends it at once. With the default time-out the wait is bounded by about 3 x 5000
    // ms.
    int result = SQLITE_BUSY;
    for (int attempt = 0; attempt < kBusyAttempts && isBusy(result); ++attempt) result = statement.step();
    return result;
}

int StoreConnection::executeBounded(const char* sql)
{
    int result = SQLITE_BUSY;
    // Each retry runs the text from its beginning, so it should be a single statement, such as
    // BEGIN IMMEDIATE or COMMIT, that is harmless to repeat after a busy result.
    for (int attempt = 0; attempt < kBusyAttempts && isBusy(result); ++attempt) result = database_.execute(sql);
    return result;
}

void StoreConnection::reportBusy(ErrorInfo* error)
{
    const long long waited = static_cast<long long>(busyTimeout_.count()) * kBusyAttempts;
    setError(error, 1, 1, path_,
             formatText("The tile store is locked by another program; gave up after %lld ms (SQLite #%d: %s).",
                        waited, SQLITE_BUSY, sqlite3_errstr(SQLITE_BUSY)));
}

int StoreConnection::beginWrite(int failure, ErrorInfo* error)
{
    // An open transaction, batch or held, is simply joined, and the batch's count and start time
    // stay as they are.
    if (database_.inTransaction()) return 0;
    // IMMEDIATE takes the write lock now. A plain BEGIN would put that off to the first write, and
    // the wait for another program would fall in the middle of the batch.
    const int result = executeBounded("BEGIN IMMEDIATE");
    if (result != SQLITE_OK) {
        reportFailure(error, result, failure, database_.errorMessage());
        return -1;
    }
    batchWrites_ = 0;
    batchStart_ = std::chrono::steady_clock::now();
    return 0;
}

int StoreConnection::endWrite(ErrorInfo* error)
{
    if (held_) return 0;
    ++batchWrites_;
    const bool full = batchWrites_ >= kBatchRows;
    const bool old = std::chrono::steady_clock::now() - batchStart_ >= kBatchTime;
    // The age is looked at only after a write: a write 1200 ms after the batch began commits it
    // even if it is only the second row.
    return full || old ? commit(error) : 0;
}

int StoreConnection::commit(ErrorInfo* error)
{
    if (held_) return 0;
    // The count restarts even if the COMMIT then stays busy. The transaction remains open in that
    // case, and the next write joins it.
    batchWrites_ = 0;
    if (!database_.inTransaction()) return 0;
    return commitOpenTransaction(error);
}

void StoreConnection::reportTransactionFailure(ErrorInfo* error, int result, int failure, const std::string& reason)
{
    // The arguments must match the catalogue text: one with a %d takes the result code before the
    // reason, the others take the reason alone.
    if (errorFormat(15, failure).find("%d") != std::string::npos)
        reportFailure(error, result, failure, result, reason);
    else
        reportFailure(error, result, failure, reason);
}

int StoreConnection::beginTransaction(int failure, ErrorInfo* error)
{
    const int result = executeBounded("BEGIN IMMEDIATE");
    if (result == SQLITE_OK) return 0;
    reportTransactionFailure(error, result, failure, database_.errorMessage());
    return -1;
}

int StoreConnection::reportUndone(int failure, ErrorInfo* error, bool bodyRecorded)
{
    const int code = database_.errorCode();
    const bool failed = code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE;
    if (!bodyRecorded) {
        // When the connection's last call succeeded there is no code left to report, so
        // SQLITE_ABORT and a fixed text stand in for it.
        reportTransactionFailure(error, failed ? code : SQLITE_ABORT, failure,
                                 failed ? database_.errorMessage()
                                        : std::string("SQLite undid the transaction after a failure"));
    }
    nameFailure(error);
    return -1;
}

int StoreConnection::commitTransaction(int failure, ErrorInfo* error, bool bodyRecorded)
{
    if (!database_.inTransaction()) return reportUndone(failure, error, bodyRecorded);
    const int result = executeBounded("COMMIT");
    if (result == SQLITE_OK) return 0;
    // The error is filled before the ROLLBACK, which would replace SQLite's message with its own
    // outcome.
    reportTransactionFailure(error, result, failure, database_.errorMessage());
    database_.execute("ROLLBACK");
    return -1;
}

int StoreConnection::holdTransaction(ErrorInfo* error)
{
    if (held_) {
        setError(error, 1, 1, path_, std::string("A transaction is held already."));
        return -1;
    }
    // The batch is committed first because SQLite cannot nest BEGIN, and so that rolling back the
    // held transaction does not undo earlier, unrelated rows.
    if (commit(error) != 0) return -1;
    const int result = executeBounded("BEGIN IMMEDIATE");
    if (result != SQLITE_OK) {
        if (isBusy(result)) {
            reportBusy(error);
        } else {
            setError(error, 1, 1, path_,
                     formatText("Can't begin writing (SQLite #%d: %s).", result, database_.errorMessage().c_str()));
        }
        return -1;
    }
    held_ = true;
    return 0;
}

int StoreConnection::releaseHeldTransaction(bool keep, ErrorInfo* error)
{
    if (!held_) return 0;
    // The hold ends on every path below, failures included, so a caller must not release twice to
    // retry.
    held_ = false;
    batchWrites_ = 0;
    if (!database_.inTransaction()) {
        // SQLite has already rolled back. That is just what a caller with keep false wanted, but a
        // loss for one that wanted the writes.
        if (!keep) return 0;
        setError(error, 1, 1, path_, std::string("Can't save the written tiles (SQLite undid them after a failure)."));
        return -1;
    }
    if (!keep) {
        database_.execute("ROLLBACK");
        return 0;
    }
    if (commitOpenTransaction(error) == 0) return 0;
    // A failed COMMIT can leave the transaction open. Rolling back keeps later batch writes from
    // joining it and saving the rejected rows after all.
    database_.execute("ROLLBACK");
    return -1;
}

int StoreConnection::commitOpenTransaction(ErrorInfo* error)
{
    const int result = executeBounded("COMMIT");
    if (result == SQLITE_OK) return 0;
    if (isBusy(result)) {
        reportBusy(error);
    } else {
        setError(error, 1, 1, path_,
                 formatText("Can't save the written tiles (SQLite #%d: %s).", result, database_.errorMessage().c_str()));
    }
    return -1;
}

#include "render/platform/sqlite_value_limit.h"

#include <dlfcn.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

std::atomic<int> limitInForce{kSqliteValueByteLimit};

// The SQLite library's own definition, the next after this program's.
template <class Function>
Function libraryDefinition(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The result of the library's open, the new connection given the limit
// before anything reads through it.
int limitedOpen(int result, sqlite3** connection)
{
    if (connection && *connection) sqlite3_limit(*connection, SQLITE_LIMIT_LENGTH, limitInForce.load());
    return result;
}

// No library to open with (it is linked to every program, so never in
// practice): no connection.
int noOpen(sqlite3** connection)
{
    if (connection) *connection = nullptr;
    return SQLITE_ERROR;
}

// The limit the environment asks (limitSqliteValueLength).
int askedValueByteLimit()
{
    const char* given = std::getenv("VELMORA_SQLITE_VALUE_LIMIT");
    if (!given || !*given) return kSqliteValueByteLimit;
    char* end = nullptr;
    errno = 0;
    const long long bytes = std::strtoll(given, &end, 10);
    if (errno != 0 || *end != '\0' || bytes <= 0 || bytes >= kSqliteValueByteLimit) return kSqliteValueByteLimit;
    return static_cast<int>(bytes);
}

}  // namespace

void limitSqliteValueLength() { limitInForce.store(askedValueByteLimit()); }

// SQLite's open functions as every library of the process calls them: the
// programs export these (see the core's link options), so that GDAL's,
// PROJ's, SpatiaLite's and Qt's driver's calls come here first, as the
// program's own do.
extern "C" {

int sqlite3_open(const char* filename, sqlite3** connection)
{
    static const auto open = libraryDefinition<int (*)(const char*, sqlite3**)>("sqlite3_open");
    return open ? limitedOpen(open(filename, connection), connection) : noOpen(connection);
}

int sqlite3_open16(const void* filename, sqlite3** connection)
{
    static const auto open = libraryDefinition<int (*)(const void*, sqlite3**)>("sqlite3_open16");
    return open ? limitedOpen(open(filename, connection), connection) : noOpen(connection);
}

int sqlite3_open_v2(const char* filename, sqlite3** connection, int flags, const char* vfs)
{
    static const auto open =
        libraryDefinition<int (*)(const char*, sqlite3**, int, const char*)>("sqlite3_open_v2");
    return open ? limitedOpen(open(filename, connection, flags, vfs), connection) : noOpen(connection);
}

}  // extern "C"

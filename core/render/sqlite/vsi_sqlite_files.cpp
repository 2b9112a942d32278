/*
 * Gives SQLite a read-only file layer on top of GDAL's file API. vsiDatabaseUri registers the
 * layer and returns a URI that names it; opening that URI leads SQLite to openVsiFile, which keeps
 * the GDAL handle in the file object and attaches the method table. Reads and size queries then
 * use that handle, writes are refused and locks do nothing. Randomness, sleeping and time are
 * passed on to SQLite's default VFS.
 */
#include "render/sqlite/vsi_sqlite_files.h"

#include <cpl_vsi.h>
#include <sqlite3.h>

#include <cstring>
#include <mutex>

namespace {

constexpr char kVsiVfsName[] = "velmora-vsi";

// SQLite allocates szOsFile bytes and passes them around as a sqlite3_file, so base must stay the
// first member for the cast in vsiHandleOf to hold.
struct VsiSqliteFile {
    sqlite3_file base;
    VSILFILE* handle;
};

VSILFILE* vsiHandleOf(sqlite3_file* file) { return reinterpret_cast<VsiSqliteFile*>(file)->handle; }

int closeVsiFile(sqlite3_file* file)
{
    VSIFCloseL(vsiHandleOf(file));
    return SQLITE_OK;
}

int readVsiFile(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    VSILFILE* handle = vsiHandleOf(file);
    // The handle has one position, which sizeOfVsiFile also moves, so a read must seek first.
    if (VSIFSeekL(handle, static_cast<vsi_l_offset>(offset), SEEK_SET) != 0) return SQLITE_IOERR_READ;
    // If 4096 bytes are wanted and 1000 arrive, the last 3096 are zeroed and the short-read code
    // is returned.
    const size_t read = VSIFReadL(buffer, 1, static_cast<size_t>(amount), handle);
    if (read == static_cast<size_t>(amount)) return SQLITE_OK;
    // SQLite wants the rest zeroed on a short read.
    std::memset(static_cast<char*>(buffer) + read, 0, static_cast<size_t>(amount) - read);
    return SQLITE_IOERR_SHORT_READ;
}

int vsiRefuseWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_IOERR_WRITE; }
int vsiRefuseTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_IOERR_TRUNCATE; }
int vsiSyncNothing(sqlite3_file*, int) { return SQLITE_OK; }

int sizeOfVsiFile(sqlite3_file* file, sqlite3_int64* size)
{
    VSILFILE* handle = vsiHandleOf(file);
    if (VSIFSeekL(handle, 0, SEEK_END) != 0) return SQLITE_IOERR_FSTAT;
    *size = static_cast<sqlite3_int64>(VSIFTellL(handle));
    return SQLITE_OK;
}

int vsiLockNothing(sqlite3_file*, int) { return SQLITE_OK; }
int vsiNoReservedLock(sqlite3_file*, int* reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}
// SQLITE_NOTFOUND tells SQLite that the request is not handled here, so it carries on with its own
// default.
int vsiNoFileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int vsiSectorSize(sqlite3_file*) { return 512; }
int vsiNoCharacteristics(sqlite3_file*) { return 0; }

sqlite3_io_methods vsiFileMethods()
{
    sqlite3_io_methods methods{};
    // Version 1 ends at xDeviceCharacteristics; a higher number would let SQLite call the
    // shared-memory and mapping methods, which are null here.
    methods.iVersion = 1;
    methods.xClose = closeVsiFile;
    methods.xRead = readVsiFile;
    methods.xWrite = vsiRefuseWrite;
    methods.xTruncate = vsiRefuseTruncate;
    methods.xSync = vsiSyncNothing;
    methods.xFileSize = sizeOfVsiFile;
    methods.xLock = vsiLockNothing;
    methods.xUnlock = vsiLockNothing;
    methods.xCheckReservedLock = vsiNoReservedLock;
    methods.xFileControl = vsiNoFileControl;
    methods.xSectorSize = vsiSectorSize;
    methods.xDeviceCharacteristics = vsiNoCharacteristics;
    return methods;
}

const sqlite3_io_methods kVsiFileMethods = vsiFileMethods();

sqlite3_vfs* vsiSystemVfs() { return sqlite3_vfs_find(nullptr); }

// Only the database itself opens: an immutable database has no journal.
int openVsiFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    // SQLite calls xClose after a failed open if pMethods is set. It therefore stays null until a
    // handle is stored, or closing would use a handle that was never opened.
    file->pMethods = nullptr;
    if (!name || (flags & SQLITE_OPEN_MAIN_DB) == 0 || (flags & SQLITE_OPEN_READWRITE) != 0) return SQLITE_CANTOPEN;
    VSILFILE* handle = VSIFOpenL(name, "rb");
    if (!handle) return SQLITE_CANTOPEN;
    reinterpret_cast<VsiSqliteFile*>(file)->handle = handle;
    file->pMethods = &kVsiFileMethods;
    if (outFlags) *outFlags = flags;
    return SQLITE_OK;
}

int vsiRefuseDelete(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }

// No file beside the database is there to be read.
int vsiNothingBeside(sqlite3_vfs*, const char*, int, int* found)
{
    *found = 0;
    return SQLITE_OK;
}

// The name is kept as given, even a relative one, because GDAL rather than the operating system
// resolves it.
int vsiKeepName(sqlite3_vfs*, const char* name, int size, char* out)
{
    sqlite3_snprintf(size, out, "%s", name);
    return SQLITE_OK;
}

int vsiRandomness(sqlite3_vfs*, int size, char* out) { return vsiSystemVfs()->xRandomness(vsiSystemVfs(), size, out); }
int vsiSleepFor(sqlite3_vfs*, int microseconds) { return vsiSystemVfs()->xSleep(vsiSystemVfs(), microseconds); }
int vsiCurrentTime(sqlite3_vfs*, double* now) { return vsiSystemVfs()->xCurrentTime(vsiSystemVfs(), now); }
int vsiLastError(sqlite3_vfs*, int size, char* out) { return vsiSystemVfs()->xGetLastError(vsiSystemVfs(), size, out); }

sqlite3_vfs& vsiVfs()
{
    // SQLite keeps the pointer it is given at registration, so the object must be static.
    static sqlite3_vfs vfs = [] {
        sqlite3_vfs made{};
        made.iVersion = 1;
        made.szOsFile = static_cast<int>(sizeof(VsiSqliteFile));
        made.mxPathname = 4096;
        made.zName = kVsiVfsName;
        made.xOpen = openVsiFile;
        made.xDelete = vsiRefuseDelete;
        made.xAccess = vsiNothingBeside;
        made.xFullPathname = vsiKeepName;
        made.xRandomness = vsiRandomness;
        made.xSleep = vsiSleepFor;
        made.xCurrentTime = vsiCurrentTime;
        made.xGetLastError = vsiLastError;
        return made;
    }();
    return vfs;
}

void registerVsiVfs()
{
    static std::once_flag registered;
    // The 0 keeps this VFS from becoming the default. Otherwise vsiSystemVfs would find this one,
    // and vsiRandomness and its siblings would call themselves without end.
    std::call_once(registered, [] { sqlite3_vfs_register(&vsiVfs(), 0); });
}

// A URI's path: '%', '?' and '#' would end it or change its meaning.
std::string vsiEscapedForUri(const std::string& name)
{
    std::string escaped;
    for (const char c : name) {
        // "a#1%.mbtiles" becomes "a%231%25.mbtiles", which SQLite decodes back to the original
        // name.
        if (c == '%' || c == '?' || c == '#') escaped += c == '%' ? "%25" : c == '?' ? "%3F" : "%23";
        else escaped += c;
    }
    return escaped;
}

}  // namespace

std::string vsiDatabaseUri(const std::string& name)
{
    // Registration must come before the open, since SQLite looks up the vfs named in the URI at
    // that moment.
    registerVsiVfs();
    return "file:" + vsiEscapedForUri(name) + "?vfs=" + kVsiVfsName + "&immutable=1&mode=ro";
}

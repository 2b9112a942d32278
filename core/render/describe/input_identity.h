#pragma once
// What an input is, whatever its path, as the job record keeps it.
//
// Two identities stand side by side. The ends identity is the one records
// have always held: a file by its size and a hash of its first and last
// 64 KiB, a folder by the names and sizes it holds, anything else by a hash
// of its name. The content identity covers every file of the dataset as
// GDAL lists them (a shapefile's .dbf and .prj, .aux.xml, .ovr, world files,
// a VRT's sources) and all of each file's bytes. Each file counts under its
// name relative to the input, the input's own base name left out, so a copy
// of the same files at another path or under another name is the same
// input; files outside the input's folder count under their bare names, and
// several of one name each under a name of its own. Inputs read over the
// network have no content identity.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The lower-case hexadecimal SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);

// "file:SIZE:HASH", "folder:HASH" or "name:HASH".
std::string inputEndsIdentity(const std::string& path);

// Told the bytes hashed so far of the total; answers true to stop.
using HashProgress = std::function<bool(uint64_t done, uint64_t total)>;

// "files:COUNT:HASH"; empty for an input read over the network or one GDAL
// cannot open; none when the progress asked to stop. Files are read in
// chunks: memory stays small whatever their size.
std::optional<std::string> inputContentIdentity(const std::string& path, bool vector,
                                                const HashProgress& progress = {});

// While one lives, the content identity of each input is worked out once on
// this thread and then reused: a run hashes its inputs up front, then checks
// and writes its record with what it found. Edits made meanwhile belong to
// the next run.
class InputIdentityMemo {
public:
    InputIdentityMemo();
    ~InputIdentityMemo();
    InputIdentityMemo(const InputIdentityMemo&) = delete;
    InputIdentityMemo& operator=(const InputIdentityMemo&) = delete;
};

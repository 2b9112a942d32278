#include "render/loop/resume_check.h"

#include <cpl_json.h>

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "job/base/bounded_file.h"
#include "job/base/utilities.h"
#include "job/inputs/input.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "render/describe/description_files.h"
#include "render/describe/job_record.h"
#include "render/describe/tileset_facts.h"
#include "render/platform/platform.h"
#include "render/sqlite/description_rows.h"
#include "render/sqlite/store_file_facts.h"
#include "render/sqlite/store_metadata.h"
#include "render/store/main_store.h"

namespace {

using Description = std::map<std::string, std::optional<std::string>>;

// What makes two runs one job: their tiles can share one tile set.
constexpr const char* kStoreKeys[] = {"format", "format_arguments", "profile", "crs", "tile_matrix",
                                      "scale",  "minzoom",          "maxzoom", "bounds"};
constexpr const char* kFolderKeys[] = {"format", "scheme", "profile", "crs",    "tile_matrix",
                                       "scale",  "minzoom", "maxzoom", "bounds", "extent"};

// Whether the check compares a description key: one of the described keys
// or the job record. The check keeps no other, so that a description of
// millions of short entries costs no more than the ones it compares.
bool isCompared(const std::string& name, std::span<const char* const> keys)
{
    return name == kJobRecordKey ||
           std::find_if(keys.begin(), keys.end(), [&name](const char* key) { return name == key; }) != keys.end();
}

std::string flavourName(int flavour)
{
    switch (flavour) {
    case kTileStoreGeoPackage: return "GeoPackage";
    case kTileStoreMbtiles: return "MBTiles";
    default: return "SQLite";
    }
}

std::string shown(const std::optional<std::string>& value)
{
    return value ? "\"" + *value + "\"" : "none";
}

// "key is A in the tile set, B in this job", joined with "; ", for every key
// whose values differ.
std::string differences(const Description& stored, const Description& wanted, std::span<const char* const> keys)
{
    std::string text;
    for (const char* key : keys) {
        const auto storedValue = stored.count(key) ? stored.at(key) : std::nullopt;
        const auto wantedValue = wanted.count(key) ? wanted.at(key) : std::nullopt;
        if (storedValue == wantedValue) continue;
        if (!text.empty()) text += "; ";
        text += std::string(key) + " is " + shown(storedValue) + " in the tile set, " + shown(wantedValue) +
                " in this job";
    }
    return text;
}

// The differences of the described keys, then of the job records when the
// tile set keeps one (older tile sets and merged bases have none).
std::string allDifferences(const Description& stored, const Description& wanted, std::span<const char* const> keys,
                           const TilingJob& job)
{
    std::string text = differences(stored, wanted, keys);
    const auto record = stored.find(kJobRecordKey);
    if (record == stored.end() || !record->second) return text;
    std::vector<std::string> inputNames;
    for (int i = 0; i < job.inputCount(); ++i) {
        const Input* input = job.inputAtDrawingPosition(i);
        inputNames.push_back(input ? input->path() : std::string());
    }
    const std::string differing = jobRecordDifferences(*record->second, jobRecordText(job), inputNames);
    if (differing.empty()) return text;
    return text + (text.empty() ? "" : "; ") + "these settings differ from its job: " + differing;
}

int refuse(ErrorInfo* error, const std::string& output, const std::string& what)
{
    setError(error, 10, 20, output, what);
    return -1;
}

TilesetFacts tilesetFactsOf(const TilingJob& job)
{
    std::string formatArguments;
    TileFormatOptions::toArguments(formatArguments, job);
    return gatherTilesetFacts(job, formatArguments);
}

// The compared members of a JSON object: strings as their text, other
// values as their JSON text; none when the document holds no object.
std::optional<Description> jsonMembers(const CPLJSONDocument& document)
{
    const CPLJSONObject root = document.GetRoot();
    if (root.GetType() != CPLJSONObject::Type::Object) return std::nullopt;
    Description members;
    const auto keep = [&root, &members](const char* key) {
        const CPLJSONObject member = root.GetObj(key);
        if (!member.IsValid()) return;
        members[key] = member.GetType() == CPLJSONObject::Type::String
                           ? member.ToString()
                           : member.Format(CPLJSONObject::PrettyFormat::Plain);
    };
    for (const char* key : kFolderKeys) keep(key);
    keep(kJobRecordKey);
    return members;
}

// A description far larger than any this system writes is no tile set of it.
constexpr FileBound kDescriptionBound{kDescriptionByteLimit, 15};

int checkFolder(const TilingJob& job, const std::string& output, ErrorInfo* error)
{
    const std::string path = joinPath(output, "%s", "metadata.json");
    if (!fileExists(path)) return 0;
    std::string wantedText;
    writeMetadataJson(job, tilesetFactsOf(job), wantedText);
    CPLJSONDocument wantedDocument;
    const std::optional<Description> wanted =
        wantedDocument.LoadMemory(wantedText) ? jsonMembers(wantedDocument) : std::nullopt;
    if (!wanted) return 0;  // a name that breaks the JSON text: nothing to compare with
    std::string storedText;
    if (readBoundedFile(path, kDescriptionBound, &storedText, error) != 0) return -1;
    CPLJSONDocument storedDocument;
    const std::optional<Description> stored =
        storedDocument.LoadMemory(storedText) ? jsonMembers(storedDocument) : std::nullopt;
    if (!stored) return refuse(error, path, "it holds no JSON object");
    const std::string differing = allDifferences(*stored, *wanted, kFolderKeys, job);
    return differing.empty() ? 0 : refuse(error, output, differing);
}

// The store's description rows that the check compares, as name -> value
// (a NULL value as an empty text), within the bound of a description: a
// store holding more is refused, named, before it costs memory. Any other
// row only sets `described`. Nothing without a metadata table.
int readStoredDescription(SqliteDatabase& database, const std::string& output, Description* stored, bool* described,
                          ErrorInfo* error)
{
    *described = false;
    SqliteStatement rows;
    if (rows.prepare(database.get(), "SELECT name, value FROM metadata;") != SQLITE_OK) return 0;
    return readDescriptionRows(
        rows, database.get(), output, [](SqliteStatement& statement) { return statement.step(); },
        [stored, described](const std::string& name, const OptionalText& value) {
            *described = true;
            if (isCompared(name, kStoreKeys)) (*stored)[name] = value.value_or("");
            return 0;
        },
        error);
}

int checkStore(const TilingJob& job, const std::string& output, ErrorInfo* error)
{
    // Read-write without create: a store a killed run left in the middle of
    // a transaction is read as of its last commit, as the run will see it.
    // SQLite would wait for ever on a FIFO or a device in place of the
    // store or of its journal.
    if (refuseWaitingStoreFiles(output, error) != 0) return -1;
    SqliteDatabase database;
    if (database.open(output, SQLITE_OPEN_READWRITE) != SQLITE_OK) return 0;  // nothing there yet
    const StoreFileFacts facts = inspectStoreFile(database);
    if (!facts.isDatabase || !facts.hasTables) return 0;  // the store's own open reports what it is
    if (facts.isUnstarted) return 0;                      // an empty start, made anew by the run
    if (!facts.hasOwnLayout) {
        setError(error, 15, 26, output);
        return -1;
    }
    const int wantedFlavour = tileStoreKindOf(job) & ~kTileStoreVector;
    if (facts.flavour != wantedFlavour) {
        return refuse(error, output, "the file is " + flavourName(facts.flavour) + ", this job writes " +
                                         flavourName(wantedFlavour));
    }
    Description stored;
    bool described = false;
    if (readStoredDescription(database, output, &stored, &described, error) != 0) return -1;
    if (!described) {
        // Runs describe a store before its first tile; the plain SQLite kind
        // never does. Any other store with tiles and no description may
        // hold another job's tiles (an older version's vector run stopped
        // early, rows deleted by hand): nothing tells whose they are.
        if (job.storeKind() == kStoreSqlite) return 0;
        return refuse(error, output, "it holds tiles but no description of the job that made them");
    }
    const int storeKind = job.storeKind() == kStoreGeopackage ? kStoreGeopackage : kStoreMbtiles;
    Description wanted;
    for (const auto& [name, value] : metadataRows(storeMetadataOf(job, tilesetFactsOf(job), storeKind)))
        wanted[name] = value;
    const std::string differing = allDifferences(stored, wanted, kStoreKeys, job);
    return differing.empty() ? 0 : refuse(error, output, differing);
}

}  // namespace

int checkResumableOutput(const TilingJob& job, const std::string& output, ErrorInfo* error)
{
    return job.storeKind() == kStoreFolder ? checkFolder(job, output, error) : checkStore(job, output, error);
}

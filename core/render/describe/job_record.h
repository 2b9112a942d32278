#pragma once
// The job record a tile set keeps: the settings that shape its tiles, so that
// a resumed run can tell whether it finishes the same job.
//
// The record is the job as a task file spells it (global options, then each
// input with its own options), less what cannot change a tile's bytes (the
// worker count, the work folder, names and descriptions, render-group sizes,
// the store kind). Tile sets are published, so it holds no local path: an
// input stands as its identity (its size and a hash of its first and last
// 64 KiB, a folder as a hash of its listing, anything else as a hash of its
// name) and, for inputs read from local files, beside it the hash of all
// the bytes of all its files (input_identity.h); a cutline as a hash of its
// geometry, a watermark image as a hash of its pixels and a WMTS address as
// a hash of its text.
//
// The text is compact JSON: {"options": [...], "inputs": [{"input": identity,
// "content": identity, "options": [...]}, ...]}, each option one string
// ("-tile_size 512 512"). Records written before "content" was kept are
// compared by "input" alone.

#include <string>
#include <vector>

class TilingJob;

// The prepared job's record; empty when the job cannot be written as a task.
std::string jobRecordText(const TilingJob& job);

// Hashes the content of every input of the job ahead of its record; a big
// input shows as progress of the opening stage. False when the job was
// cancelled meanwhile. Inside an InputIdentityMemo the record reuses what it
// found.
bool identifyInputs(const TilingJob& job);

// What differs between a stored record and the job's, for a message ("-tile_size,
// -b of input 1, input 2 is another file (path)"), inputs named by inputNames
// in drawing order when given; empty when they agree. A stored text that is
// no record differs as a whole.
std::string jobRecordDifferences(const std::string& stored, const std::string& wanted,
                                 const std::vector<std::string>& inputNames = {});

// The key that holds the record in a store's metadata table and in
// metadata.json.
inline constexpr char kJobRecordKey[] = "job";

#pragma once
// The tile-format option "-f" and the encoder quality options, shared by the
// tiler's command line, the console merger and the tile-set merge.

#include <string>
#include <string_view>

#include "job/base/error_info.h"
#include "job/options/argument_cursor.h"
#include "job/options/option_types.h"

class TilingJob;

// The id of a format word of the given class ("jpg", "png8", ... are opaque;
// "png8a", "png", "webp", ... transparent), or -1. Words match with case.
int opaqueFormatId(std::string_view word);
int transparentFormatId(std::string_view word);

// The word written for a format id ("jpg", "png8", "png8a", "png24", "png32",
// "webp24", "webp32", "png8q", "png8qa"); empty for an unknown id.
std::string tileFormatWord(int id);

// The selection as "-f" takes it back: "jpg", "png32", "hybrid jpg png8a",
// "hybridext jpg png8a".
std::string tileFormatName(const TileFormatSelection& format);

// The "-webp_preset" words "default", "picture", "photo", "drawing", "icon",
// "text" for presets 0..5; empty for others.
std::string webpPresetWord(int preset);

// Looks at the next argument: 0 when it is not a format option (nothing
// consumed), 1 when one was consumed, -1 with (2, 0) "Invalid -word." when
// the option's value is missing or refused; the previous value is kept.
int parseFormatOptions(ArgumentCursor& cursor, TilingJob& job, ErrorInfo* error);

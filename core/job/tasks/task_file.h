#pragma once
// Task files: a whole tiling job written as the command-line options that
// rebuild it, one option with its arguments per line, and read back through
// the option language.
//
// Every free text (paths, names, WKT, warp options, addresses) is written in
// double quotes with backslash escapes (\\ \" \n \r \0), and the reader
// undoes them exactly once, so any text survives a write and a read and no
// text can turn into options of its own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "job/base/error_info.h"
#include "job/cutlines/cutline.h"

class TilingJob;

namespace TileFormatOptions {
// Appends the job's explicit format options, each followed by one blank
// ("-f jpg -jpeg_quality 80 "). 0.
int toArguments(std::string& buffer, const TilingJob& job);
}  // namespace TileFormatOptions

namespace TilingProfile {
// Appends the line of the job's explicit profile ("-mercator\n", "-gearth\n",
// "-preset uk_osgb 3\n", ...); nothing when no profile was set. 0.
int toArguments(std::string& buffer, const TilingJob& job);
}  // namespace TilingProfile

namespace TaskFile {
// Appends a "-cutline_wkt" line with the cutline's WKT. A projected cutline
// cannot be written this way: -1 with (9, 4) naming the input's position.
int writeCutline(std::string& buffer, const Cutline& cutline, int position, ErrorInfo* error);

// Appends "-order 0", "-order 1", "-order 2" or "-tps" for orders 0 to 3;
// nothing for other values.
void writeTransformOrder(std::string& buffer, int order);

// The text escaped and in double quotes.
std::string quoted(std::string_view text);

// The arguments of one line: blanks separate them; double quotes enclose
// parts that keep their blanks and whose backslash escapes are undone once
// (\n line feed, \r carriage return, \0 ends the text, \x any other x). A
// quoted part makes an argument even when it is empty.
std::vector<std::string> splitLine(std::string_view line);

// The largest task file read: a few hundred bytes per input with its
// options, so room for tens of thousands of inputs, yet a bound on the
// memory a file given by mistake can take.
inline constexpr uint64_t kMaxTaskFileBytes = 16u * 1024 * 1024;

// Whether a task file may be read, asked before it is opened: the path must
// name a regular file (links followed), not a folder, FIFO or device, of at
// most kMaxTaskFileBytes. 0, or -1 with (1, 6) when it cannot be examined,
// (1, 13) when it is not a regular file, (1, 14) when it is too large.
int checkTaskFile(const std::string& path, ErrorInfo* error);

// The arguments of every line of the file, in order, after checkTaskFile;
// the file opened is checked again and read no further than the limit. 0,
// or -1 with the errors of checkTaskFile, (1, 7) when it cannot be read.
int readArguments(const std::string& path, std::vector<std::string>* out, ErrorInfo* error);

// The whole text writeTaskFile writes. 0, or -1 with the error filled and
// `out` holding the lines up to the one that failed.
int toText(const TilingJob& job, std::string* out, ErrorInfo* error);
// The global part only: the lines before the first input.
int globalText(const TilingJob& job, std::string* out, ErrorInfo* error);
}  // namespace TaskFile

// Writes the job to `path`, or to the standard output when `path` is null.
// A file is written beside the target and renamed over it only when every
// byte was written, so a failed save leaves an earlier task file as it was.
// 0, or -1 with the error filled (the record may be null).
int writeTaskFile(const TilingJob& job, const char* path, ErrorInfo* error);

// Resets the job and applies the file's options. 0, or -1 with the error of
// the read or of the option parser.
int readTaskFile(TilingJob& job, const std::string& path, ErrorInfo* error);

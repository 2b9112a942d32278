#pragma once
// Writing a file so that it is either complete or absent.

#include <cstdint>
#include <span>
#include <string>

#include "job/base/error_info.h"

// Writes the bytes to a new temporary file beside `path` and renames it over
// `path` once every byte is written and the file is closed, so a reader or a
// resumed run never finds a partly written file under the final name.
// 0, or -1 with (1, 6) when the temporary file cannot be created, (1, 8) when
// not every byte was written, (1, 9) when closing fails or (1, 11) when the
// rename fails; each message names `path` and ends with the system's reason.
// On failure the temporary file is removed and an earlier file at `path` is
// left as it was.
int writeFileReplacing(std::span<const uint8_t> bytes, const std::string& path, ErrorInfo* error);

// The names of the temporary files of writeFileReplacing end with this.
inline constexpr char kTemporaryFileSuffix[] = ".part";

// Removes, in the folder and every folder below it, the temporary files of
// writeFileReplacing ("<name>.<process>-<number>.part") that a killed run
// left behind. Other files are never touched.
void removeLeftoverTemporaryFiles(const std::string& folder);

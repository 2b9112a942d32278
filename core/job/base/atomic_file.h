#pragma once
// Replacing a file as a whole: the new contents go to a temporary file in the
// same folder, which is renamed over the target only when every byte was
// written and flushed. A failure leaves the target as it was and removes the
// temporary file.

#include <string>
#include <string_view>

#include "job/base/error_info.h"

// 0, or -1 with (1, 6) when no temporary file can be created beside `path`,
// (1, 11) when writing, flushing or renaming fails, (1, 9) when closing
// fails; each message names `path` and ends with the system's reason. An
// existing target keeps its permission bits.
int replaceFileContents(const std::string& path, std::string_view contents, ErrorInfo* error);

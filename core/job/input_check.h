#pragma once
// The check a program asks of every file before GDAL or OGR opens it: the
// rendering side's (a tile set's description past its bound), which the
// job side cannot reach itself. A job takes one of its own
// (TilingJob::setInputCheck); what opens files outside a job, or for a job
// without one (a watermark, a cutline, an input opened on its own, the
// files a VRT reads), asks the one the program installed at start.

#include <functional>
#include <string>

#include "job/base/error_info.h"

// 0, or -1 with the error filled to refuse the file.
using InputCheck = std::function<int(const std::string& path, ErrorInfo* error)>;

// Installed once at start, before any other thread runs; none by default.
void installInputCheck(InputCheck check);
const InputCheck& installedInputCheck();

// The installed check asked of path: 0 without one.
int askInstalledInputCheck(const std::string& path, ErrorInfo* error);

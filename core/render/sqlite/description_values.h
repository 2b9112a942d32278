#pragma once
// The values of a tile set's description as every reader takes them: its
// zoom levels, the shortened form a message shows of a value, and a folder
// tile set's metadata.json read within the bound of a description.

#include <optional>
#include <string>

#include "job/base/error_info.h"

// A zoom level as stores of this and other programs write it ("14",
// "14.0"): the leading number without its fraction, as it has always been
// read (a text without one reads as 0). None for a number beyond any level
// an int holds, so that no such value wraps round into a level that passes
// a check.
std::optional<int> parseDescriptionZoom(const std::string& text);

// The value as a message shows it: a crafted one may be long.
std::string shownDescriptionValue(const std::string& text);

// The text of a folder tile set's metadata.json: a regular file of at most
// kDescriptionByteLimit bytes, checked before it is opened and read no
// further. 0, or -1 with the errors of readBoundedFile, (1, 15) naming the
// file when it is larger.
int readDescriptionFile(const std::string& path, std::string* text, ErrorInfo* error);

#pragma once
// The values of a tile set's description as every reader takes them: its
// zoom levels (refused, named, when they would wrap), and a folder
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

// The level of the zoom key `name` ("minzoom", "maxzoom") of the tile set
// at path, as parseDescriptionZoom reads it. 0, or -1 with (15, 47) naming
// the tile set, the key and the value (shortened: a crafted one may be long)
// for one beyond any level.
int readDescriptionZoom(const std::string& path, const std::string& name, const std::string& text, int* zoom,
                        ErrorInfo* error);

// The text of a folder tile set's metadata.json: a regular file of at most
// kDescriptionByteLimit bytes, checked before it is opened and read no
// further. 0, or -1 with the errors of readBoundedFile, (1, 15) naming the
// file when it is larger.
int readDescriptionFile(const std::string& path, std::string* text, ErrorInfo* error);

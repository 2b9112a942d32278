#pragma once
// The side files of a run: the files beside the tiles that describe the tile
// set and let it be viewed, and which of them a run gets.

#include <string>
#include <vector>

#include "job/base/error_info.h"

class StoreWriter;
class TilingJob;

enum class SideFileKind {
    GoogleMapsViewer,
    TileViewerIndex,
    LeafletViewer,
    OpenLayersViewer,
    LeafletGridViewer,
    OpenLayersGridViewer,
    VectorViewer,
    TileMapResource,
    MetadataJson,
    MetadataJsonTwin,  // the metadata text again, named by the selected zoom group
};

struct SideFile {
    SideFileKind kind;
    std::string name;
    bool operator==(const SideFile&) const = default;
};

// The side files a folder output of the prepared job gets, in writing order.
std::vector<SideFile> plannedSideFiles(const TilingJob& job);

// Whether the side file is one of the HTML viewers.
bool isViewer(SideFileKind kind);

// Writes the side files of the prepared job through the run's writer.
// formatArguments is the task-file text of the tile-format options, kept in
// the metadata of SQLite stores. 0, or -1 with the error of the first write
// that failed. Folder stores get files (metadata, viewers); SQLite stores get
// their metadata table through the writer's shared store handle
// (TileStore::writeMetadata).
int writeSideFiles(const TilingJob& job, StoreWriter& writer, const std::string& formatArguments, ErrorInfo* error);

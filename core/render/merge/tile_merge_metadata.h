#pragma once
// The metadata side of a merge: the tile format a merge encodes in, whether
// a detail's tiles are re-encoded, and the base's record after a detail.

#include <optional>
#include <string>

#include "job/base/error_info.h"
#include "job/options/option_types.h"
#include "render/sqlite/tileset_metadata.h"

class TilingJob;

// The generator text of a merged tile set: the build's version, as renders
// write it, and " Merge MBTiles".
std::string mergeGeneratorText();

// The "format" text of tiles encoded with the selection: "jpg", "png",
// "webp", or "hybrid" for the hybrid kinds.
std::string formatNameOf(const TileFormatSelection& selection);

// Gives the job the base's tile format when no "-f" was given: the format
// options recorded in its "format_arguments" (words that are no format
// option are skipped), and when those name no format, the format of
// formatOfTileset. 0, or -1 with the error filled when a recorded option is
// wrong.
int selectMergeTileFormat(TilingJob& job, const TilesetMetadata& base, ErrorInfo* error);

// The format selection that matches a tile set's "format" and "type":
// "jpg" JPEG; "webp" WebP with alpha for overlays, without for baselayers;
// "png" the transparent default for overlays, the opaque default for
// baselayers; "hybrid" JPEG with 8-bit PNG for transparent tiles. None for
// other formats.
std::optional<TileFormatSelection> formatOfTileset(const TilesetMetadata& tileset);

// How a detail's tiles are written: re-encoded in the merge's format (its
// "format" text mergeFormat) when the option asks and the detail differs in
// format or type, and whether the base becomes "hybrid" because it then
// holds tiles of more than one format: detail tiles kept in another format,
// or tiles re-encoded or composited in a merge format other than the base's.
struct DetailEncoding {
    bool reencode = false;
    bool makesHybrid = false;
};
DetailEncoding detailEncoding(const TilesetMetadata& base, const TilesetMetadata& detail, bool reencodeOption,
                              const std::string& mergeFormat);

// The base's record after merging the detail: bounds (both may cross the
// antimeridian), extent, zoom range, "hybrid" when the encoding says so,
// the centre of the new bounds and the merge's generator.
void addDetailToRecord(TilesetMetadata& base, const TilesetMetadata& detail, const DetailEncoding& encoding);

// What differs between the base's and a detail's scale and tile size, for
// the refusal of a detail: "scale (1.0000 != 2.0000)", "tile size (256x256
// != 512x512)", or both joined by " and "; empty when neither does. Scales
// differ only when they differ as written.
std::string scaleAndSizeDifference(double baseScale, TileSize baseSize, double detailScale, TileSize detailSize);

// The centre "longitude,latitude,zoom" of the record's bounds at its middle
// zoom, and the merge's generator. The centre stays when the bounds are empty.
void stampMergedRecord(TilesetMetadata& record);

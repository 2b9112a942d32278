#pragma once
// The folder tree of tiles: output/z/column/row.ext and its variants by tile
// naming (see folderTilePath). Every file is written complete under a
// temporary name and renamed into place.

#include <array>
#include <string>

#include "render/store/tile_bitmap.h"
#include "render/store/tile_sink.h"

class TilingJob;

// Where a tile lies in the folder tree.
struct FolderTilePath {
    std::string levelFolder;   // output/z
    std::string columnFolder;  // output/z/column (output/z/row with zyx naming); empty for quadkey
    int folderKey = 0;         // raw column (raw row with zyx naming): the bit that remembers the folder
    std::string file;
};

// The path of tile (z, x, y) under `output` for the job's tile naming:
//   zxy:     output/z/namedColumn/namedRow + extension
//   tms:     the same, with the row counted from the bottom
//   zyx:     output/z/namedRow/namedColumn + extension
//   quadkey: output/z/quadkey + extension (quadkey of the raw column and row)
FolderTilePath folderTilePath(const TilingJob& job, const std::string& output, int z, int x, int y,
                              const std::string& extension);

class FolderTileSink final : public TileSink {
public:
    FolderTileSink(const TilingJob& job, std::string output);

    void beginPass(int levelMaxZoom, std::span<const BitmapRange> ranges) override;
    int writeTile(std::span<const uint8_t> bytes, int z, int x, int y, const std::string& extension, bool opaque,
                  ErrorInfo* error) override;
    bool hasTile(int z, int x, int y, const std::string& extension) override;
    int storeBackground(std::span<const uint8_t> bytes, const std::string& extension, ErrorInfo* error) override;
    int writeBackgroundAt(int z, int x, int y, std::span<const uint8_t> background, const std::string& extension,
                          uint64_t* storedBytes, ErrorInfo* error) override;
    int writeFile(std::span<const uint8_t> bytes, const std::string& name, ErrorInfo* error) override;

private:
    static constexpr int kPassLevels = 3;

    // Level index of zoom z in the current pass, or -1 outside it.
    int levelIndex(int z) const;
    int makeFoldersFor(const FolderTilePath& path, int z, ErrorInfo* error);

    const TilingJob& job_;
    std::string output_;
    int levelMaxZoom_ = -1;
    int levelCount_ = 0;
    std::array<bool, kPassLevels> levelFolderMade_{};
    std::array<TileBitmap, kPassLevels> columnFoldersMade_;
};

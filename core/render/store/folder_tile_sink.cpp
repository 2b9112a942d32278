/*
 * Stores each tile as a file of its own and makes folders on demand. beginPass sets the zooms and
 * ranges whose folders are remembered; writeTile then gets the place from folderTilePath, makes
 * missing folders and hands the bytes to writeFileReplacing. Gap tiles go the same way, and
 * hasTile builds the same path, so naming and extension must match those used for writing.
 */
#include "render/store/folder_tile_sink.h"

#include <algorithm>

#include "job/base/utilities.h"
#include "job/schemes/tile_grid.h"
#include "job/tiling_job.h"
#include "render/store/file_replacement.h"

FolderTilePath folderTilePath(const TilingJob& job, const std::string& output, int z, int x, int y,
                              const std::string& extension)
{
    FolderTilePath path;
    path.levelFolder = joinPath(output, "%d", z);
    const int naming = job.tileNaming();
    if (naming == kTileNamingQuadKey) {
        // columnFolder stays empty here, which makeFoldersFor takes as no second folder to make.
        path.file = joinPath(path.levelFolder, "%s%s", quadKeyText(z, x, y).c_str(), extension.c_str());
        return path;
    }
    const int column = job.namedColumn(z, x);
    const int row = job.namedRow(z, y);
    const bool rowFirst = naming == kTileNamingZyx;
    // The key is the raw number, not the named one. With zyx naming, tile z 3, x 5, y 2 has key 2
    // even if its folder is named otherwise.
    path.folderKey = rowFirst ? y : x;
    path.columnFolder = joinPath(path.levelFolder, "%d", rowFirst ? row : column);
    path.file = joinPath(path.columnFolder, "%d%s", rowFirst ? column : row, extension.c_str());
    return path;
}

// The job is kept by reference and must outlive the sink.
FolderTileSink::FolderTileSink(const TilingJob& job, std::string output) : job_(job), output_(std::move(output)) {}

void FolderTileSink::beginPass(int levelMaxZoom, std::span<const BitmapRange> ranges)
{
    levelMaxZoom_ = levelMaxZoom;
    // Ranges beyond kPassLevels are dropped; tiles of those zooms count as outside the pass.
    levelCount_ = static_cast<int>(std::min<size_t>(ranges.size(), kPassLevels));
    levelFolderMade_.fill(false);
    for (int i = 0; i < levelCount_; ++i) {
        // Entry i belongs to zoom levelMaxZoom - i, the order levelIndex relies on.
        columnFoldersMade_[static_cast<size_t>(i)].reset(ranges[static_cast<size_t>(i)].first,
                                                         ranges[static_cast<size_t>(i)].last);
    }
}

int FolderTileSink::levelIndex(int z) const
{
    // With a top zoom of 12 and three levels, zoom 12 gives 0, zoom 10 gives 2 and zoom 9 gives
    // -1. Before the first beginPass the result is -1 for every zoom.
    const int i = levelMaxZoom_ - z;
    return levelMaxZoom_ >= 0 && i >= 0 && i < levelCount_ ? i : -1;
}

// Folders are made once per pass as remembered by the level flags and
// bitmaps; a tile outside the pass makes its folders every time, which is
// harmless since an existing folder counts as made.
int FolderTileSink::makeFoldersFor(const FolderTilePath& path, int z, ErrorInfo* error)
{
    const int level = levelIndex(z);
    if (level < 0 || !levelFolderMade_[static_cast<size_t>(level)]) {
        if (makeDirectory(path.levelFolder) != 0) {
            setErrorWithSystemMessage(error, 1, 10, path.levelFolder);
            return -1;
        }
        if (level >= 0) levelFolderMade_[static_cast<size_t>(level)] = true;
    }
    if (path.columnFolder.empty()) return 0;
    TileBitmap* made = level >= 0 ? &columnFoldersMade_[static_cast<size_t>(level)] : nullptr;
    if (made && made->test(path.folderKey)) return 0;
    if (makeDirectory(path.columnFolder) != 0) {
        setErrorWithSystemMessage(error, 1, 10, path.columnFolder);
        return -1;
    }
    // The bit is set only after the folder exists, so a failure is tried again with the next tile.
    if (made) made->set(path.folderKey);
    return 0;
}

int FolderTileSink::writeTile(std::span<const uint8_t> bytes, int z, int x, int y, const std::string& extension,
                              bool opaque, ErrorInfo* error)
{
    const FolderTilePath path = folderTilePath(job_, output_, z, x, y, extension);
    if (makeFoldersFor(path, z, error) != 0) return -1;
    return writeFileReplacing(bytes, path.file, error);
}

bool FolderTileSink::hasTile(int z, int x, int y, const std::string& extension)
{
    return fileExists(folderTilePath(job_, output_, z, x, y, extension).file);
}

int FolderTileSink::storeBackground(std::span<const uint8_t> bytes, const std::string& extension, ErrorInfo* error)
{
    return 0;  // the writer keeps the bytes; every gap gets its own copy
}

int FolderTileSink::writeBackgroundAt(int z, int x, int y, std::span<const uint8_t> background,
                                      const std::string& extension, uint64_t* storedBytes, ErrorInfo* error)
{
    // On failure storedBytes is left unset; on success it is the full size, since no gap shares a
    // file.
    if (writeTile(background, z, x, y, extension, false, error) != 0) return -1;
    *storedBytes = background.size();
    return 0;
}

int FolderTileSink::writeFile(std::span<const uint8_t> bytes, const std::string& name, ErrorInfo* error)
{
    // Passing the name through "%s" keeps a percent sign in it from being read as a format. No
    // folder is made here, so the output folder must already exist.
    return writeFileReplacing(bytes, joinPath(output_, "%s", name.c_str()), error);
}

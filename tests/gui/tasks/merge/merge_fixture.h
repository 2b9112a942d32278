#pragma once
// The task queue with a tile server, and tile sets that the console tiler
// makes from small GDAL rasters.

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <sqlite3.h>

#include "app/framework/special_file.h"
#include "app/registry/service_manager.h"
#include "fakes/recording_file_chooser.h"
#include "guitestkit/description_bound.h"
#include "preview/server/tile_server.h"
#include "testkit/program_run.h"
#include "tasks/merge/merge_tiles_service.h"
#include "tasks/queue_fixture.h"

namespace guitest {

// Adds a tile set to the merge list as the loader does: opened first, then
// handed to the list with why it was not opened, if it was not.
inline bool addTileset(MergeTilesService& merger, const QString& path, bool quiet)
{
    const QString refusal = isSpecialFile(path) ? QString() : tileSetBoundText(path);
    TileServer* server = ServiceManager::instance()->get<TileServer>();
    ViewerSource* opened =
        refusal.isEmpty() && !isSpecialFile(path) && server ? server->addSource(nullptr, path) : nullptr;
    return merger.addOpenedTileset(path, quiet, opened, refusal);
}

using TileAddress = std::tuple<int, int, int>;

// The (z, x, y) of every tile of a tile set, read with SQLite.
inline std::set<TileAddress> storedTiles(const std::string& path)
{
    std::set<TileAddress> tiles;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT zoom_level, tile_column, tile_row FROM tiles", -1, &statement, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                tiles.insert({sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1),
                              sqlite3_column_int(statement, 2)});
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return tiles;
}

// One tile's data, or one metadata row's value, read with SQLite: the
// first column of the statement's first row with the texts bound; empty
// when there is none.
inline QByteArray firstValue(const std::string& path, const char* sql, const std::vector<std::string>& texts)
{
    QByteArray value;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            for (size_t i = 0; i < texts.size(); ++i)
                sqlite3_bind_text(statement, int(i) + 1, texts[i].c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW)
                value = QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                                   sqlite3_column_bytes(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

class MergeTest : public QueueTest {
protected:
    MergeTest() { tileServer = services.add(new TileServer); }

    // A tile set of the console tiler over a small raster of the area.
    // Every band of the raster holds value.
    std::string makeTileset(const std::string& name, int minZoom, int maxZoom,
                            std::vector<double> bounds = {1.0, 1.0, 39.0, 39.0},
                            const std::vector<std::string>& options = {}, double value = 90)
    {
        const std::string raster =
            fixtures::writeRaster(folder.file(name + ".tif"), 64, 64, 3, GDT_Byte, value, std::move(bounds));
        std::vector<std::string> arguments{"-zoom", std::to_string(minZoom), std::to_string(maxZoom)};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"-o", folder.file(name), raster});
        const fixtures::ProgramResult result = fixtures::runProgram(VELMORA_ENGINE_PATH, arguments);
        EXPECT_EQ(result.status, 0) << result.errors;
        return folder.file(name);
    }

    // A tile set as above whose description the row takes past the bound.
    std::string makePastBound(const std::string& name, const char* row)
    {
        const std::string path = makeTileset(name, 0, 1);
        EXPECT_EQ(fixtures::executeSql(path, row), "");
        return path;
    }

    // A merge task of the tile sets, added one after another, with its output.
    Task* mergeTask(const std::vector<std::string>& inputs, const std::string& output)
    {
        Task* task = addTask(Task::Merging, false);
        for (const std::string& input : inputs)
            EXPECT_TRUE(addTileset(*task->merger(), QString::fromStdString(input), true)) << input;
        chooser.answers = {{QString::fromStdString(output)}};
        EXPECT_TRUE(task->merger()->setOutputFile());
        return task;
    }

    bool ended(Task* task)
    {
        return turnUntil([task] {
            const int status = task->status();
            return status != Task::StateReady && status != Task::StateProcessing;
        });
    }

    TileServer* tileServer;
    fakes::RecordingFileChooser chooser;
};

}  // namespace guitest

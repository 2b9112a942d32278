#pragma once
// Helpers of the tile-store tests: a plain SQLite connection to look into a
// store file, and real tile images encoded by GDAL in memory.

#include <gtest/gtest.h>

#include <cpl_vsi.h>
#include <gdal_priv.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/sqlite/sqlite_handle.h"

namespace sqlite_testing {

// A second connection on a store file, as another program would open it.
class Inspector {
public:
    explicit Inspector(const std::string& path, int flags = SQLITE_OPEN_READWRITE)
    {
        EXPECT_EQ(database_.open(path, flags), SQLITE_OK) << path;
    }

    SqliteDatabase& database() { return database_; }

    int execute(const std::string& sql) { return database_.execute(sql); }

    // Every row of the query, each as its columns' texts ("NULL" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string& sql)
    {
        SqliteStatement statement;
        EXPECT_EQ(statement.prepare(database_.get(), sql.c_str()), SQLITE_OK) << sql << ": " << database_.errorMessage();
        std::vector<std::vector<std::string>> result;
        while (statement.isPrepared() && statement.step() == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int column = 0; column < sqlite3_column_count(statement.get()); ++column)
                row.push_back(statement.columnText(column).value_or("NULL"));
            result.push_back(std::move(row));
        }
        return result;
    }

    // The first column of the first row, or "" when there is no row.
    std::string text(const std::string& sql)
    {
        const auto result = rows(sql);
        return result.empty() ? std::string() : result.front().front();
    }

    long long number(const std::string& sql) { return std::stoll(text(sql)); }

    // The sorted names of the schema objects of one type ("table", "index", "view").
    std::vector<std::string> names(const std::string& type)
    {
        std::vector<std::string> found;
        for (const auto& row : rows("SELECT name FROM sqlite_master WHERE type = '" + type + "' AND name NOT LIKE 'sqlite_%'"))
            found.push_back(row.front());
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    SqliteDatabase database_;
};

// A 256 x 256 RGB tile of one colour, encoded by GDAL's PNG or JPEG driver.
inline std::vector<uint8_t> encodedTile(int red, int green, int blue, const char* driverName = "PNG")
{
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDataset* pixels = memory->Create("", 256, 256, 3, GDT_Byte, nullptr);
    const int colour[3] = {red, green, blue};
    for (int band = 0; band < 3; ++band) pixels->GetRasterBand(band + 1)->Fill(colour[band]);
    const std::string name = std::string("/vsimem/tile_store_test.") + driverName;
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
    GDALDataset* encoded = driver->CreateCopy(name.c_str(), pixels, FALSE, nullptr, nullptr, nullptr);
    GDALClose(encoded);
    GDALClose(pixels);
    vsi_l_offset size = 0;
    GByte* bytes = VSIGetMemFileBuffer(name.c_str(), &size, FALSE);
    std::vector<uint8_t> tile(bytes, bytes + size);
    VSIUnlink(name.c_str());
    return tile;
}

// The colour GDAL reads at pixel (x, y) of the first three bands.
inline std::vector<int> pixelAt(GDALDataset& dataset, int x, int y)
{
    std::vector<int> colour;
    for (int band = 1; band <= 3; ++band) {
        uint8_t value = 0;
        EXPECT_EQ(dataset.GetRasterBand(band)->RasterIO(GF_Read, x, y, 1, 1, &value, 1, 1, GDT_Byte, 0, 0, nullptr),
                  CE_None);
        colour.push_back(value);
    }
    return colour;
}

}  // namespace sqlite_testing

#pragma once
// Inputs the scenarios make for themselves: a raster of the tests' slow GDAL
// driver with the gate that holds its open and reads, a GeoJSON of one
// point; and a new task with one of them listed on its Input page.

#include <QString>

class PageDriver;

namespace e2e {

// A raster of the slow driver, `width` by `height`, whose open and reads wait
// while the file `gate` exists (the driver must be loaded:
// guitest::loadSlowReadDriver).
void writeHeldRaster(const QString& path, const QString& gate, int width = 64, int height = 64);
// While the gate exists, every open and read of its raster waits.
void closeGate(const QString& gate);
void openGate(const QString& gate);
// A read has waited at the gate.
bool gateReached(const QString& gate);

// A GeoJSON of one point whose "name" is "spring"; false when not written.
bool writePoints(const QString& path);

// CREATE TILES, then the file dropped on the Input page; true once it is
// listed and the loading ended.
bool listedOnNewTask(PageDriver& pages, const QString& path);

}  // namespace e2e

#pragma once
// A task whose inputs are small GDAL-made GeoTIFFs added through its input
// list, as the pages of its output settings see them.

#include <QAbstractItemModelTester>
#include <QTest>

#include "preview/server/tile_server.h"
#include "sources/inputs/source/source_fixture.h"
#include "sources/inputs/list/source_service.h"
#include "guitestkit/message_capture.h"

namespace guitest {

class OutputTest : public SourceTest {
protected:
    OutputTest() { services.add(new TileServer); }
    // Inputs added without the georeferencer say so; that is expected.
    void TearDown() override { takeWarnings(QStringLiteral("GeoreferencerService not registered")); }

    // A new row 0 of the input list over (west, south, east, north), with
    // its own zoom range when min and max are given.
    Source* addInput(const std::string& name, std::vector<double> box = {14.0, 49.0, 14.5, 49.5}, int min = -1,
                     int max = -1)
    {
        const std::string path = raster(file(name), 3, GDT_Byte, box);
        SourceService* list = task->sources();
        if (!list->insertInputSource(QString::fromStdString(path), true)) return nullptr;
        Source* source = list->getSource(0);
        // Its preview is made off this thread: the input is whole once it came.
        if (!QTest::qWaitFor([source] { return !source->previewLoading(); }, 60000)) return nullptr;
        if (min >= 0) {
            source->setMaxZoom(std::max(max, source->maxZoom()), true);
            source->setMinZoom(min);
            source->setMaxZoom(max, true);
        }
        return source;
    }
};

}  // namespace guitest

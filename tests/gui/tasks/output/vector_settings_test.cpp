// The vector tile options of a task and its metadata table.

#include <QSignalSpy>

#include "guitestkit/job_preparation_wait.h"
#include "tasks/layers/vector_layers_fixture.h"
#include "tasks/output/metadata_service.h"

namespace guitest {
namespace {

// The tests compare what the vector options and the metadata table show with what the job and
// tiler hold. Values are changed either through the services or directly in the job, and in the
// second case a preparation has to carry them back to the services and their views.
class VectorSettings : public VectorLayersTest {};

TEST_F(VectorSettings, CompressionFollowsTheJobAfterAPreparation)
{
    ASSERT_NE(open(geoPackage("a.gpkg")), nullptr);
    TilerVectorService* vector = task->tilerVectorService();
    vector->setCompression(true);
    // Watches from after the first change, so setting the same value again must stay silent.
    QSignalSpy changes(vector, &TilerVectorService::compressionChanged);
    vector->setCompression(true);
    EXPECT_EQ(changes.count(), 0);

    // Written past the service, which has to pick the value up from the preparation.
    task->tiler()->job()->setVectorCompress(0);
    EXPECT_TRUE(guitest::reInitAndWait(task->tiler()));
    EXPECT_FALSE(vector->compression());
}

TEST_F(VectorSettings, MetadataRowsWriteTheTextsOnly)
{
    MetadataService* metadata = task->metadata();
    QAbstractItemModelTester tester(metadata, QAbstractItemModelTester::FailureReportingMode::Warning);
    const QStringList texts{"Name", "Description", "Attribution", "MinZoom", "MaxZoom"};
    ASSERT_EQ(metadata->rowCount(), texts.size());
    for (int row = 0; row < texts.size(); ++row) {
        const QModelIndex index = metadata->index(row, 0);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), texts.at(row));
        // Name, Description and Attribution can be edited; the two zoom rows are for reading.
        EXPECT_EQ(index.data(MetadataService::EditableRole).toBool(), row < 3) << row;
    }

    QSignalSpy changed(metadata, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(metadata->setData(metadata->index(0, 0), "Roads of Europe", MetadataService::ValueRole));
    EXPECT_EQ(task->tiler()->name(), "Roads of Europe");
    const int maxZoom = task->tiler()->maxGlobalZoom();
    // A write to a zoom row is accepted and announced like any other, yet leaves the zoom as it
    // was; hence two signals for one real change.
    EXPECT_TRUE(metadata->setData(metadata->index(4, 0), 17, MetadataService::ValueRole));
    EXPECT_EQ(task->tiler()->maxGlobalZoom(), maxZoom);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(metadata->setData(metadata->index(0, 0), "x", Qt::DisplayRole));
}

// The page resets the table and asks for a preparation at once: the name and
// zooms the preparation brings reach the views of the rows when they land.
TEST_F(VectorSettings, MetadataRowsTellTheirViewsWhenAPreparationLands)
{
    ASSERT_NE(open(geoPackage("a.gpkg")), nullptr);
    MetadataService* metadata = task->metadata();
    TilingJob* job = task->tiler()->job();
    job->setName("Roads of Bohemia");
    ZoomRange range;
    range.min = ZoomValue{ZoomValue::Absolute, 2};
    range.max = ZoomValue{ZoomValue::Absolute, 5};
    job->setZoomRange(range);
    // Reset before the listener is connected, so what it records comes from the preparation.
    metadata->resetModel();
    QStringList told;
    // Notes only the first row of each signal, so every changed row needs a signal of its own to
    // be listed.
    QObject::connect(metadata, &QAbstractItemModel::dataChanged, metadata, [&](const QModelIndex& first) {
        told << first.data(Qt::DisplayRole).toString() + QLatin1Char('=') + first.data(MetadataService::ValueRole).toString();
    });
    ASSERT_TRUE(reInitAndWait(task->tiler()));
    // The order of the signals does not matter, but an extra or repeated one would fail the
    // comparison.
    told.sort();
    EXPECT_EQ(told, (QStringList{"MaxZoom=5", "MinZoom=2", "Name=Roads of Bohemia"}));
}

}  // namespace
}  // namespace guitest

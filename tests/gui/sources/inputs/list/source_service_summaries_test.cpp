/*
 * Checks the texts and verdicts the input list gives: file sizes, free file names, dialog filters,
 * selection summaries and the messages about refused edits or missing georeferencing. The size and
 * file name helpers are static, so their tests need no fixture; the others use the fixture's list,
 * or the task's own list where a real file is inserted. A message recorder has to exist before the
 * call whose messages it collects. Text from the user must come out as typed, neither filled in as
 * a format nor read as markup.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "sources/inputs/list/input_list_fixture.h"
#include "testkit/fixtures.h"
#include "guitestkit/gui_environment.h"
#include "guitestkit/message_recorder.h"

namespace {

using guitest::InputListTest;

// Each unit is 1024 of the one before, shown with two decimals: 1023 stays in bytes, and 197140 /
// 1024 gives 192.52 KB. TB is the largest unit, so five times 1024 TB reads 5120.00 TB.
TEST(InputListFormatting, HumanFileSizes)
{
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0.00 bytes"},          {100, "100.00 bytes"},      {1023, "1023.00 bytes"},
        {1024, "1.00 KB"},          {1536, "1.50 KB"},          {197140, "192.52 KB"},
        {1024.0 * 1024, "1.00 MB"}, {5.0 * 1024 * 1024 * 1024 * 1024 * 1024, "5120.00 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(SourceService::formatHumanFilesize(c.bytes), c.text) << c.bytes;
}

// The candidates are name, name(1), name(2), ...; the user's name is never
// formatted.
TEST(InputListFormatting, UniqueFilePaths)
{
    const QString dir = guitest::testHome();
    // An empty file is enough to take a name.
    auto touch = [&](const QString& name) {
        QFile file(dir + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    auto unique = [&](const QString& name) {
        return QFileInfo(SourceService::uniqueFilePath(dir, name, QStringLiteral("mbtiles"))).fileName();
    };
    EXPECT_EQ(unique(QStringLiteral("name")), QStringLiteral("name.mbtiles"));
    touch(QStringLiteral("name.mbtiles"));
    touch(QStringLiteral("name(1).mbtiles"));
    // Both name and name(1) are taken, so the first free candidate is name(2).
    EXPECT_EQ(unique(QStringLiteral("name")), QStringLiteral("name(2).mbtiles"));

    // QString::arg would take both %1 and %20 for place markers, so a name used as its format
    // could come back changed.
    EXPECT_EQ(unique(QStringLiteral("map %1 %20")), QStringLiteral("map %1 %20.mbtiles"));
    touch(QStringLiteral("map %1 %20.mbtiles"));
    EXPECT_EQ(unique(QStringLiteral("map %1 %20")), QStringLiteral("map %1 %20(1).mbtiles"));
    EXPECT_EQ(QFileInfo(SourceService::uniqueFilePath(dir, QStringLiteral("name"), QStringLiteral("mbtiles"), 1)).fileName(),
              QStringLiteral("name(2).mbtiles"));
}

TEST_F(InputListTest, RasterFileFilter)
{
    // Qt's file dialogs separate filters with two semicolons. The 24 entries are the combined one
    // in front, All files at the end and 22 between them.
    const QStringList entries = list->makeFileFilter(SourceService::FilterRaster).split(QStringLiteral(";;"));
    ASSERT_EQ(entries.size(), 24);
    EXPECT_TRUE(entries.first().startsWith(QStringLiteral("All supported files (*.tif *.tiff *.jp2 *.j2k *.sid ")));
    // A bare * among the combined patterns would make that entry match every file.
    EXPECT_FALSE(entries.first().contains(QStringLiteral(" * ")));
    EXPECT_TRUE(entries.first().contains(QStringLiteral("*.grib *.img")));
    EXPECT_EQ(entries.at(1), QStringLiteral("TIFF / BigTIFF / GeoTIFF (*.tif *.tiff)"));
    EXPECT_EQ(entries.last(), QStringLiteral("All files (*)"));

    // Every kind together holds each pattern once; task files are apart.
    const QString all = list->makeFileFilter(SourceService::FilterAll).split(QStringLiteral(";;")).first();
    EXPECT_EQ(all.count(QStringLiteral("*.vrt")), 1);
    EXPECT_EQ(all.count(QStringLiteral("*.gpkg")), 1);
    EXPECT_FALSE(all.contains(QStringLiteral("*.vlp")));
    EXPECT_EQ(list->makeFileFilter(SourceService::FilterTasks),
              QStringLiteral("All supported files (*.vlp);;Velmora Engine task (*.vlp);;All files (*)"));
}

// With no inputs the texts fall back to fixed placeholders, and both checks pass because there is
// nothing to refuse.
TEST_F(InputListTest, SummariesOfAnEmptySelection)
{
    EXPECT_EQ(list->coordinatesToDisplay(), QStringLiteral("Select a file"));
    EXPECT_EQ(list->embeddedBandsToDisplay(), QStringLiteral("Select a file"));
    EXPECT_EQ(list->humanFilesize(), QStringLiteral("N/A"));
    EXPECT_EQ(list->selectedPixelSize(), QStringLiteral("0.0 KPx"));
    EXPECT_EQ(list->liveSelectedBounds(), QString());
    EXPECT_TRUE(list->checkMissingGeoinformation());
    EXPECT_TRUE(list->verifyDataScales());
}

// Inputs changed before a refusal stay changed, so the page hears of the
// change whatever the result.
TEST_F(InputListTest, CoordinateSystemEditsAlwaysNotify)
{
    guitest::MessageRecorder messages(errors);
    QSignalSpy changed(list, &SourceService::coordinatesToDisplayChanged);
    // With no inputs both edits succeed, and each still notifies once.
    EXPECT_TRUE(list->setWktOnSelected(QStringLiteral("EPSG:4326")));
    EXPECT_TRUE(list->setWktOnAll(QStringLiteral("EPSG:4326")));
    EXPECT_EQ(changed.size(), 2);

    // New rows are selected, so both calls below meet two inputs; each call shows one message, not
    // one per input.
    list->addRows(2);
    changed.clear();
    EXPECT_FALSE(list->setWktOnSelected(QStringLiteral("not a coordinate system")));
    EXPECT_FALSE(list->setWktOnAll(QStringLiteral("not a coordinate system")));
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(messages.shown.size(), 2);
    guitest::takeWarnings(QString());
}

// File names are the user's text: the message shows them, it does not read
// them as markup.
TEST_F(InputListTest, MissingGeoinformationNamesTheFilesEscaped)
{
    fixtures::TempFolder folder;
    SourceService* inputs = task->sources();
    // The empty last argument leaves the raster without georeferencing, so the check below fails
    // and names it.
    const std::string path = fixtures::writeRaster(folder.file("<b>scan&1.tif"), 8, 8, 3, GDT_Byte, 128, {});
    ASSERT_TRUE(inputs->insertInputSource(QString::fromStdString(path), true));
    guitest::MessageRecorder messages(errors);
    EXPECT_FALSE(inputs->checkMissingGeoinformation());
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.first().text.contains(QStringLiteral("&lt;b&gt;scan&amp;1.tif")))
        << messages.shown.first().text.toStdString();
    EXPECT_FALSE(messages.shown.first().text.contains(QStringLiteral("<b>")));

    // Added again: the warning names it escaped too.
    messages.shown.clear();
    EXPECT_FALSE(inputs->insertInputSource(QString::fromStdString(path), false));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown.first().text,
              QStringLiteral("File '%1' is already added into the sources.").arg(QString::fromStdString(path).toHtmlEscaped()));
    guitest::takeWarnings(QString());
}

}  // namespace

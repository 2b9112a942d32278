// The output coordinate page's buffer: the tab it opens on, the couplings of
// profile and preset, the Custom tab's texts, commit and cancel.

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "app/framework/waiting_work.h"
#include "fakes/recording_file_chooser.h"
#include "guitestkit/held_server.h"
#include "job/schemes/tiling_preset.h"
#include "job/tiling_job.h"
#include "output_fixture.h"
#include "testkit/backstop.h"
#include "testkit/fixtures.h"
#include "tasks/output/output_coordinates_service.h"
#include "tasks/tiler_service.h"

namespace guitest {
namespace {

using Service = OutputCoordinatesService;

// The tests drive the page that edits a job's output grid. A setup writes options to the job
// through tiler(), preparePage() loads them into the page, the page's setters then change the page
// alone, and confirmSettings() or cancelSettings() ends the edit. What must or must not have
// reached the job is read back through tiler() or explicitGrid(). The helpers look their object up
// through the current task on each call, so a test may replace task midway, but pointers and spies
// taken earlier belong to the old one.
class OutputCoordinates : public OutputTest {
protected:
    Service* page() { return task->outputCoordinates(); }
    TilerService* tiler() { return task->tiler(); }
    TilingJob& job() { return *tiler()->job(); }

    // The job's grid options, each explicit value or "-" when unset.
    QString explicitGrid()
    {
        // Read from the job and not from the page, so edits still waiting in the page do not show
        // here. The profile appears twice: as the tiler reports it, and as the explicit option,
        // which is "-" when unset even though the tiler still reports a value.
        const OutputCoordinatesSnapshot now = OutputCoordinatesSnapshot::read(job());
        QStringList parts{QString::number(tiler()->profile()), QString::number(tiler()->tilingPreset()),
                          now.profile ? QString::number(*now.profile) : "-"};
        parts << (now.tileSize ? QStringLiteral("%1x%2").arg(now.tileSize->width).arg(now.tileSize->height) : "-");
        // Seventeen significant digits tell any two different doubles apart, so comparing the
        // joined texts also catches a coordinate that came back slightly rounded.
        parts << (now.box ? QStringLiteral("%1 %2 %3 %4")
                                .arg(now.box->minX, 0, 'g', 17)
                                .arg(now.box->minY, 0, 'g', 17)
                                .arg(now.box->maxX, 0, 'g', 17)
                                .arg(now.box->maxY, 0, 'g', 17)
                          : "-");
        parts << (now.resolution ? QStringLiteral("%1@%2/%3")
                                       .arg(now.resolution->resolution, 0, 'g', 17)
                                       .arg(now.resolution->zoom)
                                       .arg(now.resolution->kind)
                                 : "-");
        parts << (now.centered ? QString::number(*now.centered) : "-");
        parts << (now.srs ? QString::fromStdString(now.srs->code) : "-");
        return parts.join(" | ");
    }

    // A custom grid with every option of the Custom tab given.
    void customGrid(double resolution = 2.68e-6)
    {
        tiler()->setProfile(TilerService::ProfileCustom);
        tiler()->setTilingPreset(TilerService::CustomPreset);
        // A failed ASSERT returns from this helper only; the calling test goes on with a half-made
        // grid.
        ASSERT_TRUE(tiler()->setTilingWktEpsg("EPSG:32633"));
        ASSERT_TRUE(tiler()->setTilingBox("400000 5400000 500000 5500000"));
        // The resolution travels as text, so it is written with 17 digits: 2.68e-6 then parses
        // back to the very same double, which the commit test compares exactly.
        ASSERT_TRUE(tiler()->setTilingResolution(Service::ResolutionExact, 3, QString::number(resolution, 'g', 17)));
        tiler()->setTilingCentered(true);
        ASSERT_TRUE(tiler()->setTileSize(QSize(512, 512)));
    }
};

TEST_F(OutputCoordinates, OpensOnTheTabOfTheJobsGrid)
{
    // uncheck is the number of uncheckAllButtons signals expected while the page opens: one for
    // the Custom and Raster tabs, none for the Global and National ones.
    struct Case {
        int profile;
        int preset;
        int tab;
        int uncheck;
    };
    const Case cases[] = {
        {TilerService::ProfileMercator, TilerService::InvalidPreset, Service::GlobalTab, 0},
        {TilerService::ProfileCustom, TilerService::PresetGeodetic, Service::GlobalTab, 0},
        {TilerService::ProfileCustom, TilerService::PresetBaidu, Service::NationalTab, 0},
        {TilerService::ProfileCustom, TilerService::CustomPreset, Service::CustomTab, 1},
        {TilerService::ProfileRaster, TilerService::InvalidPreset, Service::RasterTab, 1},
    };
    for (const Case& c : cases) {
        tiler()->setProfile(c.profile);
        tiler()->setTilingPreset(c.preset);
        // Gives the raster tab a tile size of its own to show; the 384 is looked for in
        // tileWidth() below.
        if (c.profile == TilerService::ProfileRaster) {
            ASSERT_TRUE(tiler()->setTileSize(QSize(384, 384)));
        }
        // Made after the setup, so the count covers tabToOpen() and preparePage() alone.
        QSignalSpy uncheck(page(), &Service::uncheckAllButtons);
        // Asked before the page is prepared, so the answer has to come from the job's grid and
        // agree with what preparePage() then returns.
        EXPECT_EQ(page()->tabToOpen(), c.tab);
        EXPECT_EQ(page()->preparePage(), c.tab);
        EXPECT_EQ(uncheck.count(), c.uncheck);
        EXPECT_EQ(page()->selectedProfile(), c.profile);
        if (c.profile == TilerService::ProfileCustom) {
            EXPECT_EQ(page()->selectedTilingPreset(), c.preset);
        }
        if (c.tab == Service::RasterTab) {
            EXPECT_EQ(page()->tileWidth(), 384);
        }
        // All cases share one task: the edit must end here so that the next one opens on the job's
        // new grid.
        page()->cancelSettings();
    }
}

// Choosing Mercator drops the preset to InvalidPreset, and choosing a preset moves the profile to
// Custom, so the page never pairs a preset with Mercator here.
TEST_F(OutputCoordinates, ProfileAndPresetPullEachOther)
{
    page()->setSelectedProfile(TilerService::ProfileCustom);
    page()->setSelectedTilingPreset(TilerService::PresetLambert);
    // Created after the first two setters, so the single signal counted belongs to the change of
    // profile.
    QSignalSpy preset(page(), &Service::selectedTilingPresetChanged);
    page()->setSelectedProfile(TilerService::ProfileMercator);
    EXPECT_EQ(page()->selectedTilingPreset(), TilerService::InvalidPreset);
    EXPECT_EQ(preset.count(), 1);
    // Leaves the page on Custom while the job still reports Mercator, which is what lets the last
    // check tell the two apart.
    page()->setSelectedTilingPreset(TilerService::PresetYandex);
    EXPECT_EQ(page()->selectedProfile(), TilerService::ProfileCustom);
    // Nothing of it reached the job.
    EXPECT_EQ(tiler()->profile(), TilerService::ProfileMercator);
}

// The texts carry at most six decimals, so 2445.98490512564 loses its tail. Short numbers get no
// trailing zeros, and 0.5 comes with a leading space that is part of the expected text.
TEST_F(OutputCoordinates, ResolutionTexts)
{
    EXPECT_EQ(Service::resolutionText(2445.98490512564), "2445.984905");
    EXPECT_EQ(Service::resolutionText(156543.03392804097), "156543.033928");
    EXPECT_EQ(Service::resolutionText(0.5), " 0.5");
}

// Cancel puts back exactly what the page found, whatever tab it opened on
// and whichever tab it went to: each option explicit or unset as it was.
TEST_F(OutputCoordinates, CancelRestoresWhatThePageFound)
{
    using Setup = std::function<void()>;
    // Each setup is run with each of the three switches, fifteen rounds in all; the name only
    // labels a failure.
    const std::pair<const char*, Setup> openings[] = {
        {"global with a tile size", [this] { ASSERT_TRUE(tiler()->setTileSize(QSize(512, 512))); }},
        {"global, nothing explicit", [] {}},
        {"national",
         [this] {
             tiler()->setProfile(TilerService::ProfileCustom);
             tiler()->setTilingPreset(TilerService::PresetBaidu);
         }},
        {"pixels",
         [this] {
             tiler()->setProfile(TilerService::ProfileRaster);
             ASSERT_TRUE(tiler()->setTileSize(QSize(128, 128)));
         }},
        {"custom", [this] { customGrid(); }},
    };
    const int switches[] = {Service::RasterTab, Service::CustomTab, Service::GlobalTab};
    for (const auto& [name, setup] : openings) {
        for (int tab : switches) {
            // A fresh task per round, since options made explicit by an earlier setup would
            // otherwise still be set and spoil the "nothing explicit" case.
            task = std::make_unique<Task>();
            setup();
            const QString before = explicitGrid();
            const int opened = page()->preparePage();
            // The Global tab is entered by choosing its profile, the others by preparing the tab.
            if (tab == Service::GlobalTab) page()->setSelectedProfile(TilerService::ProfileMercator);
            else page()->prepareTab(tab);
            // Going back to the first tab before cancelling means that the traces of both switches
            // have to be undone.
            page()->prepareTab(opened);
            page()->cancelSettings();
            EXPECT_EQ(explicitGrid(), before) << name << " via tab " << tab;
            // No tab is being edited any more; after a refused commit the tab's number stays
            // instead.
            EXPECT_EQ(page()->editedTab(), -1);
        }
    }
}

TEST_F(OutputCoordinates, AnUneditedResolutionCommitsItsOwnNumber)
{
    // Both numbers are too small for six decimals: read back from such a text they would become
    // 0.000003 and 0. The commit therefore has to keep the number itself while the text is
    // untouched.
    for (double resolution : {2.68e-6, 4e-7}) {
        task = std::make_unique<Task>();
        customGrid(resolution);
        ASSERT_EQ(page()->preparePage(), Service::CustomTab);
        EXPECT_TRUE(page()->confirmSettings(Service::CustomTab)) << messages->takeTexts().join('\n').toStdString();
        EXPECT_EQ(tiler()->tilingResolution().resolution, resolution);
    }
    // An edited text is read as typed.
    ASSERT_EQ(page()->preparePage(), Service::CustomTab);
    // The page was prepared again because the last commit ended the edit. 0.25 is exact in binary,
    // so the plain comparison holds.
    page()->setResolutionValue("0.25");
    EXPECT_TRUE(page()->confirmSettings(Service::CustomTab));
    EXPECT_EQ(tiler()->tilingResolution().resolution, 0.25);
}

TEST_F(OutputCoordinates, ARefusedBoxStopsTheCommit)
{
    customGrid();
    ASSERT_EQ(page()->preparePage(), Service::CustomTab);
    const QString before = explicitGrid();
    // Three numbers where a box needs four. The resolution and centering set next are changed too,
    // and must stay out of the job along with the box: a commit lands whole or not at all.
    page()->setTilingBox("1 2 3");
    page()->setResolutionValue("7");
    page()->setCentered(false);
    EXPECT_FALSE(page()->confirmSettings(Service::CustomTab));
    EXPECT_EQ(explicitGrid(), before);
    // The edit stays open with the refused text in place, so it can be corrected and committed
    // again.
    EXPECT_EQ(page()->editedTab(), Service::CustomTab);
    EXPECT_EQ(page()->tilingBox(), "1 2 3");
}

TEST_F(OutputCoordinates, CoordinateSystemTexts)
{
    page()->setTilingWkt("EPSG:32633");
    EXPECT_EQ(page()->tilingEpsg(), "EPSG:32633");
    // The wkt... details are filled by this call, so it is repeated after a new system is set and
    // before they are read; tilingEpsg() is read without it.
    page()->prepareWktDetails();
    EXPECT_EQ(page()->wktCode(), "EPSG:32633");
    EXPECT_EQ(page()->wktName(), "WGS 84 / UTM zone 33N");
    EXPECT_EQ(page()->wktDatum(), "WGS 84 / WGS_1984");

    // A system without an EPSG code: its seven datum shift parameters must come through unchanged,
    // and the code reads as custom.
    page()->setTilingWkt("+proj=longlat +ellps=bessel +towgs84=598.1,73.7,418.2,0.202,0.045,-2.455,6.7 +no_defs");
    page()->prepareWktDetails();
    EXPECT_EQ(page()->wktToWgs84(), "598.1,73.7,418.2,0.202,0.045,-2.455,6.7");
    EXPECT_EQ(page()->tilingEpsg(), "Unknown - Custom");

    // Little more than names, with no projection parameters; the page must hold the full web
    // Mercator text instead.
    page()->setTilingWkt(R"(PROJCS["WGS_1984_Web_Mercator_Auxiliary_Sphere",GEOGCS["GCS_WGS_1984"]])");
    EXPECT_EQ(page()->tilingWkt().toStdString(), webMercatorWkt());

    QSignalSpy wktChanged(page(), &Service::tilingWktChanged);
    page()->setTilingWkt("N/A");
    EXPECT_TRUE(page()->tilingWkt().isEmpty());
    EXPECT_EQ(page()->tilingEpsg(), "N/A");
    EXPECT_EQ(wktChanged.count(), 1);
    page()->prepareWktDetails();
    EXPECT_EQ(page()->wktCode(), "No coordinates information");
    EXPECT_EQ(page()->wktName(), "N/A");

    // Text that names no system empties the WKT just as "N/A" does, but the two are told apart by
    // the label.
    page()->setTilingWkt("no such system");
    EXPECT_TRUE(page()->tilingWkt().isEmpty());
    EXPECT_EQ(page()->tilingEpsg(), "No coordinates");
}

TEST_F(OutputCoordinates, ReadsACoordinateSystemFile)
{
    fakes::RecordingFileChooser chooser;
    const QString prj = folder.filePath("utm.prj");
    QFile file(prj);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(fixtures::wktOfEpsg(32633)));
    file.close();
    // The tag in the name shows whether messages escape file names before showing them as rich
    // text.
    const QString bad = folder.filePath("<i>bad.prj");
    QFile badFile(bad);
    ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
    badFile.write("nothing of use");
    badFile.close();
    // A FIFO would hold its reader for good.
    const QString fifo = folder.filePath("<i>pipe.prj");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // One answer for each opening of the dialog, in this order.
    chooser.answers = {{prj}, {bad}, {fifo}};

    page()->openDialogSupportiveFiles();
    // The file is read in the background, so the result is polled for while events run.
    QTRY_COMPARE_WITH_TIMEOUT(page()->tilingEpsg(), QStringLiteral("EPSG:32633"), fixtures::kBackstopMs);
    ASSERT_EQ(chooser.requests.size(), 1);
    EXPECT_EQ(chooser.requests[0].caption, "Select coordinate system file");
    EXPECT_EQ(chooser.requests[0].nameFilter,
              "Supported coordinate system files (*.prj *.srs *.txt);;All files (*.*)");

    page()->openDialogSupportiveFiles();
    QTRY_COMPARE_WITH_TIMEOUT(messages->shown.size(), 1, fixtures::kBackstopMs);
    EXPECT_TRUE(messages->shown[0].text.contains("&lt;i&gt;bad.prj"));
    // A refused file leaves the system read before it in place.
    EXPECT_EQ(page()->tilingEpsg(), "EPSG:32633");

    page()->openDialogSupportiveFiles();
    QTRY_COMPARE_WITH_TIMEOUT(messages->shown.size(), 2, fixtures::kBackstopMs);
    EXPECT_EQ(messages->shown[1].text, (fifo + ": Not a regular file.").toHtmlEscaped());
    EXPECT_EQ(page()->tilingEpsg(), "EPSG:32633");
}

// A file on a share that stops answering: the window goes on while its read
// waits, and the refusal comes when the read ends.
TEST_F(OutputCoordinates, ACoordinateSystemFileIsReadOffTheWindowsThread)
{
    fakes::RecordingFileChooser chooser;
    guitest::HeldServer server;
    const QString held = QString::fromStdString(server.vsiPath("utm.prj"));
    chooser.answers = {{held}};
    const QString before = page()->tilingEpsg();
    page()->openDialogSupportiveFiles();
    // This thread is also the one that releases the server further down. Reaching the wait with
    // the request held shows that the read runs elsewhere.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.holding(); }, 60000)) << "the read held the window's thread";
    EXPECT_TRUE(messages->shown.isEmpty());
    server.release();
    QTRY_COMPARE_WITH_TIMEOUT(messages->shown.size(), 1, 120000);
    EXPECT_EQ(messages->shown[0].text, QStringLiteral("Can't load georeference from file '%1'").arg(held.toHtmlEscaped()));
    EXPECT_EQ(page()->tilingEpsg(), before);
}

// A file on a share that answers late: its system lands unless the user
// chose another one meanwhile, which then stays.
TEST_F(OutputCoordinates, ACoordinateSystemChosenWhileAFileIsReadWinsOverIt)
{
    const struct {
        const char* name;
        QString chosenMeanwhile;
        QString shown;
    } cases[] = {
        {"nothing chosen meanwhile", QString(), QStringLiteral("EPSG:32633")},
        {"a system from the list", QStringLiteral("EPSG:3035"), QStringLiteral("EPSG:3035")},
        {"the system it already had", QStringLiteral("EPSG:4326"), QStringLiteral("EPSG:4326")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page()->setTilingWkt(QStringLiteral("EPSG:4326"));
        fakes::RecordingFileChooser chooser;
        guitest::HeldServer server("utm.prj", fixtures::wktOfEpsg(32633));
        chooser.answers = {{QString::fromStdString(server.vsiPath("utm.prj"))}};
        page()->openDialogSupportiveFiles();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.holding(); }, fixtures::kBackstopMs));
        // A null string stands for no choice at all.
        if (!c.chosenMeanwhile.isNull()) page()->setTilingWkt(c.chosenMeanwhile);
        server.release();
        // In the last two cases the expected code is already showing, so polling for it would pass
        // too early. The read must end and its posted result be delivered before the check means
        // anything.
        ASSERT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(page()->tilingEpsg(), c.shown);
        EXPECT_TRUE(messages->shown.isEmpty());
    }
}

TEST_F(OutputCoordinates, ListsTheNationalGrids)
{
    QAbstractItemModelTester tester(page(), QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(page()->rowCount(), 8);
    const std::vector<TilingPreset>& table = job().presetTable();
    for (int row = 0; row < 8; ++row) {
        const QModelIndex index = page()->index(row, 0);
        // Rows start at the third entry of the preset table: row 0 is preset 2 and row 7 is preset
        // 9.
        EXPECT_EQ(index.data(Service::PresetRole).toInt(), row + 2);
        EXPECT_EQ(index.data(Service::IconPathRole).toString(),
                  QStringLiteral("qrc:/Assets/Application/OutputCoordinates/%1.svg")
                      .arg(QString::fromStdString(table[row + 2].identifier)));
        EXPECT_EQ(index.data(Service::AreaRole).toString().toStdString(), table[row + 2].region);
    }
}

}  // namespace
}  // namespace guitest

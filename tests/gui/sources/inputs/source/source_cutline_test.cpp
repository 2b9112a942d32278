// A cutline file chosen in the dialog is read off the window's thread: an
// OGR VRT over a FIFO, which no check of the names can see, keeps the read
// waiting, and the window answers meanwhile. Only the newest choice of a
// Source still there is applied.

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include <QCoreApplication>
#include <QJsonArray>
#include <QPointer>
#include <QTest>

#include "app/framework/waiting_work.h"
#include "job/inputs/input.h"
#include "source_fixture.h"
#include "testkit/fifo_releaser.h"

namespace guitest {
namespace {

constexpr auto kBound = std::chrono::seconds(30);  // only ever a failure path

class SourceCutline : public SourceTest {
protected:
    void SetUp() override
    {
        source = open(raster(file("map.tif"), 3, GDT_Byte));
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::ofstream(waiting) << "<OGRVRTDataSource><OGRVRTLayer name=\"cut\"><SrcDataSource>" << fifo
                               << "</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>\n";
        std::ofstream(square) << "10.5,45\n11.5,45\n11.5,46\n10.5,46\n";
    }

    // Chooses the cutline that waits; false when the call itself waited.
    bool chooseWaitingCutline()
    {
        fixtures::FifoReleaser releaser({fifo}, kBound);
        source->loadCutlineFile(QString::fromStdString(waiting));
        return !releaser.stop();
    }

    // Frees the waiting read until no such work runs any more.
    bool freeWaitingRead()
    {
        return QTest::qWaitFor(
            [this] {
                fixtures::freeFifoReader(fifo);
                return waitingWorkEnded(0);
            },
            120000);
    }

    Source* source = nullptr;
    const std::string fifo = file("pipe.geojson");
    const std::string waiting = file("cut.vrt");
    const std::string square = file("square.csv");
};

TEST_F(SourceCutline, TheWindowAnswersWhileTheReadWaits)
{
    ASSERT_TRUE(chooseWaitingCutline()) << "the window's thread waited in the read";
    EXPECT_TRUE(source->cutlineLoading());
    EXPECT_FALSE(source->hasCutline());
    EXPECT_TRUE(messages->shown.isEmpty());

    // The read ends on an empty file; its refusal, naming the file, comes
    // back to this thread.
    ASSERT_TRUE(freeWaitingRead());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !source->cutlineLoading(); }, 120000));
    ASSERT_EQ(messages->shown.size(), 1);
    EXPECT_TRUE(messages->shown[0].text.contains(QString::fromStdString(waiting).toHtmlEscaped()))
        << messages->shown[0].text.toStdString();
    EXPECT_FALSE(source->hasCutline());
    EXPECT_FALSE(source->applyCutline());
}

// A read that ends after the choice was cancelled, replaced (by a newer file,
// or by the cutline drawn or cleared in the georeferencer) or its Source
// removed changes nothing and says nothing.
TEST_F(SourceCutline, ALateReadIsDropped)
{
    // A square inside the 64-pixel raster, in its pixels, as the
    // georeferencer saves it.
    const QJsonArray drawn{QJsonArray{8, 8}, QJsonArray{56, 8}, QJsonArray{56, 56}, QJsonArray{8, 56}};
    const struct {
        const char* what;
        std::function<void()> meanwhile;
        bool cutline;  // the newer choice's
        QJsonArray points;  // the newer choice's as the page gets them; empty: not asked
    } cases[] = {
        {"cancelled", [this] { source->cancelCutlineLoading(); }, false, {}},
        {"restored transparency", [this] { source->setEmbeddedTransparency(); }, false, {}},
        {"a newer file", [this] { ASSERT_TRUE(loadCutline(source, square)); }, true, {}},
        {"drawn in the georeferencer", [&] { source->setCutlinePoints(drawn); }, true, drawn},
        {"cleared in the georeferencer", [this] { source->setCutlinePoints({}); }, false, {}},
        {"source removed", [this] { delete source; source = nullptr; }, false, {}},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages->shown.clear();
        delete source;
        source = open(raster(file("case" + std::to_string(++made) + ".tif"), 3, GDT_Byte));
        ASSERT_NE(source, nullptr);
        source->setEmbeddedTransparency();
        ASSERT_TRUE(chooseWaitingCutline());
        c.meanwhile();
        if (source) {
            EXPECT_FALSE(source->cutlineLoading());
        }
        ASSERT_TRUE(freeWaitingRead());
        QCoreApplication::processEvents();
        EXPECT_TRUE(messages->shown.isEmpty()) << messages->shown.value(0).text.toStdString();
        if (!source) continue;
        EXPECT_FALSE(source->cutlineLoading());
        EXPECT_EQ(source->hasCutline(), c.cutline);
        EXPECT_EQ(source->transparency(), c.cutline ? "Cutline" : "No transparency");
        if (!c.points.isEmpty()) {
            EXPECT_EQ(source->cutlinePoints(), c.points);
        }
    }
}

}  // namespace
}  // namespace guitest

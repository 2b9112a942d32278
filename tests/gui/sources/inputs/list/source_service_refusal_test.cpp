// A file the loader could not open reaches the input list with what its open
// said: the list shows it and opens nothing itself (on the window's thread a
// file that never answers would hold the window).

#include <QTest>

#include "guitestkit/message_recorder.h"
#include "guitestkit/slow_read_gate.h"
#include "job/base/error_info.h"
#include "sources/inputs/list/input_list_fixture.h"
#include "testkit/fixtures.h"

namespace {

class InputRefusal : public guitest::InputListTest {
protected:
    static void SetUpTestSuite() { guitest::loadSlowReadDriver(); }

    void TearDown() override
    {
        guitest::InputListTest::TearDown();
        guitest::takeWarnings(QStringLiteral("not registered"));
    }

    fixtures::TempFolder folder;
};

TEST_F(InputRefusal, ARefusedFileShowsWhatItsOpenSaidAndIsNotOpened)
{
    guitest::MessageRecorder messages(errors);
    guitest::SlowReadGate gate(folder.file("gate"));
    const std::string held = folder.file("held.slowread");
    guitest::writeGatedRaster(held, 64, 64, gate);
    gate.close();
    const struct {
        const char* name;
        bool quiet;
        QStringList shown;
    } cases[] = {
        {"shown", false, {QStringLiteral("Cannot open raster &amp; vector files together")}},
        {"quiet", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorInfo why;
        initError(&why);
        setError(&why, 3, 2);
        list->refuseInputSource(QString::fromStdString(held), c.quiet, why);
        EXPECT_FALSE(gate.reached()) << "the list opened the file";
        EXPECT_TRUE(gate.closed());
        EXPECT_EQ(messages.takeTexts(), c.shown);
        EXPECT_EQ(list->rows(), 0);
    }
}

}  // namespace

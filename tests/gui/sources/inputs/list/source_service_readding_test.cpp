// An input removed from the list can be added again; one still listed is
// refused as already added.

#include <QTest>

#include "preview/server/tile_server.h"
#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/source_fixture.h"
#include "guitestkit/message_capture.h"
#include "testkit/backstop.h"

namespace guitest {
namespace {

class InputReadding : public SourceTest {
protected:
    InputReadding() { services.add(new TileServer); }
    // Inputs added without the georeferencer say so; that is expected.
    void TearDown() override { takeWarnings(QStringLiteral("GeoreferencerService not registered")); }

    // Adds the file as the Input page does; true once its row is whole.
    bool add(const QString& path)
    {
        SourceService* list = task->sources();
        if (!list->insertInputSource(path, false)) return false;
        Source* source = list->getSource(0);
        return QTest::qWaitFor([source] { return !source->previewLoading(); }, fixtures::kBackstopMs);
    }
};

TEST_F(InputReadding, ARemovedFileCanBeAddedAgainWhileAListedOneIsRefused)
{
    SourceService* list = task->sources();
    QStringList paths;
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
        paths << QString::fromStdString(raster(file(name), 3, GDT_Byte));
        ASSERT_TRUE(add(paths.last())) << name;
    }
    ASSERT_EQ(list->rows(), 3);
    // b leaves the list; a and c stay.
    list->setSelected(list->getSource(1));
    list->removeSelectedInputs();
    ASSERT_EQ(list->rows(), 2);
    messages->takeTexts();

    const struct {
        int path;
        bool added;
        int rows;
    } cases[] = {
        {0, false, 2},
        {1, true, 3},
        {2, false, 3},
        {1, false, 3},
    };
    for (const auto& c : cases) {
        const QString& path = paths.at(c.path);
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(add(path), c.added);
        EXPECT_EQ(list->rows(), c.rows);
        const QStringList shown = messages->takeTexts();
        if (c.added) {
            EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
        } else {
            EXPECT_EQ(shown, QStringList(QStringLiteral("File '%1' is already added into the sources.").arg(path)));
        }
    }
}

}  // namespace
}  // namespace guitest

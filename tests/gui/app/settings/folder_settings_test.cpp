/*
 * Exercises the folder settings and the basemap list of SettingsService against a temporary home
 * and its store. The tests tell apart three places a value can be: what the getter answers, what
 * is pending until save(), and what the store already holds. Folder dialogs are answered by a
 * recording chooser, so no window is needed.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "fakes/recording_file_chooser.h"
#include "guitestkit/settings_fixture.h"

namespace {

using guitest::SettingsTest;

class FolderSettingsTest : public SettingsTest {
protected:
    FolderSettingsTest()
    {
        // Makes data as well as data/maps. The tests rely on these existing, and on names such as
        // "missing" not existing.
        QDir(guitest::testHome()).mkpath(QStringLiteral("data/maps"));
        startSettings();
    }
};

TEST_F(FolderSettingsTest, RememberedFolderIsTheLastOneUsedAsGiven)
{
    settings->setRememberSelectedPaths(true, true);
    // A file path goes in and its folder comes out; world.tif itself is not created.
    settings->setLastAddPath(homeFolder("data") + QStringLiteral("/world.tif"));
    EXPECT_EQ(settings->addPath(), homeFolder("data"));
    // The remembered folder changes the answer of addPath() without being stored as the custom
    // folder.
    EXPECT_FALSE(store().contains(QStringLiteral("paths/addPath")));

    // A folder that does not exist is not used, and the answer falls back to Desktop.
    settings->setLastRenderPath(homeFolder("no-such-folder"));
    EXPECT_EQ(settings->renderPath(), homeFolder("Desktop"));
}

TEST_F(FolderSettingsTest, CustomFolderFollowsTheLastUsedWhenAskedTo)
{
    settings->setUseCustomAdd(true);
    settings->setSaveSelectedPaths(true);
    // Saves the two flags first, so that the store entry checked below can come only from
    // setLastAddPath(), which needs no further save().
    settings->save();
    settings->setLastAddPath(homeFolder("data/maps") + QStringLiteral("/a.tif"));
    EXPECT_EQ(store().value(QStringLiteral("paths/addPath")).toString(), homeFolder("data/maps"));
    EXPECT_EQ(settings->savedAddPath(), homeFolder("data/maps"));
}

TEST_F(FolderSettingsTest, SettingTheSameEntryOrNoFolderDoesNothing)
{
    settings->setAddPath(homeFolder("data"));
    // Created after the first set, so it counts just the four calls below: two other spellings of
    // the same folder, a missing folder and an empty path.
    QSignalSpy changed(settings.get(), &SettingsService::addPathChanged);
    settings->setAddPath(homeFolder("data") + QStringLiteral("/./"));
    settings->setAddPath(homeFolder("data/../data"));
    settings->setAddPath(homeFolder("missing"));
    settings->setAddPath(QString());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(FolderSettingsTest, FolderDialogsGoThroughTheChooser)
{
    fakes::RecordingFileChooser chooser;
    // One answer per request: first a folder, then an empty list, which stands for a cancelled
    // dialog.
    chooser.answers = {{homeFolder("data")}, {}};
    settings->setUseCustomRender(true);
    EXPECT_TRUE(settings->changeRenderPath());
    // True is returned for a cancelled dialog too, so the result does not tell whether a folder
    // was chosen; renderPath() below still gives the first answer.
    EXPECT_TRUE(settings->changeRenderPath());  // cancelled
    ASSERT_EQ(chooser.requests.size(), 2);
    EXPECT_EQ(chooser.requests.at(0).caption, QStringLiteral("Select a new default render output directory"));
    EXPECT_EQ(chooser.requests.at(0).startFolder, homeFolder("Desktop"));
    EXPECT_EQ(chooser.requests.at(0).mode, FileRequest::Mode::Folder);
    EXPECT_EQ(settings->renderPath(), homeFolder("data"));
    EXPECT_TRUE(settings->changedKeys().contains(QStringLiteral("paths/renderPath")));
}

TEST_F(FolderSettingsTest, WorkingFolderFollowsTheSystemFlag)
{
    fakes::RecordingFileChooser chooser;
    chooser.answers = {{homeFolder("data")}};
    // The folder is chosen before the system flag is switched off and takes effect once it is.
    settings->changeTempPath();
    settings->setUseSystemTemp(false);
    EXPECT_EQ(settings->tempPath(), homeFolder("data"));
    settings->setTempPath(homeFolder("missing"));
    EXPECT_EQ(settings->tempPath(), homeFolder("data"));
}

TEST_F(FolderSettingsTest, ShortenedFolders)
{
    settings->setUseCustomView(true);
    settings->setViewPath(homeFolder("data/maps"));
    EXPECT_EQ(settings->viewPathBase(), QStringLiteral(".../maps/"));
    // The root has no folder name to shorten to, which leaves two slashes.
    settings->setViewPath(QStringLiteral("/"));
    EXPECT_EQ(settings->viewPathBase(), QStringLiteral("//"));
}

TEST_F(FolderSettingsTest, BasemapLists)
{
    const QString first = QStringLiteral("https://tiles.example/a/{z}/{x}/{y}.png");
    const QString second = QStringLiteral("https://tiles.example/b.json");
    settings->addCustomBasemap(first);
    settings->addCustomBasemap(second);
    // Duplicates are kept, so the list becomes first, second, first, and it reaches the store
    // without save().
    settings->addCustomBasemap(first);
    settings->setSelectedBasemap(first);
    EXPECT_EQ(store().value(QStringLiteral("basemaps/links")).toStringList(),
              QStringList({first, second, first}));

    // Removes one occurrence, the earliest, leaving second, first. The selection is cleared
    // although an equal link is still listed.
    settings->removeBasemap(first);
    EXPECT_EQ(settings->basemapLinks(), QStringList({second, first}));
    EXPECT_FALSE(settings->hasSelectedBasemap());
    settings->removeBasemap(QStringLiteral("not listed"));
    settings->removeBasemap(second);
    settings->removeBasemap(first);
    // Removing the last link removes the key itself instead of storing an empty list.
    EXPECT_FALSE(store().contains(QStringLiteral("basemaps/links")));
}

TEST_F(FolderSettingsTest, SupportFolderIsWrittenAtOnce)
{
    settings->setLastSupportPath(homeFolder("data") + QStringLiteral("/report.zip"));
    EXPECT_EQ(settings->lastSupportPath(), homeFolder("data"));
    EXPECT_EQ(store().value(QStringLiteral("paths/lastSupportPath")).toString(), homeFolder("data"));
}

}  // namespace

/*
 * Checks what the settings service reports on a fresh profile and how it treats single keys in the
 * store, the environment and the QML object tree. Tests prepare folders, stored values or
 * variables first, then call startSettings and compare the getters with a separately opened store.
 * That second view shows whether a value was really written or lives only in memory.
 */
#include <gtest/gtest.h>

#include <string>

#include <QSignalSpy>
#include <QVariant>

#include "job/base/utilities.h"
#include "testkit/fixtures.h"
#include "guitestkit/settings_fixture.h"

namespace {

using guitest::SettingsTest;

TEST_F(SettingsTest, FreshProfileHoldsTheDefaults)
{
    const SettingsService& s = startSettings();
    const QString pictures = homeFolder("Pictures");
    const QString desktop = homeFolder("Desktop");
    const struct {
        const char* property;
        QVariant expected;
    } cases[] = {
        {"resampling", 1}, {"resamplingOverviews", 1}, {"tilingScheme", 0}, {"sparseOutput", 0},
        {"ecwRamUsage", 80}, {"jpegAllowLarge", false}, {"useSystemProxy", true},
        {"offerGeoreferences", true}, {"MBTilesCompatibility", false}, {"srsSaveEpsg", true},
        {"googleMapsAPIKey", QString()}, {"useWatermark", 0}, {"watermarkPath", QString()},
        {"watermarkText", QString()}, {"watermarkFontSize", 11},
        {"watermarkFontFamily", QStringLiteral("DejaVu Sans Mono")}, {"watermarkOpacity", 100},
        {"useSystemTemp", true}, {"useCustomAdd", false}, {"useCustomView", false},
        {"useCustomRender", false}, {"useCustomTasks", false}, {"saveSelectedPaths", false},
        {"rememberSelectedPaths", false}, {"lastSupportPath", desktop}, {"betaTester", false},
        {"isLicenseAccepted", false}, {"termsAccepted", false}, {"cloudTemplateContent", QString()},
        {"cloudTemplateFilename", QString()}, {"cloudToken", QString()}, {"checkForUpdates", true},
    };
    // Properties are read by name through the meta-object, so a renamed property fails here at run
    // time and not when compiling.
    for (const auto& c : cases)
        EXPECT_EQ(s.property(c.property), c.expected) << c.property;

    EXPECT_EQ(s.addPath(), pictures);
    EXPECT_EQ(s.viewPath(), pictures);
    EXPECT_EQ(s.renderPath(), desktop);
    EXPECT_EQ(s.tasksPath(), desktop);
    EXPECT_TRUE(s.basemapLinks().isEmpty());
    EXPECT_FALSE(s.hasSelectedBasemap());
    EXPECT_EQ(s.selectedBasemap(), QString());
    // The expected folder comes from the same helper the jobs' code offers, since it depends on
    // the machine and cannot be a literal.
    std::string workingFolder;
    chooseWorkingTempDirectory(&workingFolder);
    EXPECT_EQ(s.tempPath(), QString::fromStdString(workingFolder));
    // The default temporary folder is reported without being recorded, so the key stays absent
    // from the store.
    EXPECT_FALSE(store().contains(QStringLiteral("paths/tempPath")));
}

TEST_F(SettingsTest, DialogFoldersFallBackOnHomeWhenTheStandardFoldersAreMissing)
{
    // The folders have to be gone before the start; both getters then give the home folder instead
    // of a path that does not exist.
    QDir(homeFolder("Pictures")).removeRecursively();
    QDir(homeFolder("Desktop")).removeRecursively();
    const SettingsService& s = startSettings();
    EXPECT_EQ(s.addPath(), guitest::testHome());
    EXPECT_EQ(s.renderPath(), guitest::testHome());
}

TEST_F(SettingsTest, OnlyTheExactTextYesMarksAnAutomatedTest)
{
    // The comparison is exact: upper case, a trailing blank, an empty value and an unset variable
    // (nullptr) all count as no.
    const struct {
        const char* value;
        bool expected;
    } cases[] = {{"yes", true}, {"YES", false}, {"yes ", false}, {"", false}, {nullptr, false}};
    for (const auto& c : cases) {
        // Set before the start and held until the getter has returned; the scope ends with each
        // pass, so one case does not leak into the next.
        fixtures::ScopedEnv variable("RUNNING_AUTOTEST", c.value);
        EXPECT_EQ(startSettings().runningAutotest(), c.expected) << (c.value ? c.value : "unset");
    }
}

TEST_F(SettingsTest, AnalyticsClientIdIsWrittenOnceFromTheMachineId)
{
    SettingsService& s = startSettings();
    const QString first = s.analyticsClientID();
    EXPECT_EQ(first, Namespace().machineId());
    EXPECT_EQ(store().value(QStringLiteral("AnalyticsCID_v2")).toString(), first);
    // Changes the value behind the running service. Getting {kept} back shows that a stored id
    // wins over both the machine id and the id returned earlier.
    store().setValue(QStringLiteral("AnalyticsCID_v2"), QStringLiteral("{kept}"));
    EXPECT_EQ(s.analyticsClientID(), QStringLiteral("{kept}"));
}

TEST_F(SettingsTest, StartRemovesTheUpdaterSkipKeyAndKeepsAMissingFontFamilyInTheStore)
{
    // store() returns a QSettings by value, so the temporary dies at the end of the statement and
    // its value is written before the start reads it.
    store().setValue(QStringLiteral("FVLatestSkippedVersion"), QStringLiteral("14.0"));
    store().setValue(QStringLiteral("watermark/fontFamily"), QStringLiteral("No Such Family 42"));
    const SettingsService& s = startSettings();
    EXPECT_FALSE(store().contains(QStringLiteral("FVLatestSkippedVersion")));
    // Only the value in memory is replaced by an available font; the store keeps the configured
    // family.
    EXPECT_EQ(s.watermarkFontFamily(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(store().value(QStringLiteral("watermark/fontFamily")).toString(),
              QStringLiteral("No Such Family 42"));
}

TEST_F(SettingsTest, AtOnceSettingsReachTheStoreWithoutSave)
{
    SettingsService& s = startSettings();
    // The same token is set twice but one signal is expected: setting an equal value must not
    // notify again.
    QSignalSpy tokenChanged(&s, &SettingsService::cloudTokenChanged);
    s.setCloudToken(QStringLiteral("token-1"));
    s.setCloudToken(QStringLiteral("token-1"));
    s.setBetaTester(true);
    s.setV12_0_Restored(true);
    EXPECT_EQ(tokenChanged.count(), 1);
    EXPECT_EQ(store().value(QStringLiteral("velmoraCloud/Token")).toString(), QStringLiteral("token-1"));
    EXPECT_TRUE(store().value(QStringLiteral("betatester")).toBool());
    EXPECT_TRUE(store().value(QStringLiteral("v12_0_Restored")).toBool());
    // These setters write directly, so nothing may be left marked as waiting for save().
    EXPECT_TRUE(s.changedKeys().isEmpty());
}

TEST_F(SettingsTest, QmlObjectsAreFoundBelowTheRootOnceItIsKnown)
{
    SettingsService& s = startSettings();
    QObject root;
    // Parents are declared before their children, so the children are destroyed first and detach
    // themselves. In the reverse order a parent would delete an object on the stack.
    QObject page(&root);
    QObject window(&page);
    window.setObjectName(QStringLiteral("globalSettingsWindow"));
    // Without a root the search gives nullptr. Afterwards it must descend through page, as the
    // window is not a direct child of the root.
    EXPECT_EQ(s.findQmlObject(QStringLiteral("globalSettingsWindow")), nullptr);
    s.setQmlRootObject(&root);
    EXPECT_EQ(s.findQmlObject(QStringLiteral("globalSettingsWindow")), &window);
    EXPECT_EQ(s.findQmlObject(QStringLiteral("missing")), nullptr);
}

}  // namespace

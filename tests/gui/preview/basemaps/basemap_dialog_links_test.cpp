// The basemap dialog's help articles open in the browser as the tagged
// documentation links.

#include <memory>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

#include "fakes/link_catcher.h"
#include "guitestkit/analytics_fixture.h"
#include "testkit/backstop.h"

namespace {

// A signed-in account and a basemap list that holds nothing.
const char* const kBasemapDialogHost = R"QML(
import QtQuick
import QtQuick.Controls
import "qrc:/QML/Application/dialogs"
ApplicationWindow {
    width: 800; height: 600; visible: true
    property alias dialog: basemapDialog
    QtObject { id: cloud; property bool anonymous: false; property string hostingKey: "k1" }
    QtObject { id: analytics; function sendScreen(label, taskId) {} }
    ListModel {
        id: basemap
        property bool downloadInProgress: false
        property bool initializing: false
        signal closeDialog()
        signal downloadComplete(bool wasError)
        function addBasemapJSON(address) {}
    }
    BasemapDialog { id: basemapDialog }
}
)QML";

using BasemapDialogLinksTest = guitest::AnalyticsTest;

TEST_F(BasemapDialogLinksTest, HelpButtonsOpenTheTaggedArticles)
{
    LinkService& links = startLinks();
    QQmlEngine engine;
    // The host document declares cloud, analytics and basemap itself but not links, so the real
    // service goes on the root context, and does so before create() evaluates the bindings.
    engine.rootContext()->setContextProperty(QStringLiteral("links"), &links);
    QQmlComponent component(&engine);
    component.setData(kBasemapDialogHost, QUrl(QStringLiteral("qrc:/test/BasemapDialogHost.qml")));
    std::unique_ptr<QObject> window(component.create());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    QObject* dialog = window->property("dialog").value<QObject*>();
    QMetaObject::invokeMethod(dialog, "open");
    // The dialog may take a while to appear, so the buttons are looked at only after it reports
    // itself opened.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), fixtures::kBackstopMs);

    fakes::LinkCatcher browser({QStringLiteral("https")});
    const QString guides = QStringLiteral("https://docs.test/guides/map-tilling-hosting/data-processing//");
    // The expected addresses are in encoded form, "%20%7C%20" standing for " | ", because the
    // comparison below uses the fully encoded URL.
    const struct {
        const char* button;
        QString expected;
    } cases[] = {
        {"basemapHelpCloudLink", guides + "add-a-basemap-from-velmora-cloud-to-velmora-engine?" +
                                     guitest::tagged("basemap%20%7C%20desc", "howto%20cloud")},
        {"basemapHelpServerLink", guides + "add-a-basemap-from-velmora-server-to-velmora-engine?" +
                                      guitest::tagged("basemap%20%7C%20desc", "howto%20server")},
    };
    for (const auto& c : cases) {
        QObject* button = dialog->findChild<QObject*>(QLatin1String(c.button));
        // A missing button ends the test here, since the lines below dereference it.
        ASSERT_TRUE(button) << c.button;
        EXPECT_TRUE(button->property("visible").toBool()) << c.button;
        // Emits the signal directly, without a mouse event. That would work on a hidden button
        // too, which is why visibility is checked separately above.
        QMetaObject::invokeMethod(button, "clicked");
        ASSERT_FALSE(browser.opened.isEmpty()) << c.button;
        // Taking the address out leaves the list empty, so the next round's isEmpty() check can
        // only pass through that button's own click.
        EXPECT_EQ(browser.opened.takeLast().toString(QUrl::FullyEncoded), c.expected);
    }
}

}  // namespace

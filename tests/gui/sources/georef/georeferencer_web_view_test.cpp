// The georeferencer page in a real web view, against the loopback test page:
// runs only on a display (ctest's georeferencer_web_view runs it under
// xvfb-run with VELMORA_WEB_VIEW_TEST set).
#include <gtest/gtest.h>

#include <QQmlContext>
#include <QSignalSpy>
#include <QQuickItem>
#include <QQuickView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include "sources/georef/autosave_database.h"
#include "sources/georef/georeferencer_fixture.h"
#include "testkit/backstop.h"
#include "testkit/georeferencer_test_page.h"
#include "guitestkit/message_capture.h"

namespace {

int rowCount(const char* condition)
{
    QSqlQuery query(QSqlDatabase::database(QLatin1String(AutosaveDatabase::connectionName)));
    query.exec(QStringLiteral("SELECT count(*) FROM gr4_autosave WHERE length(json) > 0 AND ") +
               QLatin1String(condition));
    return query.next() ? query.value(0).toInt() : -1;
}

class GeoreferencerWebView : public guitest::GeoreferencerFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VELMORA_WEB_VIEW_TEST"))
            GTEST_SKIP() << "needs a display: run through ctest's georeferencer_web_view";
    }
};

TEST_F(GeoreferencerWebView, ThePageBindsTheBridgeGetsItsDataAndSaves)
{
    fixtures::TempFolder pages;
    const fixtures::GeoreferencerTestPage page(pages.path(), guitest::testPageKey.toStdString());
    ASSERT_NE(page.server().port(), 0);
    start(guitest::testPageKey, guitest::testPreviousPageKey, QString::fromStdString(page.origin()));
    Source* source = openRaster("scan.tif", 20, 10, {});
    ASSERT_TRUE(source);

    QQuickView view;
    view.rootContext()->setContextProperty(QStringLiteral("georeferencer"), georeferencer.get());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(900, 700);
    view.setSource(QUrl(QStringLiteral("qrc:/QML/Application/pages/GeoreferencerPage.qml")));
    ASSERT_EQ(view.status(), QQuickView::Ready);
    // Qt's web engine module says so of its own value types when imported.
    guitest::takeWarnings(QStringLiteral("is neither a QObject"));
    view.show();
    QQuickItem* root = view.rootObject();
    QObject* webView = root->findChild<QObject*>(QStringLiteral("georeferencerWebView"));
    ASSERT_TRUE(webView);

    QMetaObject::invokeMethod(root, "open", Q_ARG(QVariant, QVariant::fromValue<QObject*>(source)));
    // The check load, the reload, preinit, init and gr_init deciphered by the page.
    QTRY_COMPARE_WITH_TIMEOUT(webView->property("title").toString(), QStringLiteral("init:scan.tif"),
                              fixtures::kBackstopMs);
    EXPECT_TRUE(webView->property("visible").toBool());
    // The page sets its title before its enableSave call crosses the web channel.
    EXPECT_TRUE(QTest::qWaitFor([&] { return georeferencer->enableSave(); }, fixtures::kBackstopMs));
    EXPECT_FALSE(georeferencer->loading());
    int pageLoads = 0;
    for (const fixtures::ServedRequest& request : page.server().requests())
        if (request.path == fixtures::GeoreferencerTestPage::pagePath) ++pageLoads;
    EXPECT_EQ(pageLoads, 2);

    // The first autosave tick (after 5 s) stores the page's data.
    QTRY_COMPARE_WITH_TIMEOUT(rowCount("autosave = 1"), 1, fixtures::kBackstopMs);

    QSignalSpy finished(root, SIGNAL(finished()));
    QMetaObject::invokeMethod(root, "closeWithSave");
    QTRY_COMPARE_WITH_TIMEOUT(rowCount("autosave = 0"), 1, fixtures::kBackstopMs);
    EXPECT_EQ(rowCount("autosave = 1"), 0);
    EXPECT_EQ(source->georeference(), QStringLiteral("GCPs (3 points)"));
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() >= 1, fixtures::kBackstopMs);
}

}  // namespace

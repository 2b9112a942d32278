/*
 * Checks which cookies sign the user in to the cloud, how the web service takes and drops a
 * profile, and what the colour picker returns. A helper stores the cloud site, registers the
 * services and creates the web service; accepted tokens then appear in the login list of a
 * recording cloud account. The cookie tests call the service's cookieAdded directly, apart from
 * one that loads pages from a loopback server in a real web view. The colour dialog blocks its
 * caller, so a timer started beforehand answers it from within the dialog's event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

#include "app/identity/app_identity.h"
#include "fakes/recording_cloud.h"
#include "preview/color_picker_service.h"
#include "preview/web_engine_service.h"
#include "testkit/backstop.h"
#include "testkit/loopback_http_server.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/settings_peers.h"

namespace {

// A profile watcher signing in through a recording cloud account, with the
// cloud site at `site`.
struct CookieWatch {
    explicit CookieWatch(const char* site)
    {
        // The temporary QSettings writes its value out when it is destroyed at the end of the
        // statement, so the site is stored before the settings service below is added.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName, identity::productName)
            .setValue(QStringLiteral("services/cloudSite"), QLatin1String(site));
        guitest::addSettingsWithPeers(services);
        cloud = services.add(new fakes::RecordingCloudService);
        // Created last, because the service looks for the cloud account while it is being
        // constructed and warns if there is none.
        webEngine = std::make_unique<WebEngineService>();
    }
    void offer(const QNetworkCookie& cookie)
    {
        // Called by name, as the signal would reach it. Within one thread the call is direct, so
        // any login is recorded by the time offer returns.
        QMetaObject::invokeMethod(webEngine.get(), "cookieAdded", Q_ARG(QNetworkCookie, cookie));
    }

    guitest::RegisteredServices services;
    fakes::RecordingCloudService* cloud = nullptr;
    // Declared last and so destroyed first, while the services it uses still exist.
    std::unique_ptr<WebEngineService> webEngine;
};

// Secure unless the caller says otherwise, so a row that passes false is about that flag.
QNetworkCookie cookie(const char* name, const QByteArray& value, const char* domain, bool secure = true)
{
    QNetworkCookie made(name, value);
    made.setDomain(QLatin1String(domain));
    made.setSecure(secure);
    return made;
}

TEST(WebProfile, OnlyTheSessionTokenOfTheCloudSiteSignsIn)
{
    struct Case {
        const char* site;
        QNetworkCookie cookie;
        bool signsIn;
    };
    // The domain is compared without regard to case or a leading dot, but the name must match
    // exactly, and neither a sibling host nor the parent domain will do. A cookie that is not
    // secure is refused for an https site and accepted for the plain http one on 127.0.0.1.
    const Case cases[] = {
        {"https://cloud.example.org", cookie("session_token", "t", "cloud.example.org"), true},
        {"https://cloud.example.org", cookie("session_token", "t", ".CLOUD.example.org"), true},
        {"https://cloud.example.org", cookie("Session_Token", "t", "cloud.example.org"), false},
        {"https://cloud.example.org", cookie("session_token", "t", "other.example.org"), false},
        {"https://cloud.example.org", cookie("session_token", "t", "example.org"), false},
        {"https://cloud.example.org", cookie("session_token", "t", "cloud.example.org", false), false},
        {"http://127.0.0.1:8125", cookie("session_token", "t", "127.0.0.1", false), true},
        // A refused site (plain http to another host) accepts nothing.
        {"http://cloud.example.org", cookie("session_token", "t", "cloud.example.org", false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.site) + " " + c.cookie.toRawForm().toStdString());
        // A new watch for each row stores that row's site and starts with an empty login list.
        CookieWatch watch(c.site);
        watch.offer(c.cookie);
        EXPECT_EQ(watch.cloud->logins, c.signsIn ? QStringList{QStringLiteral("t")} : QStringList{});
        // Taken without a count, so a row passes whether or not its site brings this warning.
        guitest::takeWarnings(QStringLiteral("services/cloudSite"));
    }
}

TEST(WebProfile, EverySessionTokenSignsInWithItsOwnValue)
{
    CookieWatch watch("https://cloud.example.org");
    watch.offer(cookie("session_token", "first", "cloud.example.org"));
    // The two escaped bytes are the UTF-8 form of one letter, so the token must be decoded as
    // UTF-8; read as Latin-1 it would have two wrong characters there. It also shows that an
    // earlier sign-in does not block a later one.
    watch.offer(cookie("session_token", "zw\xc3\xb6lf", "cloud.example.org"));
    EXPECT_EQ(watch.cloud->logins, (QStringList{QStringLiteral("first"), QStringLiteral("zwölf")}));
}

TEST(WebProfile, ACookieWithoutCloudAccountIsIgnored)
{
    guitest::RegisteredServices services;
    guitest::addSettingsWithPeers(services);
    WebEngineService webEngine;
    // The warning is there before any cookie arrives. The call below then has to return without an
    // account to sign in to.
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("CloudService not registered")), 1);
    QMetaObject::invokeMethod(&webEngine, "cookieAdded",
                              Q_ARG(QNetworkCookie, cookie("session_token", "t", "cloud.velmora.example")));
}

// A window whose web view uses a profile of its own.
const QByteArray profileWindowQml = R"(
import QtQuick
import QtWebEngine
Window {
    width: 320; height: 240; visible: true
    WebEngineProfile { id: ownProfile; objectName: "profile" }
    WebEngineView { objectName: "web"; anchors.fill: parent; profile: ownProfile }
}
)";

// A real profile needs the web engine, so a display: ctest's label
// "webengine" runs this under xvfb-run with VELMORA_WEB_VIEW_TEST set. A
// loopback page sets "session_token" for its host: "localhost" is another
// host than the cloud site 127.0.0.1 and is ignored.
TEST(WebProfileWebView, TheCloudSitesSessionCookieSignsIn)
{
    if (qEnvironmentVariableIsEmpty("VELMORA_WEB_VIEW_TEST"))
        GTEST_SKIP() << "needs a display: run through ctest -L webengine";
    QTemporaryDir pages;
    for (const char* token : {"other", "token"}) {
        QFile page(pages.filePath(QStringLiteral("%1.html").arg(QLatin1String(token))));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        // The title is set after the cookie in the same script, so a page whose title reads "set"
        // has already stored its cookie.
        page.write(QByteArray("<script>document.cookie = 'session_token=") + token +
                   "; path=/'; document.title = 'set';</script>");
    }
    fixtures::LoopbackHttpServer server(pages.path().toStdString());
    ASSERT_NE(server.port(), 0);
    const QString site = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    CookieWatch watch(site.toLatin1().constData());
    QQmlApplicationEngine engine;
    engine.loadData(profileWindowQml);
    // value(0) gives a null pointer when the QML failed to load, which the next line reports.
    QObject* window = engine.rootObjects().value(0);
    ASSERT_NE(window, nullptr);
    auto* profile = window->findChild<QQuickWebEngineProfile*>(QStringLiteral("profile"));
    QObject* web = window->findChild<QObject*>(QStringLiteral("web"));
    ASSERT_TRUE(profile && web);

    QSignalSpy changed(watch.webEngine.get(), &WebEngineService::profileChanged);
    watch.webEngine->setProfile(profile);
    // The repeated call must not signal again, so the count stays at one.
    watch.webEngine->setProfile(profile);
    EXPECT_EQ(changed.count(), 1);
    // The cookies as the profile's store reports them, seen after the
    // service saw each (connected later, so called later).
    QStringList stored;
    QObject::connect(profile->cookieStore(), &QWebEngineCookieStore::cookieAdded,
                     [&stored](const QNetworkCookie& added) { stored.append(QString::fromLatin1(added.value())); });
    const auto load = [web](const QString& address) {
        web->setProperty("title", QString());
        web->setProperty("url", QUrl(address));
        return QTest::qWaitFor([web] { return web->property("title").toString() == QLatin1String("set"); },
                               fixtures::kBackstopMs);
    };
    ASSERT_TRUE(load(QStringLiteral("http://localhost:%1/other.html").arg(server.port())));
    ASSERT_TRUE(load(site + QStringLiteral("/token.html")));
    // Both cookies must have come through the store before the logins are compared. Only then does
    // the missing login for "other" mean that it was refused and not merely late.
    ASSERT_TRUE(QTest::qWaitFor([&stored] { return stored.contains("other") && stored.contains("token"); },
                                fixtures::kBackstopMs))
        << stored.join(' ').toStdString();
    EXPECT_EQ(watch.cloud->logins, QStringList{QStringLiteral("token")});

    // The engine is declared after the watch, so it and its profile are destroyed while the web
    // service still lives. Dropping the profile here means the service holds no pointer to it by
    // then.
    watch.webEngine->setProfile(nullptr);
    EXPECT_EQ(changed.count(), 2);
    // Qt's own notes on its web engine value types.
    guitest::takeWarnings(QStringLiteral("is neither a QObject"));
    EXPECT_EQ(watch.webEngine->profile(), nullptr);
}

// Runs `answer` on the colour dialog once it is open.
void answerColourDialog(std::function<void(QColorDialog*)> answer)
{
    // The timer lives on the heap because this function returns before the dialog opens, and for
    // the same reason the answer is captured by value.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        // Until the dialog is the active modal widget a tick does nothing, and the next one tries
        // again 20 ms later.
        if (!dialog) return;
        // The timer is inside its own signal here, so it may not be deleted at once. Asking for
        // that before the answer runs ends the polling whatever the answer does.
        poll->deleteLater();
        answer(dialog);
    });
    poll->start(20);
}

TEST(ColorPicker, ReturnsTheConfirmedColourAndTheInitialOneWhenCancelled)
{
    ColorPickerService picker;
    const QColor initial(10, 20, 30, 40);
    QString title;
    answerColourDialog([&title](QColorDialog* dialog) {
        title = dialog->windowTitle();
        EXPECT_TRUE(dialog->testOption(QColorDialog::DontUseNativeDialog));
        dialog->reject();
    });
    // getColor returns once the dialog is closed, so the title captured by reference has been
    // filled in by then.
    const QColor cancelled = picker.getColor(initial, QStringLiteral("Select background color"));
    EXPECT_EQ(cancelled, initial);
    // Cancelling must give back the initial colour whole, its alpha of 40 included.
    EXPECT_EQ(cancelled.alpha(), 40);
    EXPECT_EQ(title, QStringLiteral("Select background color"));

    answerColourDialog([](QColorDialog* dialog) {
        // rgb() reports every colour as opaque, so this comparison and the last one are about red,
        // green and blue and leave the alpha open.
        EXPECT_EQ(dialog->currentColor().rgb(), QColor(10, 20, 30).rgb());
        dialog->setCurrentColor(QColor(200, 100, 50));
        dialog->accept();
    });
    EXPECT_EQ(picker.getColor(initial, QStringLiteral("Pick")).rgb(), QColor(200, 100, 50).rgb());
    // The offscreen platform cannot size windows by their hints.
    guitest::takeWarnings(QStringLiteral("propagateSizeHints"));
}

}  // namespace

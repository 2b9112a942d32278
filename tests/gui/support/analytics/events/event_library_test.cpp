/*
 * Checks the building blocks of an analytics post without sending one: user agent, locale form,
 * JSON body, client id, collector address and build id. User agents and the body are compared as
 * whole strings, so a changed blank or bracket fails. The client id is the one part that keeps
 * state here, in a settings file that a second store reads back.
 */
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/identity/namespace.h"
#include "support/analytics/events/build_id.h"
#include "support/analytics/events/client_id.h"
#include "support/analytics/events/event_body.h"
#include "support/analytics/events/event_post.h"
#include "support/analytics/events/locale_form.h"
#include "support/analytics/events/user_agent.h"

namespace {

TEST(AnalyticsEvents, UserAgentCleansTheSystemTextAndAddsTheBuildOnlyWhenNamed)
{
    const QString qt = QLatin1String(QT_VERSION_STR);
    // Brackets are dropped, a slash becomes a hyphen and outer blanks go. The build suffix appears
    // in the first case alone, where the text names build 19045; a kernel version does not bring
    // it about.
    const struct {
        const char* os;
        const char* locale;
        QString expected;
    } cases[] = {
        {"Windows 10 Professional (build 19045) 64-bit", "en-us",
         "Mozilla/5.0 (Windows 10 Professional build 19045 64-bit; en-us) Velmora Engine/14.1.2 GAnalytics/1.0 (Qt/" + qt +
             ") Edge/18.19045"},
        {"Windows OS Unknown", "de-ch",
         "Mozilla/5.0 (Windows OS Unknown; de-ch) Velmora Engine/14.1.2 GAnalytics/1.0 (Qt/" + qt + ")"},
        {" Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64) 64-bit ", "en-us",
         "Mozilla/5.0 (Debian GNU-Linux 12 bookworm kernel 6.1.0-18-amd64 64-bit; en-us) Velmora Engine/14.1.2 "
         "GAnalytics/1.0 (Qt/" + qt + ")"},
        {"", "en-us", "Mozilla/5.0 (; en-us) Velmora Engine/14.1.2 GAnalytics/1.0 (Qt/" + qt + ")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(analytics::userAgent(QLatin1String(c.os), QLatin1String(c.locale), QStringLiteral("Velmora Engine"),
                                       QStringLiteral("14.1.2")),
                  c.expected)
            << c.os;
    }
    // The uploader sends the cleaned text untrimmed.
    EXPECT_EQ(analytics::cleanedOsText(QStringLiteral(" A/B (c) ")), QStringLiteral(" A-B c "));
}

TEST(AnalyticsEvents, LocaleFormIsLowerCaseWithHyphen)
{
    for (const auto& [name, form] : {std::pair{"de_CH", "de-ch"}, {"pt_BR", "pt-br"}, {"en_US", "en-us"}})
        EXPECT_EQ(analytics::localeForm(QLocale(QLatin1String(name))), QLatin1String(form));
}

TEST(AnalyticsEvents, BodyIsIndentedWithSortedKeys)
{
    // The parameters go in as zeta, alpha and come out sorted. The event name gains its "engine-"
    // prefix here, so callers pass it without. The number stays unquoted, and the body ends with a
    // line break.
    const QByteArray body = analytics::eventBody(QStringLiteral("{id}"), QStringLiteral("uploader-upload"),
                                                 {{QStringLiteral("zeta"), 1}, {QStringLiteral("alpha"), QStringLiteral("a")}});
    EXPECT_EQ(body, QByteArray(R"({
    "client_id": "{id}",
    "events": [
        {
            "name": "engine-uploader-upload",
            "params": {
                "alpha": "a",
                "zeta": 1
            }
        }
    ]
}
)"));
}

TEST(AnalyticsEvents, ClientIdIsCreatedOnceAndThenRead)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("store.ini"));
    int made = 0;
    // Numbers each id it makes, so made counts the creations: still 1 at the end means that the
    // second store reused the saved id.
    const auto newId = [&made] { return QStringLiteral("{made-%1}").arg(++made); };
    {
        // The block ends the first store's life, and its destructor writes the file before the
        // next run opens it.
        QSettings store(file, QSettings::IniFormat);
        EXPECT_EQ(analytics::clientId(store, newId), QStringLiteral("{made-1}"));
    }
    QSettings nextRun(file, QSettings::IniFormat);
    EXPECT_EQ(nextRun.value(analytics::clientIdKey).toString(), QStringLiteral("{made-1}"));
    EXPECT_EQ(analytics::clientId(nextRun, newId), QStringLiteral("{made-1}"));
    EXPECT_EQ(made, 1);
}

TEST(AnalyticsEvents, CollectorAddressIsTheOriginWithTheCollectPath)
{
    EXPECT_EQ(analytics::collectUrl(QUrl(QStringLiteral("http://127.0.0.1:8124"))),
              QUrl(QStringLiteral("http://127.0.0.1:8124/mp/collect")));
    // Path, query and fragment of the given address are dropped; scheme, host and port stay, as
    // 8124 does above. An empty address gives an empty result.
    EXPECT_EQ(analytics::collectUrl(QUrl(QStringLiteral("https://m.example.org/x/?q=1#f"))),
              QUrl(QStringLiteral("https://m.example.org/mp/collect")));
    EXPECT_TRUE(analytics::collectUrl(QUrl()).isEmpty());
}

TEST(AnalyticsEvents, BuildIdEndsWithTheBuildRevision)
{
    EXPECT_TRUE(analytics::buildId().endsWith(QLatin1Char('.') + Namespace().buildNum())) << analytics::buildId().toStdString();
}

}  // namespace

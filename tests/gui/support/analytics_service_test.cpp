/*
 * Runs the analytics service against a local collector and checks what arrives: headers, the exact
 * body, whether anything is posted at all, and which task an event is ascribed to. Posts are
 * asynchronous, so the tests wait before they look: for a number of arrivals or, where none may
 * come, for the end of the posts. Link tagging is checked as well and needs no collector address.
 */
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "render/platform/platform.h"
#include "support/analytics/events/build_id.h"
#include "support/analytics/events/locale_form.h"
#include "support/analytics/events/user_agent.h"
#include "guitestkit/analytics_fixture.h"
#include "testkit/fixtures.h"

namespace {

using guitest::AnalyticsTest;

// A missing key and a value that is not a string both give an empty string, so numbers and
// booleans cannot be read this way.
QString text(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

TEST_F(AnalyticsTest, ScreenEventReachesTheCollectorAsSortedIndentedJson)
{
    start().sendScreen(QStringLiteral("page-input"));
    ASSERT_TRUE(collector.waitForRequests(1));
    const fixtures::ReceivedRequest request = collector.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/mp/collect");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    // The expected agent depends on the machine, so it is put together by the same library
    // functions whose wording is tested with fixed texts elsewhere.
    const QString agent = analytics::userAgent(QString::fromStdString(operatingSystemName()),
                                               analytics::localeForm(QLocale::system()),
                                               QStringLiteral("Velmora Engine"), QStringLiteral("14.1.2"));
    EXPECT_EQ(QString::fromUtf8(request.headers.value("user-agent")), agent);

    // The batch id is not known beforehand: it is taken from the received body, checked for its
    // form (36 hex digits and hyphens in braces) and then put into the expected text, which alone
    // would accept any value.
    const QString batch = text(onlyParams(), "batch_id");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9a-f-]{36}\\}$")).match(batch).hasMatch()) << batch.toStdString();
    const QString golden = QStringLiteral(R"({
    "client_id": "%1",
    "events": [
        {
            "name": "engine-page-input",
            "params": {
                "aiid": "%2",
                "batch_id": "%3",
                "beta_tester": false,
                "page_title": "page-input",
                "task_id": "none",
                "workflow": "none"
            }
        }
    ]
}
)").arg(clientId, analytics::buildId(), batch);
    EXPECT_EQ(QString::fromUtf8(request.body), golden);
}

TEST_F(AnalyticsTest, PostsOnlyWithAnAddressAndOutsideAutomatedTests)
{
    // Posting takes an address and a variable that is not exactly "yes": "YES" and "no" still
    // post. The posts column counts per event and each round sends two, hence 2 bodies or 0.
    const struct {
        bool address;
        const char* autotest;
        int posts;
    } cases[] = {
        {true, nullptr, 1}, {true, "no", 1}, {true, "YES", 1}, {true, "yes", 0},
        {false, nullptr, 0}, {false, "yes", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address ? "address, " : "empty, ") + (c.autotest ? c.autotest : "unset"));
        fixtures::EventCollector own;
        fixtures::ScopedEnv autotest("RUNNING_AUTOTEST", c.autotest);
        ServiceManager::instance()->clear();
        AnalyticsService& analytics = start(c.address ? own.origin() : QString());
        analytics.sendScreen(QStringLiteral("page-tasks"));
        analytics.sendCustomEvent(QStringLiteral("task-start"), {{QStringLiteral("tile_size"), 256}});
        // Zero arrivals cannot be waited for, so the count is taken once the posts are over.
        ASSERT_TRUE(postsEnded(analytics));
        EXPECT_EQ(own.bodies().size(), c.posts * 2);
    }
}

}  // namespace

namespace {

TEST_F(AnalyticsTest, TaggedLinkKeepsItsQueryFirst)
{
    // The link already has a query, so the tags are joined to it with an ampersand; blanks become
    // %20 and the bar %7C.
    EXPECT_EQ(start(QString()).tagLink(QStringLiteral("https://docs.test/p?x=1"), QStringLiteral("doc | link"),
                                       QStringLiteral("read documentation")),
              QStringLiteral("https://docs.test/p?x=1&utm_source=product&utm_medium=doc%20%7C%20link"
                             "&utm_campaign=2021-12%20%7C%20Desktop&utm_id=2021-12%20%7C%20Desktop"
                             "&utm_content=read%20documentation&utm_term=desktop_v14.1.2"));
}

}  // namespace

namespace {

TEST_F(AnalyticsTest, WorkflowAndTaskIdComeFromTheEditedThenTheRunningTask)
{
    AnalyticsService& analytics = start();
    analytics.sendScreen(QStringLiteral("page-input"));
    // No task is being edited yet: the running one lends its workflow, while task_id stays "none"
    // unless the caller passes an id.
    Task* running = tasks->addQueued(QStringLiteral("running"));
    running->setWorkflow(Task::Merging);
    tasks->setRunning(running);
    analytics.sendScreen(QStringLiteral("page-tasks"));
    // The caller's workflow and page_title lose to the service's own values, "merging" and the
    // event name; result_status passes through unchanged.
    analytics.sendCustomEvent(QStringLiteral("task-result"),
                              {{QStringLiteral("workflow"), QStringLiteral("mine")},
                               {QStringLiteral("page_title"), QStringLiteral("mine")},
                               {QStringLiteral("result_status"), QStringLiteral("Finished")}},
                              running->id());
    // From here the edited task takes precedence over the running one, for workflow and id alike.
    // An id passed by the caller, as for the about dialog, still wins over the edited task's.
    Task* edited = tasks->setEdited(QStringLiteral("edited"));
    edited->setWorkflow(Task::Uploading);
    analytics.sendScreen(QStringLiteral("page-cloudpush"));
    analytics.sendScreen(QStringLiteral("dialog-about"), QStringLiteral("given"));
    tasks->setRunning(nullptr);
    ASSERT_TRUE(collector.waitForRequests(5));

    const struct {
        const char* name;
        const char* pageTitle;
        QString workflow;
        QString taskId;
    } expected[] = {
        {"engine-page-input", "page-input", "none", "none"},
        {"engine-page-tasks", "page-tasks", "merging", "none"},
        {"engine-task-result", "task-result", "merging", running->id()},
        {"engine-page-cloudpush", "page-cloudpush", "uploading", edited->id()},
        {"engine-dialog-about", "dialog-about", "uploading", "given"},
    };
    // Posts may overtake one another: match them by name.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const QJsonObject params = collector.event(QLatin1String(e.name)).value(QLatin1String("params")).toObject();
        EXPECT_EQ(text(params, "page_title"), QLatin1String(e.pageTitle));
        EXPECT_EQ(text(params, "workflow"), e.workflow);
        EXPECT_EQ(text(params, "task_id"), e.taskId);
    }
    EXPECT_EQ(text(collector.event(QStringLiteral("engine-task-result")).value(QLatin1String("params")).toObject(),
                   "result_status"),
              QStringLiteral("Finished"));
}

TEST_F(AnalyticsTest, CollectorWithAnUntrustedCertificateGetsNothing)
{
    fixtures::EventCollector untrusted(fixtures::ScriptedHttpServer::Transport::SelfSignedTls);
    AnalyticsService& analytics = start(untrusted.origin());
    analytics.sendScreen(QStringLiteral("page-input"));
    // The post ends by failing at the TLS handshake, before a body is sent. Waiting for that end
    // keeps the empty list from being checked too early.
    ASSERT_TRUE(postsEnded(analytics));
    EXPECT_TRUE(untrusted.bodies().isEmpty());
}

}  // namespace

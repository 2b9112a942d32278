#pragma once
// A coordinate-system search service talking to a scripted loopback search
// server through the settings, with a cloud service for the hosting key.

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkReply>
#include <QTest>

#include "cloud/cloud_service.h"
#include "sources/crs/crsdex_service.h"
#include "testkit/backstop.h"
#include "testkit/gui/crs_search_server.h"
#include "guitestkit/settings_fixture.h"

namespace guitest {

class CrsdexTest : public SettingsTest {
protected:
    // Starts the services with "services/crsSearch" set to `address`.
    void startWith(const QString& address)
    {
        store().setValue(QStringLiteral("services/crsSearch"), address);
        auto* settingsService = services.add(new SettingsService);
        settingsService->initialize();
        cloud = services.add(new CloudService);
        crsdex = services.add(new CrsdexService);
        tester = std::make_unique<QAbstractItemModelTester>(
            crsdex, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void SetUp() override { startWith(server.base()); }

    // Runs the event loop until the note reads `note`; false only when the
    // backstop passed first.
    bool waitForNote(const QString& note) const
    {
        const QDeadlineTimer deadline(fixtures::kBackstopMs);
        while (crsdex->note() != note && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return crsdex->note() == note;
    }
    // True while no request of the service is on its way: a request sent
    // is a reply not yet finished.
    bool nothingSent() const
    {
        for (const QNetworkReply* reply : crsdex->findChildren<QNetworkReply*>())
            if (!reply->isFinished()) return false;
        return true;
    }
    // Runs the event loop until every request the service sent has ended
    // (answered or given up) and its reply is released: any answer that
    // could still change what is shown has come by then.
    bool repliesEnded() const
    {
        return QTest::qWaitFor([this] { return crsdex->findChildren<QNetworkReply*>().isEmpty(); },
                               fixtures::kBackstopMs);
    }
    // What the dialog does for a new text.
    void searchFor(const QString& text)
    {
        crsdex->clearResults();
        crsdex->search(text);
    }
    QModelIndex row(int number, const QModelIndex& parent = {}) const { return crsdex->index(number, 0, parent); }
    QString cell(int number, int column) const
    {
        return crsdex->data(crsdex->index(number, column)).toString();
    }

    fixtures::CrsSearchServer server;
    CloudService* cloud = nullptr;
    CrsdexService* crsdex = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

}  // namespace guitest

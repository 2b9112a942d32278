#pragma once
// A coordinate-system search service talking to a scripted loopback search
// server through the settings, with a cloud service for the hosting key.

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include "cloud/cloud_service.h"
#include "sources/crs/crsdex_service.h"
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

    // Runs the event loop until the note reads `note`; false on timeout.
    bool waitForNote(const QString& note, int timeoutMilliseconds = 5000) const
    {
        const QDeadlineTimer deadline(timeoutMilliseconds);
        while (crsdex->note() != note && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return crsdex->note() == note;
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

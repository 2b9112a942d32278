#pragma once
// Opens the product's web pages in the system browser.
// For now a stand-in: it finds the services it works with and logs each
// call, doing nothing else.

#include <QObject>

class AnalyticsService;

class LinkService : public QObject {
    Q_OBJECT

public:
    explicit LinkService(QObject* parent = nullptr);

private:
    AnalyticsService* analyticsService_ = nullptr;
};

#pragma once
// Opens the product's web pages in the system browser.
// For now a stand-in: it finds the services it works with and logs each
// call, doing nothing else.

#include <QObject>
#include <QString>

class AnalyticsService;

class LinkService : public QObject {
    Q_OBJECT

public:
    explicit LinkService(QObject* parent = nullptr);

    // A campaign-tagged link on the cloud site; empty until links are built.
    Q_INVOKABLE virtual QString vlCloud(const QString& link, const QString& medium, const QString& content)
    {
        Q_UNUSED(link);
        Q_UNUSED(medium);
        Q_UNUSED(content);
        return QString();
    }

private:
    AnalyticsService* analyticsService_ = nullptr;
};

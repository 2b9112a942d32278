#pragma once
// Search within the inputs of one task.
// For now a stand-in that logs each call and does nothing else.

#include <QList>
#include <QObject>
#include <QString>

class Source;

class SearchSourceService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(QString lastSearch READ lastSearch NOTIFY lastSearchChanged)

public:
    explicit SearchSourceService(QObject* parent = nullptr);

    bool active() const { return false; }
    QString lastSearch() const { return {}; }
    QList<Source*> results() const { return {}; }

signals:
    void activeChanged(bool active);
    void lastSearchChanged(const QString& lastSearch);
    void resultsReady();

public slots:
    void startSearch(const QString&) {}
    void cancelSearch() {}
    void resetModel() {}
    void removeSource(Source*) {}
};

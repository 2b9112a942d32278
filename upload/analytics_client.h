#pragma once
// The usage events of the console uploader: one event per upload, in the
// graphical program's event form, posted to the collector of the
// `services/measurement` setting (none when it is empty). Nothing waits for
// the answer and nothing reports a failed post; only the program's end waits,
// a short while at most, until the posts are written out, so that a quick
// upload does not end before its event has left.

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class UploadNamespace;

class AnalyticsClient : public QObject {
    Q_OBJECT

public:
    explicit AnalyticsClient(QObject* parent = nullptr);

    // The collector's origin; empty sends nothing.
    void setMeasurementService(const QUrl& origin) { measurementService_ = origin; }

    // Calls `done` once every post so far is written out or has ended, and
    // after `limitMs` at the latest; at once when nothing is left to write.
    void whenPostsSent(std::function<void()> done, int limitMs);

public slots:
    void sendEvent(QString event_name);

private slots:
    QString clientID();
    void handleResponse();

private:
    void markSent(QNetworkReply* reply);
    void callWhenSent();

    QNetworkAccessManager* network_;
    UploadNamespace* namespace_;
    QString batchId_;
    QString systemName_;
    QString osText_;
    QString userAgent_;
    QString locale_;
    QString applicationName_;
    QString applicationVersion_;
    QUrl measurementService_;
    QSet<QNetworkReply*> unsent_;
    std::function<void()> whenSent_;
};

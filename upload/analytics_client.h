#pragma once
// The usage events of the console uploader: one event per upload, in the
// graphical program's event form, posted to the collector of the
// `services/measurement` setting (none when it is empty). Nothing waits for
// the answer and nothing reports a failed post.

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class UploadNamespace;

class AnalyticsClient : public QObject {
    Q_OBJECT

public:
    explicit AnalyticsClient(QObject* parent = nullptr);

    // The collector's origin; empty sends nothing.
    void setMeasurementService(const QUrl& origin) { measurementService_ = origin; }

public slots:
    void sendEvent(QString event_name);

private slots:
    QString clientID();
    void handleResponse();

private:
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
};

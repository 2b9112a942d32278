#pragma once
// Publishing of tile sets to cloud storage.
// For now a stand-in: it finds the services it works with and logs each
// call. Nothing leaves the machine: an upload fails on the next turn of the
// event loop (never inside the call) with a message saying so.

#include <QObject>
#include <QString>

class SettingsService;
class AnalyticsService;
class TasksService;
class LinkService;
class ErrorService;
class CloudService;

class CloudPushService : public QObject {
    Q_OBJECT

public:
    enum CloudType { CloudVelmora = 0, CloudAmazon = 1, CloudGoogle = 2, CloudAzure = 3 };
    Q_ENUM(CloudType)

    explicit CloudPushService(QObject* parent = nullptr);

    // The display name of a destination; empty outside the enumeration.
    Q_INVOKABLE virtual QString cloudTypeName(int cloud) const;
    virtual void setTilesetTitle(const QString& title);
    virtual void setOutputFile(const QString& path);
    virtual void startUploadVelmora();
    virtual void startUpload();
    virtual void cancelUpload();
    virtual void resetUpload();
    virtual QString browserUrl() const { return browserUrl_; }
    virtual QString browserUrlBase() const { return browserUrlBase_; }
    virtual QString errorMsg() const { return errorMsg_; }
    void setErrorMsg(const QString& message);

signals:
    void progressValueChanged(double value);
    void progressToChanged(double total);
    void errorMsgChanged(QString errorMsg);

protected:
    // Ends the stored upload as failed on the next turn of the event loop.
    void failLater();

    QString tilesetTitle_;
    QString outputFile_;
    QString browserUrl_;
    QString browserUrlBase_;
    QString errorMsg_;

private:
    SettingsService* settingsService_ = nullptr;
    AnalyticsService* analyticsService_ = nullptr;
    TasksService* tasksService_ = nullptr;
    LinkService* linkService_ = nullptr;
    ErrorService* errorService_ = nullptr;
    CloudService* cloudService_ = nullptr;
};

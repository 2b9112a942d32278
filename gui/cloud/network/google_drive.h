#pragma once
// One upload to the signed-in user's Google Drive: signs in through
// `O2Gdrive` (the user gives consent in a browser), looks up the account's
// name and e-mail address, and runs a `GoogleDriveUploader` in Drive mode on
// the file set with `setFilePath`, reporting status texts, progress and the
// result. Whoever creates it owns it.

#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

#include "cloud/network/delay_timer.h"
#include "cloud/network/google_endpoints.h"

class GoogleDriveUploader;
class O2Gdrive;
class QNetworkAccessManager;

class GoogleDrive : public QObject {
    Q_OBJECT

public:
    explicit GoogleDrive(const GoogleEndpoints& endpoints,
                         std::shared_ptr<DelayTimer> timer = defaultDelayTimer());
    ~GoogleDrive() override;

    QString filePath() const { return filePath_; }
    void setFilePath(const QString& path) { filePath_ = path; }

signals:
    void progressRange(int min, int max);
    void progress(int value);
    void uploadingFile();
    void message(QString msg);
    void finished(bool ok);
    void openBrowser(const QUrl& url);
    void closeBrowser();
    void loginChanged(QString name);

public slots:
    void startUpload();
    void deauthorize();
    void verificateParams(QString params);
    void fetchAccountEmail();

private slots:
    void onLinkingFailed();
    void onLinkingSucceeded();
    void authorize();
    void uploadFile();
    void uploadFailed();
    void uploadSuccess();
    void refreshFinished(QNetworkReply::NetworkError error);
    void fetchedAccountEmail();

private:
    void releaseUploader();

    GoogleEndpoints endpoints_;
    std::shared_ptr<DelayTimer> timer_;
    O2Gdrive* client_;
    QNetworkAccessManager* network_;
    QPointer<GoogleDriveUploader> uploader_;
    QString filePath_;
    int failedLookups_ = 0;
};

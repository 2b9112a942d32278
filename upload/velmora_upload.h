#pragma once
// The driver of the console uploader: runs the one operation ("upload"),
// shows its stages on standard output ("Uploading 37%" rewritten in place
// with a carriage return), its failure on standard error, and ends with
// `operationFinished` (0 success, 1 failure) exactly once.

#include <QObject>
#include <QString>

class AnalyticsClient;
class PackageUploader;
struct UploadConfiguration;

class VelmoraUpload : public QObject {
    Q_OBJECT

public:
    // Operation codes of the command words.
    static constexpr int kUpload = 0;
    static constexpr int kNone = 4;

    explicit VelmoraUpload(QObject* parent = nullptr);

    void configure(const UploadConfiguration& configuration);
    PackageUploader* uploader() const { return uploader_; }

signals:
    void operationFinished(int returnCode);

public slots:
    void setFilename(QString filename);
    void setAuthToken(QString authToken);
    void setOperation(int operation);
    void setOperationStatus(QString status);
    void setStatusProgress(int progress);
    void displayOperationProgress();
    void startOperation();
    void operationCompleted();
    void operationError(QString errorMessage);

private:
    void finish(int returnCode);

    PackageUploader* uploader_;
    AnalyticsClient* analytics_;
    int operation_ = kNone;
    QString filename_;
    QString operationStatus_;
    int statusProgress_ = 0;
    bool finished_ = false;
};

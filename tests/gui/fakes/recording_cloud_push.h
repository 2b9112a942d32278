#pragma once
// A cloud push that records the upload it is asked for and ends it when the
// test says so, on a later turn of the event loop, as the real one does.

#include <QStringList>
#include <QTimer>

#include "cloud/cloud_push_service.h"
#include "tasks/tasks_service.h"

namespace fakes {

class RecordingCloudPushService : public CloudPushService {
public:
    using CloudPushService::CloudPushService;

    void startUploadVelmora() override { calls.append(QStringLiteral("startUploadVelmora(") + outputFile_ + ')'); }
    void startUpload() override { calls.append(QStringLiteral("startUpload(") + outputFile_ + ')'); }
    void cancelUpload() override { calls.append(QStringLiteral("cancelUpload")); }

    // Ends the upload on the next turn: finished with links, or failed.
    void finishLater(TasksService* tasks, const QString& url, const QString& urlBase)
    {
        QTimer::singleShot(0, this, [this, tasks, url, urlBase] {
            browserUrl_ = url;
            browserUrlBase_ = urlBase;
            tasks->onUploadingFinished();
        });
    }
    void failLaterWith(TasksService* tasks, const QString& message)
    {
        QTimer::singleShot(0, this, [this, tasks, message] {
            setErrorMsg(message);
            tasks->onUploadingFailed();
        });
    }

    QStringList calls;
};

}  // namespace fakes

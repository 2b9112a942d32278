#include "upload/velmora_upload.h"

#include <QFileInfo>

#include "cloud/network/cloud_error_texts.h"
#include "cloud/network/upload_file.h"
#include "upload/analytics_client.h"
#include "upload/console_output.h"
#include "upload/package_uploader.h"
#include "upload/upload_configuration.h"

namespace {

// How long the end of the program waits for usage events to be written.
constexpr int kEventPostLimitMs = 3000;

}  // namespace

VelmoraUpload::VelmoraUpload(QObject* parent)
    : QObject(parent), uploader_(new PackageUploader(this)), analytics_(new AnalyticsClient(this))
{
    connect(uploader_, &PackageUploader::uploadCompleted, this, &VelmoraUpload::operationCompleted);
    connect(uploader_, &PackageUploader::uploadFailed, this, &VelmoraUpload::operationError);
    connect(uploader_, &PackageUploader::uploadStatusChanged, this, &VelmoraUpload::setOperationStatus);
    connect(uploader_, &PackageUploader::statusProgressChanged, this, &VelmoraUpload::setStatusProgress);
}

void VelmoraUpload::configure(const UploadConfiguration& configuration)
{
    uploader_->configure(configuration);
    analytics_->setMeasurementService(configuration.measurementService);
}

void VelmoraUpload::setFilename(QString filename) { filename_ = filename; }

void VelmoraUpload::setAuthToken(QString authToken) { uploader_->setAuthToken(authToken); }

void VelmoraUpload::setOperation(int operation)
{
    if (operation_ != operation) operation_ = operation;
}

void VelmoraUpload::setOperationStatus(QString status)
{
    statusProgress_ = 0;
    operationStatus_ = status;
    console::writeOut("\n");
    displayOperationProgress();
}

void VelmoraUpload::setStatusProgress(int progress)
{
    statusProgress_ = progress;
    displayOperationProgress();
}

void VelmoraUpload::displayOperationProgress()
{
    console::writeOut(QStringLiteral("%1 %2%\r").arg(operationStatus_).arg(statusProgress_).toUtf8());
}

void VelmoraUpload::startOperation()
{
    if (operation_ != kUpload) return;
    if (!QFileInfo::exists(filename_))
        return operationError(QStringLiteral("Specified input file (%1) not found.\n").arg(filename_));
    // A pipe or a FIFO holds no file to announce and send, and a tile set
    // whose "-wal" still holds changes is not whole without it: refused
    // before any request (the upload's own open refuses them too).
    const QString refusal = UploadFile::refusal(filename_);
    if (!refusal.isEmpty()) return operationError(transferFailedText(refusal));
    console::writeOut("Uploading tileset " + filename_.toUtf8() + " to Velmora Cloud...\n");
    analytics_->sendEvent(QStringLiteral("uploader-upload"));
    uploader_->upload(filename_);
}

void VelmoraUpload::operationCompleted()
{
    if (finished_) return;
    console::writeOut("\n\nOperation completed successfully\n");
    finish(0);
}

void VelmoraUpload::operationError(QString errorMessage)
{
    if (finished_) return;
    console::writeError(errorMessage.toUtf8() + '\n');
    finish(1);
}

void VelmoraUpload::finish(int returnCode)
{
    finished_ = true;
    // The upload's event may still be on its way out when a small file is
    // done; the end waits for it to be written, never for the answer.
    analytics_->whenPostsSent([this, returnCode] { emit operationFinished(returnCode); }, kEventPostLimitMs);
}

// Handing dropped and chosen files to the task's loading thread, and the
// add dialogs.

#include <QDebug>
#include <QFileInfo>

#include "app/framework/file_chooser.h"
#include "app/framework/usage_events.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "sources/inputs/list/input_file_filters.h"
#include "sources/inputs/loading/loading_thread_service.h"
#include "sources/inputs/list/source_service.h"
#include "sources/task/source_task.h"

namespace {

QStringList chooseFiles(FileRequest::Mode mode, const QString& caption, const QString& startFolder,
                        const QString& filter)
{
    FileRequest request;
    request.mode = mode;
    request.caption = caption;
    request.startFolder = startFolder;
    request.nameFilter = filter;
    // Modal, so the choice is complete when this returns; the callers take an empty list as a
    // cancelled dialog.
    return FileChooser::current().chooseModal(request);
}

}  // namespace

QString SourceService::makeFileFilter(int type) const { return inputFileFilter(type); }

void SourceService::parseAndStart(const QList<QUrl>& urlList, bool appStart)
{
    LoadingThreadService* loading = task_ ? task_->loading() : nullptr;
    if (!loading) return;
    qInfo().nospace() << "loading " << urlList.size() << " path(s) into the task: " << urlList;
    // The list, the start flag and the action have to be set before startLoading, which runs with
    // them.
    loading->setUrlList(urlList);
    loading->setAppStart(appStart);
    loading->setAction(0);
    loading->startLoading();
}

void SourceService::parseAndStartUpload(const QList<QUrl>& urlList)
{
    if (urlList.isEmpty()) return;
    const QString path = urlList.first().toLocalFile();
    const QFileInfo info(path);
    const QString single = QStringLiteral("Only one tileset can be uploaded at a time.");
    const QString singleTitle = QStringLiteral("Open a single file");
    // Checked ahead of the output file, so several paths or a folder get the same message whether
    // or not one is set.
    if (urlList.size() > 1 || info.isDir()) {
        if (errors()) errors()->requestShowMessage(ErrorService::MessageInfo, single, singleTitle);
    } else if (outputFile_) {
        // An output file already set is kept. Canonical paths are compared, so the same file
        // reached through a link is reported as already added instead of getting the single-file
        // message.
        const bool same = outputFile_->fileInfo().canonicalFilePath() == info.canonicalFilePath();
        if (errors())
            errors()->requestShowMessage(ErrorService::MessageInfo,
                                        same ? QStringLiteral("This file is already added for upload.") : single,
                                        same ? QStringLiteral("File inserted") : singleTitle);
    } else {
        // Opened off this thread, so outputFile_ may still be unset when this returns.
        insertUploadSource(path);
    }
}

void SourceService::openAddDialog()
{
    // Raster is what remains when neither test below holds. An empty list offers every supported
    // kind; after that, a job converting vectors is offered vector files only.
    int type = FilterRaster;
    QString screen = QStringLiteral("open-add-raster");
    if (sources_.isEmpty()) {
        type = FilterAll;
        screen = QStringLiteral("open-add-first");
    } else if (vectorConversion()) {
        type = FilterVector;
        screen = QStringLiteral("open-add-vector");
    }
    if (analytics()) analytics()->sendScreen(screen, QString());
    const QStringList chosen = chooseFiles(FileRequest::Mode::ExistingFiles, tr("Add supported map files"),
                                           settings() ? settings()->addPath() : QString(), makeFileFilter(type));
    // Cancelling leaves the remembered path as it was.
    if (chosen.isEmpty()) return;
    QList<QUrl> urls;
    for (const QString& file : chosen) urls.append(QUrl::fromLocalFile(file));
    parseAndStart(urls, false);
    // Of several chosen files the last one is remembered.
    if (settings()) settings()->setLastAddPath(chosen.last());
}

void SourceService::openUploadAddDialog()
{
    if (analytics()) analytics()->sendScreen(QStringLiteral("open-add-upload"), QString());
    const QStringList chosen = chooseFiles(FileRequest::Mode::ExistingFile, tr("Open map file for upload"),
                                           settings() ? settings()->addPath() : QString(),
                                           makeFileFilter(FilterPackage));
    if (chosen.isEmpty()) return;
    parseAndStartUpload({QUrl::fromLocalFile(chosen.first())});
    // Set once a file was chosen; a cancelled dialog has returned above and changes neither the
    // workflow code nor the remembered path.
    if (task_) task_->setWorkflowCode(SourceTask::kUploadingWorkflow);
    if (settings()) settings()->setLastAddPath(chosen.first());
}

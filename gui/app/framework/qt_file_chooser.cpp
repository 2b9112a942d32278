/*
 * Turns a FileRequest into a QFileDialog, run either in a nested event loop or as a window that
 * deletes itself; both ways share configure, so mode, options and filter mean the same in each.
 */
#include "app/framework/qt_file_chooser.h"

#include <QFileDialog>

void QtFileChooser::configure(QFileDialog& dialog, const FileRequest& request)
{
    switch (request.mode) {
    case FileRequest::Mode::ExistingFile:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileRequest::Mode::ExistingFiles:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileRequest::Mode::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    case FileRequest::Mode::SaveFile:
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Qt's option is the negative one, hence the inversion: confirmOverwrite true leaves it
        // off, and the dialog asks.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
        break;
    }
    if (!request.nameFilter.isEmpty()) dialog.setNameFilter(request.nameFilter);
}

QStringList QtFileChooser::chooseModal(const FileRequest& request)
{
    QFileDialog dialog(request.parent, request.caption, request.startFolder);
    configure(dialog, request);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

void QtFileChooser::chooseAsync(const FileRequest& request, QObject* context, Answer answer)
{
    auto* dialog = new QFileDialog(request.parent, request.caption, request.startFolder);
    configure(*dialog, request);
    // Deletion on close is deferred to the event loop, so the handler below can still read the
    // selected files.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    // As the connection's receiver, context ends it when destroyed, and answer is then not called.
    // It must not be null, or the connect fails.
    QObject::connect(dialog, &QFileDialog::finished, context,
                     [dialog, answer](int result) {
                         answer(result == QDialog::Accepted ? dialog->selectedFiles()
                                                            : QStringList());
                     });
    dialog->open();
}

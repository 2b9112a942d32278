/*
 * Routes every request through one process-wide chooser, kept as a bare pointer with a Qt fallback
 * built on first use.
 */
#include "app/framework/file_chooser.h"

#include "app/framework/qt_file_chooser.h"

namespace {

FileChooser* installedChooser = nullptr;

}  // namespace

FileChooser& FileChooser::current()
{
    static QtFileChooser qtDialogs;
    return installedChooser ? *installedChooser : qtDialogs;
}

void FileChooser::install(FileChooser* chooser)
{
    // Takes neither a lock nor ownership: the chooser must stay alive until another one or null
    // replaces it.
    installedChooser = chooser;
}

QString FileChooser::chooseFolder(const QString& caption, const QString& startFolder)
{
    FileRequest request;
    request.mode = FileRequest::Mode::Folder;
    request.caption = caption;
    request.startFolder = startFolder;
    const QStringList chosen = current().chooseModal(request);
    return chosen.isEmpty() ? QString() : chosen.first();
}

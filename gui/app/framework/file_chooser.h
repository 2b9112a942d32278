#pragma once
// The one seam through which the program asks the user for files and
// folders. Every file and folder dialog goes through FileChooser::current();
// by default that is Qt's own QFileDialog, and tests or a walkthrough tool
// install a chooser of their own.

#include <functional>

#include <QString>
#include <QStringList>

class QObject;
class QWidget;

struct FileRequest {
    enum class Mode { ExistingFile, ExistingFiles, Folder, SaveFile };

    Mode mode = Mode::ExistingFile;
    QString caption;
    QString startFolder;
    QString nameFilter;  // empty: every file
    // A save dialog asks before an existing file is chosen; off where the
    // caller decides what an existing file means.
    bool confirmOverwrite = true;
    QWidget* parent = nullptr;
};

class FileChooser {
public:
    using Answer = std::function<void(const QStringList& chosen)>;

    virtual ~FileChooser() = default;

    // Blocks until the user answers; empty when the dialog is cancelled.
    virtual QStringList chooseModal(const FileRequest& request) = 0;
    // Returns at once; `answer` runs on the main thread with the choice
    // (empty when cancelled), unless `context` is gone by then.
    virtual void chooseAsync(const FileRequest& request, QObject* context, Answer answer) = 0;

    // The chooser in use: the installed one, else Qt's dialogs.
    static FileChooser& current();
    // Installs a chooser (not owned); null goes back to Qt's dialogs.
    static void install(FileChooser* chooser);

    // A single folder chosen modally; empty when cancelled.
    static QString chooseFolder(const QString& caption, const QString& startFolder);
};

#pragma once
// A file chooser that answers from a prepared list and records every request.
// Installed for its lifetime.

#include <QList>
#include <QStringList>
#include <QTimer>

#include "app/framework/file_chooser.h"

namespace fakes {

class RecordingFileChooser : public FileChooser {
public:
    RecordingFileChooser() { FileChooser::install(this); }
    ~RecordingFileChooser() override { FileChooser::install(nullptr); }
    RecordingFileChooser(const RecordingFileChooser&) = delete;
    RecordingFileChooser& operator=(const RecordingFileChooser&) = delete;

    QStringList chooseModal(const FileRequest& request) override
    {
        requests.append(request);
        return nextAnswer();
    }
    // Answers from the event loop, as a dialog would.
    void chooseAsync(const FileRequest& request, QObject* context, Answer answer) override
    {
        requests.append(request);
        QTimer::singleShot(0, context, [answer, chosen = nextAnswer()] { answer(chosen); });
    }

    // The answers given in turn; an empty list stands for a cancelled dialog.
    QList<QStringList> answers;
    QList<FileRequest> requests;

private:
    QStringList nextAnswer() { return answers.isEmpty() ? QStringList() : answers.takeFirst(); }
};

}  // namespace fakes

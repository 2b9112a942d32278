#pragma once
// The default chooser: Qt's QFileDialog.

#include "app/framework/file_chooser.h"

class QFileDialog;

class QtFileChooser : public FileChooser {
public:
    // Sets the dialog's mode, options and filter for the request.
    static void configure(QFileDialog& dialog, const FileRequest& request);

    QStringList chooseModal(const FileRequest& request) override;
    void chooseAsync(const FileRequest& request, QObject* context, Answer answer) override;
};

#pragma once
// The default chooser: Qt's QFileDialog.

#include "app/framework/file_chooser.h"

class QtFileChooser : public FileChooser {
public:
    QStringList chooseModal(const FileRequest& request) override;
    void chooseAsync(const FileRequest& request, QObject* context, Answer answer) override;
};

#pragma once
// The walkthrough's file dialogs: each is answered with the next path of the
// list (none when it is empty), while the chooser lives.

#include <QStringList>

#include "app/framework/file_chooser.h"

class ListedChooser : public FileChooser {
public:
    ListedChooser() { FileChooser::install(this); }
    ~ListedChooser() override { FileChooser::install(nullptr); }
    ListedChooser(const ListedChooser&) = delete;
    ListedChooser& operator=(const ListedChooser&) = delete;

    QStringList answers;
    QStringList chooseModal(const FileRequest&) override
    {
        return answers.isEmpty() ? QStringList() : QStringList{answers.takeFirst()};
    }
    void chooseAsync(const FileRequest& request, QObject*, Answer answer) override { answer(chooseModal(request)); }
};

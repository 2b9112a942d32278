#pragma once
// The background loader of one task's inputs and task files.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>
#include <QString>

class LoadingThreadService : public QObject {
    Q_OBJECT

public:
    explicit LoadingThreadService(QObject* parent = nullptr);
    Q_INVOKABLE virtual void abort(bool quitApp = false);

    void startLoading();
    // Reads the task file of projectPath into the task on the calling thread.
    void loadTaskFile();

public slots:
    void setAction(int action);
    void setProjectPath(const QString& path);
};

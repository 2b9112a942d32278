#pragma once
// The background loader of one task's inputs and task files.
// For now a stand-in that logs each call and does nothing else.

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class LoadingThreadService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isCancelling READ isCancelling NOTIFY isCancellingChanged)

public:
    explicit LoadingThreadService(QObject* parent = nullptr);
    Q_INVOKABLE virtual void abort(bool quitApp = false);

    bool isLoading() const { return false; }
    bool isCancelling() const { return false; }
    void startLoading();
    // Reads the task file of projectPath into the task on the calling thread.
    void loadTaskFile();

signals:
    void isLoadingChanged(bool isLoading, bool fullModal = false);
    void isCancellingChanged(bool isCancelling);

public slots:
    void setAction(int action);
    void setUrlList(const QList<QUrl>& urlList);
    void setAppStart(bool appStart);
    void setProjectPath(const QString& path);
};

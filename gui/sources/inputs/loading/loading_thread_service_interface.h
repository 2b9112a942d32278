#pragma once
// What the pages see of a task's background loader: whether a run is in
// progress or being cancelled, and the call that aborts it. The
// LoadingThreadService gives it for the task being edited; a placeholder
// gives it while no task is selected.

#include <QThread>

class LoadingThreadServiceInterface : public QThread {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isCancelling READ isCancelling WRITE setIsCancelling NOTIFY isCancellingChanged)

public:
    using QThread::QThread;

    virtual bool isLoading() const = 0;
    virtual bool isCancelling() const = 0;

signals:
    void isLoadingChanged(bool isLoading, bool fullModal = false);
    void isCancellingChanged(bool isCancelling);

public slots:
    virtual void setIsLoading(bool loading) = 0;
    virtual void setIsCancelling(bool cancelling) = 0;
    virtual void abort(bool quitApp = false) = 0;
};

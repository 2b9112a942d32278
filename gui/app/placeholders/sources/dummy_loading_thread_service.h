#pragma once
// Stands for the LoadingThreadService of the task being edited while no task is
// selected: the pages' view of it, with neutral reads, writes that keep
// nothing, signals that are never emitted and an abort that does nothing.
// The thread is never started.

#include "sources/inputs/loading/loading_thread_service_interface.h"

class DummyLoadingThreadService : public LoadingThreadServiceInterface {
    Q_OBJECT

public:
    explicit DummyLoadingThreadService(QObject* parent = nullptr);

    bool isLoading() const override { return false; }
    bool isCancelling() const override { return false; }

public slots:
    void setIsLoading(bool) override {}
    void setIsCancelling(bool) override {}
    void abort(bool = false) override {}
};

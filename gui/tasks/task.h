#pragma once
// One job of the task queue. For now its workflow and its one TilerService.

#include <QObject>

class TilerService;

class Task : public QObject {
    Q_OBJECT

public:
    enum Workflow { None = 0, Rendering = 1, Merging = 2, Uploading = 3 };
    Q_ENUM(Workflow)

    explicit Task(QObject* parent = nullptr);

    virtual int workflow() const;
    // The task's output settings; never null.
    virtual TilerService* tiler() const;

private:
    TilerService* tiler_;
};

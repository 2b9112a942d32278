#pragma once
// The worker thread of one task's render.
// For now the least its owner needs: it runs nothing.

#include <QThread>

class TilingJob;

class TilerThread : public QThread {
    Q_OBJECT

public:
    explicit TilerThread(TilingJob* job);

    void cancel() { cancelled_ = true; }
    int isCancelled() const { return cancelled_ ? 1 : 0; }

signals:
    void progress(int stage, double done, double total);
    void error(const QString& msg);
    void done(bool success);

protected:
    void run() override {}

private:
    TilingJob* job_;
    bool cancelled_ = false;
};

#pragma once
// SIGTERM, SIGINT and SIGHUP end the program through its quit sequence
// (without the question), so that it leaves the event loop and tears down
// in order. The handlers only write to a pipe that the event loop watches,
// and the first one also starts the bound on quitting (quit_deadline.h):
// the program ends within it even while the window's thread is held. A
// second signal ends the program at once.

#include <functional>

#include <QObject>

#include "app/startup/quit_deadline.h"

class QSocketNotifier;

class QuitSignals : public QObject {
    Q_OBJECT

public:
    // `quit` runs on the main thread once the first signal came.
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    void drain();

    // Declared first: it outlives the handlers, which are reset before it goes.
    QuitDeadline deadline_;
    std::function<void()> quit_;
    QSocketNotifier* notifier_ = nullptr;
};

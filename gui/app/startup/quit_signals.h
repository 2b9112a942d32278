#pragma once
// SIGTERM, SIGINT and SIGHUP end the program through its quit sequence
// (without the question), so that it leaves the event loop and tears down
// in order. The handlers only write to a pipe that the event loop watches.

#include <functional>

#include <QObject>

class QSocketNotifier;

class QuitSignals : public QObject {
    Q_OBJECT

public:
    // `quit` runs on the main thread once per signal received.
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    void drain();

    std::function<void()> quit_;
    QSocketNotifier* notifier_ = nullptr;
};

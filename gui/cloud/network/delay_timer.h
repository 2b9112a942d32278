#pragma once
// The waits between the steps of the cloud clients (retry back-off, lookup
// repeats) go through this interface, so tests can check the delays without
// sleeping. The default runs a single-shot Qt timer.

#include <functional>
#include <memory>

class QObject;

class DelayTimer {
public:
    virtual ~DelayTimer() = default;
    // Runs `action` once after `milliseconds`, unless `context` is destroyed first.
    virtual void start(QObject* context, int milliseconds, std::function<void()> action) = 0;
};

class SingleShotDelayTimer final : public DelayTimer {
public:
    void start(QObject* context, int milliseconds, std::function<void()> action) override;
};

// One shared default timer for the clients that were given none.
std::shared_ptr<DelayTimer> defaultDelayTimer();

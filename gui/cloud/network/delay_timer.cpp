/*
 * Hands each wait to Qt's single-shot timer, whose context object drops the action if destroyed
 * first.
 */
#include "cloud/network/delay_timer.h"

#include <QTimer>

void SingleShotDelayTimer::start(QObject* context, int milliseconds, std::function<void()> action)
{
    QTimer::singleShot(milliseconds, context, std::move(action));
}

std::shared_ptr<DelayTimer> defaultDelayTimer()
{
    static const auto timer = std::make_shared<SingleShotDelayTimer>();
    return timer;
}

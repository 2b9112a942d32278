#pragma once
// Work a service hands to `runDetached` ends on its own thread and posts its
// result to the service's: a test waits for every such work to end (a
// generous backstop), then takes what was posted.

#include <QCoreApplication>

#include "app/framework/waiting_work.h"

namespace guitest {

// True once every detached work has ended and its results were delivered.
inline bool takeDetachedResults()
{
    if (!waitingWorkEnded(120000)) return false;
    QCoreApplication::processEvents();
    return true;
}

}  // namespace guitest

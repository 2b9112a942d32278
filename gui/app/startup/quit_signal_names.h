#pragma once
// The names of the termination signals in the program's messages.

#include <csignal>

// "SIGTERM", "SIGINT", "SIGHUP", or "a signal" for any other. Async-signal-safe.
constexpr const char* quitSignalName(int number)
{
    switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

#pragma once
// What GDAL says while a piece of work runs on this thread.

#include <cpl_error.h>

#include <string>

// True when the user asked for GDAL's own messages (CPL_DEBUG set and not
// "OFF"); they then go to the standard error stream as GDAL writes them.
bool gdalMessagesWanted();

// While it lives, every message GDAL reports on this thread is noted here
// (and still written out when GDAL's messages are wanted): a failure GDAL
// reports only through its error handler, with the call itself succeeding,
// is seen even when GDAL resets its last error afterwards.
class GdalMessageCatcher {
public:
    GdalMessageCatcher();
    ~GdalMessageCatcher();
    GdalMessageCatcher(const GdalMessageCatcher&) = delete;
    GdalMessageCatcher& operator=(const GdalMessageCatcher&) = delete;

    // A failure (or a fatal error) was reported.
    bool failed() const { return !failure_.empty(); }
    // The first failure's text.
    const std::string& failure() const { return failure_; }
    // The text of the last warning or failure; empty when there was none.
    const std::string& lastMessage() const { return lastMessage_; }

private:
    static void CPL_STDCALL note(CPLErr kind, CPLErrorNum number, const char* message);

    std::string failure_;
    std::string lastMessage_;
};

/*
 * Records GDAL's warnings and failures while a catcher lives: the constructor pushes note onto the
 * thread's handler stack and the destructor pops it, so catchers must end in reverse order on the
 * thread that made them.
 */
#include "job/base/gdal_messages.h"

#include <cstdlib>
#include <cstring>

bool gdalMessagesWanted()
{
    const char* debug = std::getenv("CPL_DEBUG");
    return debug && std::strcmp(debug, "OFF") != 0;
}

GdalMessageCatcher::GdalMessageCatcher()
{
    CPLPushErrorHandlerEx(&GdalMessageCatcher::note, this);
}

GdalMessageCatcher::~GdalMessageCatcher()
{
    CPLPopErrorHandler();
}

void CPL_STDCALL GdalMessageCatcher::note(CPLErr kind, CPLErrorNum number, const char* message)
{
    auto* catcher = static_cast<GdalMessageCatcher*>(CPLGetErrorHandlerUserData());
    const std::string text = message ? message : "";
    if (catcher && kind >= CE_Warning) {
        catcher->lastMessage_ = text;
        // The first failure is kept, while lastMessage_ is replaced by each later one.
        if (kind >= CE_Failure && catcher->failure_.empty()) {
            // A failure without a text is still a failure.
            catcher->failure_ = text.empty() ? "GDAL reported a failure" : text;
        }
    }
    if (gdalMessagesWanted()) CPLDefaultErrorHandler(kind, number, message);
}

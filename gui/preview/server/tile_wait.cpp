#include "preview/server/tile_wait.h"

#include <algorithm>
#include <utility>

#include "preview/sources/base/preview_reads.h"
#include "preview/sources/base/source_guard.h"

std::chrono::milliseconds TileWaitBounds::step() const
{
    // A few looks within the shorter bound, none busier than every 10 ms.
    const std::chrono::milliseconds shorter = longest.count() > 0 ? std::min(quiet, longest) : quiet;
    return std::max(shorter / 3, std::chrono::milliseconds(10));
}

TileWait::TileWait(std::shared_ptr<SourceGuard> source, TileWaitBounds bounds)
    : source_(std::move(source)), bounds_(bounds)
{
    if (bounds.longest.count() > 0) deadline_ = std::chrono::steady_clock::now() + bounds.longest;
}

void TileWait::post(std::function<void()> read, std::function<void()> dropped)
{
    // The read holds the wait: the request may go first. A read whose
    // request gave up leaves the queue, and no longer counts as its source
    // waiting for a thread.
    const std::shared_ptr<TileWait> wait = shared_from_this();
    previewReads().post(
        source_.get(),
        [wait, read = std::move(read)] {
            if (!wait->gaveUp()) read();
        },
        std::move(dropped), [wait] { return !wait->gaveUp(); });
}

bool TileWait::givesUp()
{
    if (gaveUp_) return true;
    if ((deadline_ && std::chrono::steady_clock::now() >= *deadline_) || previewReads().held(source_.get(), bounds_.quiet))
        gaveUp_ = true;
    return gaveUp_;
}

#include "job/inputs/warper_masks.h"

#include "job/base/gdal_messages.h"

namespace {

// The innermost watch of this thread; the warper runs a chunk's source read
// and masks on the thread that reads the warped dataset.
thread_local WarperMaskWatch* innermostWatch = nullptr;

}  // namespace

void watchWarperMasks(GDALWarpOptions* options)
{
    options->pfnPreWarpChunkProcessor = &WarperMaskWatch::masksBuilt;
    options->pPreWarpProcessorArg = nullptr;
}

void noteChunkSourceRead()
{
    if (innermostWatch) innermostWatch->beginMasks();
}

CPLErr WarperMaskWatch::masksBuilt(void*, void*)
{
    if (innermostWatch) innermostWatch->endMasks();
    return CE_None;
}

WarperMaskWatch::WarperMaskWatch() : outer_(innermostWatch)
{
    innermostWatch = this;
}

WarperMaskWatch::~WarperMaskWatch()
{
    masks_.reset();
    innermostWatch = outer_;
}

void WarperMaskWatch::beginMasks()
{
    // A chunk may read its source in several pieces; it is heard from the first.
    if (!masks_) masks_ = std::make_unique<GdalMessageCatcher>();
}

void WarperMaskWatch::endMasks()
{
    if (!masks_) return;
    if (masks_->failed() && failure_.empty()) failure_ = masks_->failure();
    masks_.reset();
}

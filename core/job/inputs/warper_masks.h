#pragma once
// What GDAL's warper reports while it builds the masks of a chunk.
//
// For each chunk the warper finds the source window (through its coordinate
// transformer), reads that window, builds the chunk's masks (the source's
// alpha and nodata, the cutline) and warps the pixels (through the
// transformer again). It goes on past a failure in the masks and reports it
// only as a message: a cutline GEOS cannot test the chunk against leaves the
// chunk uncut. The transformer also reports failures only as messages, one
// for each point outside the projection's domain (a latitude a little past a
// pole, say); it flags those points as failed too, and the warper goes on
// without them, as GDAL's warp tool does. So what is reported while the
// masks are built spoils the chunk, and what the transformer reports does not.
//
// The warper reports the end of a chunk's masks when its options went through
// `watchWarperMasks`; the chunk's source read, which comes right before the
// masks, begins when the source view says so (`noteChunkSourceRead`, which
// the view of stoppable_source.h calls). What the source reports while its
// read succeeds stays the source's own (the view keeps it).

#include <gdalwarper.h>

#include <memory>
#include <string>

class GdalMessageCatcher;

// Has the warper report the end of each chunk's masks.
void watchWarperMasks(GDALWarpOptions* options);

// Called by a warper's source as a read of a chunk's source window begins:
// the thread's watch hears from now until the chunk's masks are built.
void noteChunkSourceRead();

// While it lives, the first failure reported on this thread while a warper
// watched by `watchWarperMasks` built a chunk's masks is noted here.
class WarperMaskWatch {
public:
    WarperMaskWatch();
    ~WarperMaskWatch();
    WarperMaskWatch(const WarperMaskWatch&) = delete;
    WarperMaskWatch& operator=(const WarperMaskWatch&) = delete;

    bool failed() const { return !failure_.empty(); }
    // The text of the first such failure.
    const std::string& failure() const { return failure_; }

private:
    friend void watchWarperMasks(GDALWarpOptions* options);
    friend void noteChunkSourceRead();

    // The warper's pre-warp chunk processor: the chunk's masks are built.
    static CPLErr masksBuilt(void* kernel, void* argument);
    void beginMasks();
    void endMasks();

    WarperMaskWatch* outer_;
    // Hears the chunk from its source read to the end of its masks; a chunk
    // that fails before its masks are built leaves it to the destructor.
    std::unique_ptr<GdalMessageCatcher> masks_;
    std::string failure_;
};

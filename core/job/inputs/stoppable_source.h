#pragma once
// A source whose reads stop when the run is stopped. GDAL's warper reads the
// whole source window of a block in one call and heeds no progress callback
// while it does; for a huge source without overviews one such read takes
// minutes. Read through this view, the source is read in strips of a few
// hundred source rows, and a stop request ends the read between two strips
// (CPLE_UserInterrupt), so a cancel is heard within about one strip. What
// the source reports while its reads succeed stays its own: whoever watches
// the warp for failures sees only the warper's. A read through the view
// begins a chunk of the warper's (warper_masks.h).
//
// The view forwards everything else (georeferencing, nodata, colour tables,
// masks) to the source and offers no overviews of its own: reads at a
// reduced resolution are passed on whole strip by strip, and the source picks
// its overviews itself.

#include <gdal_priv.h>

#include <functional>

using StopRequest = std::function<bool()>;

// The view over the source, which it takes over; the source itself when no
// stop request is given or the view cannot be made.
GDALDatasetUniquePtr stoppableView(GDALDatasetUniquePtr source, StopRequest stopRequested);

#pragma once
// The 8-bit palette PNG writer for opaque tiles: an octree colour quantiser
// of our own followed by libpng.

#include <png.h>

// Result codes of rgba_to_png8_oct besides 0.
enum PngOctreeResult {
    kPngOctreeInvalidArgument = -1,
    kPngOctreeOutOfMemory = -2,
    kPngOctreeLibpngError = -3,
};

// Quantises height rows of width RGBA pixels (alpha ignored: the pixels are
// opaque) to at most 256 colours and writes a complete 8-bit palette PNG
// (IHDR, PLTE, an optional tEXt "Comment" with text, IDAT, IEND) through png.
// An image with at most 256 distinct colours is kept exactly. When write_fn
// is given it replaces png's output routine (png's I/O pointer is kept).
// The rows are overwritten with the palette indices. A libpng error is caught
// here (the jump target is armed inside), so png is only fit for destruction
// afterwards. 0 on success, a negative PngOctreeResult on failure. Each
// thread keeps its own quantiser state between calls.
int rgba_to_png8_oct(int width, int height, unsigned char** rows, const char* text, png_structp png,
                     png_rw_ptr write_fn, png_flush_ptr flush_fn);

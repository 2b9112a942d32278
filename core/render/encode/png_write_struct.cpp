/*
 * Writes a PNG through libpng into a byte vector and turns libpng's errors into a return value.
 * The structure is created first, setOutput then attaches the vector, and writePngImage sets the
 * header data and writes the image. When libpng fails on the way, onError stores the text in the
 * PngWriteStruct and jumps to the setjmp in writePngImage, which returns -1; the text must be read
 * before the structure is destroyed.
 */
#include "render/encode/png_write_struct.h"

#include <csetjmp>
#include <cstdio>
#include <new>

#include "render/encode/png_memory_arena.h"

namespace {

png_voidp arenaAllocate(png_structp png, png_alloc_size_t size)
{
    return static_cast<PngMemoryArena*>(png_get_mem_ptr(png))->allocate(size);
}

// The arena drops everything at once when the structure is gone.
void arenaFree(png_structp, png_voidp) {}

}  // namespace

PngWriteStruct::PngWriteStruct(PngMemoryArena* arena) : arena_(arena)
{
    if (arena_) {
        png_ = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, this, onError, onWarning, arena_,
                                         arenaAllocate, arenaFree);
    } else {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
    }
    if (png_) info_ = png_create_info_struct(png_);
}

PngWriteStruct::~PngWriteStruct()
{
    if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
    // Comes after the destroy call, which still reads the structures that live in the arena.
    if (arena_) arena_->reset();
}

void PngWriteStruct::setOutput(std::vector<uint8_t>* out)
{
    if (png_) png_set_write_fn(png_, out, writeToVector, flushNothing);
}

void PngWriteStruct::onError(png_structp png, png_const_charp message)
{
    auto* self = static_cast<PngWriteStruct*>(png_get_error_ptr(png));
    // Text longer than 191 characters is cut to fit the 192-byte buffer with its terminator.
    if (self) std::snprintf(self->message_, sizeof self->message_, "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}

void PngWriteStruct::onWarning(png_structp, png_const_charp) {}

void PngWriteStruct::writeToVector(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool appended = true;
    // An exception must not unwind through libpng's C frames, so it becomes a flag here and a
    // libpng error below.
    try {
        out->insert(out->end(), data, data + length);
    } catch (...) {
        appended = false;
    }
    // Raised outside the try block: the jump must not cross a live C++ frame.
    if (!appended) png_error(png, "Out of memory while writing the PNG");
}

void PngWriteStruct::flushNothing(png_structp) {}

int writePngImage(png_structp png, png_infop info, const PngImage& image)
{
    if (!png || !info || !image.rows || image.width <= 0 || image.height <= 0) return -1;
    // Nothing in this frame needs destruction, so jumping back here is safe.
    if (setjmp(png_jmpbuf(png))) return -1;

    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                 8, image.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (image.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, image.palette, image.paletteSize);
        if (image.paletteAlphaCount > 0) {
            png_set_tRNS(png, info, image.paletteAlpha, image.paletteAlphaCount, nullptr);
        }
    }
    if (image.comment) {
        // libpng copies the key and the text, so this local may go out of scope before
        // png_write_info writes the chunk.
        png_text text{};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<png_charp>("Comment");
        text.text = const_cast<png_charp>(image.comment);
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(image.rows));
    png_write_end(png, nullptr);
    return 0;
}

int paletteTransparencyCount(const uint8_t* alpha, int count)
{
    // PNG decoders take palette entries beyond the tRNS data as opaque, so trailing 255s can be
    // dropped: alpha {0, 255, 128, 255} with count 4 skips the last entry and returns 3.
    for (int i = count; i > 0; --i) {
        if (alpha[i - 1] != 255) return i;
    }
    return 0;
}

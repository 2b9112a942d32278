#pragma once
// One libpng write structure with its information structure, writing into a
// byte vector. The structure reports errors by recording libpng's message and
// jumping back to the jump target armed by the function that drives libpng
// (writePngImage below); warnings are dropped.

#include <cstdint>
#include <vector>

#include <png.h>

class PngMemoryArena;

class PngWriteStruct {
public:
    // With an arena, libpng and zlib take their memory from it and the arena
    // is reset when this structure is destroyed, so an arena serves one
    // structure at a time; without one they use malloc.
    explicit PngWriteStruct(PngMemoryArena* arena = nullptr);
    ~PngWriteStruct();
    PngWriteStruct(const PngWriteStruct&) = delete;
    PngWriteStruct& operator=(const PngWriteStruct&) = delete;

    // False when libpng could not create the structures.
    bool valid() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

    // Appends everything libpng writes to out.
    void setOutput(std::vector<uint8_t>* out);

    // libpng's text of the last error, "" when none happened.
    const char* errorMessage() const { return message_; }

    // The output routines installed by setOutput; the I/O pointer is the vector.
    static void writeToVector(png_structp png, png_bytep data, size_t length);
    static void flushNothing(png_structp png);

private:
    static void onError(png_structp png, png_const_charp message);
    static void onWarning(png_structp png, png_const_charp message);

    PngMemoryArena* arena_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    char message_[192] = "";
};

// One image to write: 8-bit samples, one row pointer per line.
struct PngImage {
    int width = 0;
    int height = 0;
    int colorType = PNG_COLOR_TYPE_RGB;   // PNG_COLOR_TYPE_RGB, _RGB_ALPHA or _PALETTE
    const uint8_t* const* rows = nullptr;
    const png_color* palette = nullptr;   // palette images only
    int paletteSize = 0;
    const png_byte* paletteAlpha = nullptr;
    int paletteAlphaCount = 0;            // tRNS entries; 0 writes no tRNS
    const char* comment = nullptr;        // optional tEXt "Comment"
};

// Writes a whole PNG (default compression and filters) through png, which
// must have its output set. Arms png's jump target itself, so a libpng error
// anywhere inside returns -1 and leaves png ready only for destruction.
// 0 on success.
int writePngImage(png_structp png, png_infop info, const PngImage& image);

// The number of tRNS entries a palette needs: up to and including its last
// entry that is not fully opaque.
int paletteTransparencyCount(const uint8_t* alpha, int count);

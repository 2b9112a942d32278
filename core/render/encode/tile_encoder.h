#pragma once
// A worker's tile encoder: turns a finished TileBuffer into the bytes of one
// tile (JPEG, PNG true colour or palette, WebP) in memory, in the format the
// job's tile format selection chooses for it. Every library state, the row
// block and the PNG memory are made once and reused for every tile; one
// encoder serves one thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "job/base/error_info.h"
#include "job/options/option_types.h"
#include "job/watermark_image.h"
#include "render/encode/image_quantizer.h"
#include "render/encode/jpeg_compressor.h"
#include "render/encode/png_memory_arena.h"
#include "render/encode/tile_format.h"
#include "render/encode/webp_picture_encoder.h"
#include "render/pixels/tile_buffer.h"

class TilingJob;

// Why the last encode failed: the library and its own error code and text.
struct EncoderFailure {
    std::string library;  // "libjpeg", "libpng", "libwebp", "pngoctree", "encoder"
    int code = 0;
    std::string message;
};

class TileEncoder {
public:
    // Settings are read from the job once; later changes to the job do not
    // reach this encoder.
    TileEncoder(const TilingJob& job, int tileWidth, int tileHeight);
    // An encoder for the job's prepared tile size (its configured size when
    // it has not been prepared).
    static std::unique_ptr<TileEncoder> create(const TilingJob& job);
    static void destroy(std::unique_ptr<TileEncoder>& encoder) { encoder.reset(); }
    ~TileEncoder();
    TileEncoder(const TileEncoder&) = delete;
    TileEncoder& operator=(const TileEncoder&) = delete;

    // The file extension of the tile (a constant text, "" for the hybrid kind
    // without extensions) and whether it is encoded without transparency.
    // 0, or -1 when the chosen format is WebP and WebP is not available.
    int tileExtension(const TileBuffer& tile, const char** extension, int* opaque) const;

    // Encodes the tile into out, replacing its contents (its capacity is
    // kept, so a vector reused by the caller stops allocating). 0, or a
    // negative value; the reason is in lastFailure() and, when error is not
    // null, in error as (1, 0) with the library's code and text.
    int encode(const TileBuffer& tile, std::vector<uint8_t>* out, ErrorInfo* error = nullptr);

    const EncoderFailure& lastFailure() const { return failure_; }
    bool webpAvailable() const { return webp_.available(); }
    const WebPConfig& webpConfig() const { return webp_.config(); }
    int tileWidth() const { return width_; }
    int tileHeight() const { return height_; }
    const TileFormatSelection& formatSelection() const { return selection_; }

    // Draws the job's watermark onto the rows (RGB or RGBA) when it has one.
    void applyWatermark(uint8_t* const* rows, bool rgba);

private:
    int encodeJpeg(const TileBuffer& tile, std::vector<uint8_t>* out);
    int encodePng(const TileBuffer& tile, int format, std::vector<uint8_t>* out);
    int encodeOctreePng(const TileBuffer& tile, std::vector<uint8_t>* out);
    int encodeWebp(const TileBuffer& tile, bool rgba, std::vector<uint8_t>* out);
    int quantizeRows(QuantizedPalette* palette);
    int writePng(int colorType, const uint8_t* const* rows, const QuantizedPalette* palette,
                 std::vector<uint8_t>* out);

    // Rows for the encoders, each 4 x width bytes long (see the .cpp).
    void fillRgb(const TileBuffer& tile);
    void fillRgbOverBackground(const TileBuffer& tile);
    void fillOpaqueRgba(const TileBuffer& tile);
    void fillRgba(const TileBuffer& tile);

    int fail(const char* library, int code, const std::string& message);

    const TilingJob& job_;
    int width_;
    int height_;
    TileFormatSelection selection_;
    RgbColor background_;
    std::shared_ptr<const WatermarkImage> watermark_;
    int watermarkOpacity_;
    uint32_t watermarkSeed_;

    std::vector<uint8_t> rowBlock_;   // 4 x width x height bytes
    std::vector<uint8_t*> rows_;      // height pointers into rowBlock_
    std::vector<uint8_t> indexBlock_; // width x height palette indices, made on first use
    std::vector<uint8_t*> indexRows_;

    JpegCompressor jpeg_;
    ImageQuantizer quantizer_;
    WebpPictureEncoder webp_;
    PngMemoryArena pngMemory_;
    EncoderFailure failure_;
};

/*
 * Turns one tile's pixel planes into compressed bytes. encode asks chooseTileFormat for the
 * format, and the chosen path converts the planes into the shared row block, draws the watermark
 * there and hands the rows to the library. Each tile overwrites the row block, so no pixels carry
 * over and two encodes must not overlap. Failures are recorded through fail, and encode copies
 * them into the caller's ErrorInfo.
 */
#include "render/encode/tile_encoder.h"

#include "render/pixels/tile_rows.h"

#include <atomic>
#include <new>

#include "job/tiling_job.h"
#include "render/encode/png_octree.h"
#include "render/encode/png_write_struct.h"
#include "render/pixels/watermark_blend.h"

namespace {

JpegCompressor::Settings jpegSettings(const TilingJob& job, int width, int height)
{
    JpegCompressor::Settings settings;
    settings.width = width;
    settings.height = height;
    settings.quality = job.jpegQuality();
    settings.progressive = job.garmin() == 0;
    return settings;
}

WebpOptions webpOptions(const TilingJob& job)
{
    WebpOptions options;
    options.quality = static_cast<float>(job.webpQuality());
    options.method = job.webpMethod();
    options.alphaQuality = job.webpAlphaQuality();
    options.lossless = job.webpLossless();
    int preset = 0;
    // A return of 0 is taken to mean that the option was set; otherwise options.preset stays empty
    // and the WebP encoder keeps its default preset. The three calls below need just that return
    // code, so they pass no destination.
    if (job.getWebpPreset(&preset) == 0) options.preset = preset;
    options.methodExplicit = job.getWebpMethod(nullptr) == 0;
    options.alphaQualityExplicit = job.getWebpAlphaQuality(nullptr) == 0;
    options.losslessExplicit = job.getWebpLossless(nullptr) == 0;
    return options;
}

// Any per-encoder value will do; distinct values give each worker its own
// sequence of watermark placements.
uint32_t nextWatermarkSeed()
{
    // The multiplier is odd, so the counts 1, 2, 3 and so on give different 32-bit products until
    // the counter wraps: the first seed is 0x9E3779B9, the second 0x3C6EF372. Relaxed order is
    // enough because nothing but the uniqueness of the count matters.
    static std::atomic<uint32_t> encoders{0};
    return 0x9E3779B9u * (encoders.fetch_add(1, std::memory_order_relaxed) + 1);
}

}  // namespace

// The job is also kept by reference and read again by fillRgb and fillRgba, so it must outlive the
// encoder. The size is fixed here, and encode refuses tiles of any other size because the row
// block could not hold them or would be partly stale.
TileEncoder::TileEncoder(const TilingJob& job, int tileWidth, int tileHeight)
    : job_(job),
      width_(tileWidth),
      height_(tileHeight),
      selection_(job.tileFormat()),
      background_(job.backgroundColor()),
      watermark_(job.watermarkImage()),
      watermarkOpacity_(job.watermarkOpacity()),
      watermarkSeed_(nextWatermarkSeed()),
      rowBlock_(static_cast<size_t>(tileWidth) * tileHeight * 4),
      rows_(static_cast<size_t>(tileHeight)),
      jpeg_(jpegSettings(job, tileWidth, tileHeight)),
      quantizer_(job.quantQuality(), job.quantSpeed()),
      webp_(tileWidth, tileHeight, webpOptions(job))
{
    // Every row has room for four bytes per pixel, so RGB and RGBA share the same pointers. For a
    // 256 x 256 tile the stride is 1024, the block has 262144 bytes and rows_[3] points at offset
    // 3072. The block must not be resized later, or these pointers would dangle.
    const size_t stride = static_cast<size_t>(width_) * 4;
    for (size_t y = 0; y < rows_.size(); ++y) rows_[y] = rowBlock_.data() + y * stride;
}

std::unique_ptr<TileEncoder> TileEncoder::create(const TilingJob& job)
{
    if (const TileGrid* grid = job.preparedGrid()) {
        return std::make_unique<TileEncoder>(job, grid->tileWidth, grid->tileHeight);
    }
    const TileSize size = job.tileSize();
    return std::make_unique<TileEncoder>(job, size.width, size.height);
}

TileEncoder::~TileEncoder() = default;

int TileEncoder::tileExtension(const TileBuffer& tile, const char** extension, int* opaque) const
{
    const TileFormatChoice choice = chooseTileFormat(selection_, tile.hasTransparency);
    // On this return neither output is written. Otherwise either pointer may be null when the
    // caller does not need that value.
    if (isWebpFormat(choice.format) && !webp_.available()) return -1;
    if (extension) *extension = tileFileExtension(selection_, choice);
    if (opaque) *opaque = choice.opaque;
    return 0;
}

int TileEncoder::encode(const TileBuffer& tile, std::vector<uint8_t>* out, ErrorInfo* error)
{
    // Cleared first so that lastFailure never reports the failure of an earlier tile.
    failure_.library.clear();
    failure_.code = 0;
    failure_.message.clear();
    int result = -1;
    try {
        if (!out) {
            result = fail("encoder", 0, "No output buffer");
        } else if (tile.width() != width_ || tile.height() != height_) {
            result = fail("encoder", 0, "The tile's size differs from the encoder's");
        } else {
            const TileFormatChoice choice = chooseTileFormat(selection_, tile.hasTransparency);
            // The octree test has to come before isPngFormat, which also accepts png8 and png8a
            // and would send those tiles to the other quantiser. WebP gets RGBA rows only when
            // choice.opaque is 0: a webp32 tile without transparency is encoded as RGB.
            if (choice.format == kFormatJpeg) {
                result = encodeJpeg(tile, out);
            } else if (isWebpFormat(choice.format)) {
                result = encodeWebp(tile, choice.opaque == 0, out);
            } else if (choice.octree) {
                result = encodeOctreePng(tile, out);
            } else if (isPngFormat(choice.format)) {
                result = encodePng(tile, choice.format, out);
            } else {
                result = fail("encoder", choice.format, "Unknown tile format");
            }
        }
    } catch (const std::bad_alloc&) {
        // The exception may come after some bytes were appended, so a partial tile is dropped.
        if (out) out->clear();
        result = fail("encoder", 0, "Out of memory");
    }
    if (result != 0 && error) {
        setError(error, 1, 0,
                 formatText("Tile encoding failed (%s error %d): %s", failure_.library.c_str(), failure_.code,
                            failure_.message.c_str()));
    }
    return result;
}

int TileEncoder::fail(const char* library, int code, const std::string& message)
{
    // The constant -1 lets callers record the reason and leave in one return statement.
    failure_.library = library;
    failure_.code = code;
    failure_.message = message;
    return -1;
}

void TileEncoder::applyWatermark(uint8_t* const* rows, bool rgba)
{
    if (!watermark_) return;
    // The seed lives in the encoder and is passed by address, so a value written there by the
    // blend carries over to the next tile.
    blendWatermark(rows, width_, height_, *watermark_, watermarkOpacity_, rgba, &watermarkSeed_);
}

int TileEncoder::encodeJpeg(const TileBuffer& tile, std::vector<uint8_t>* out)
{
    // JPEG has no alpha channel, so transparent pixels must be composited before the watermark is
    // drawn.
    if (tile.hasTransparency) {
        fillRgbOverBackground(tile);
    } else {
        fillRgb(tile);
    }
    applyWatermark(rows_.data(), false);
    if (jpeg_.compress(rows_.data(), out) != 0) {
        return fail("libjpeg", jpeg_.errorCode(),
                    jpeg_.ready() ? jpeg_.errorMessage() : "The JPEG compressor could not be set up");
    }
    return 0;
}

int TileEncoder::encodePng(const TileBuffer& tile, int format, std::vector<uint8_t>* out)
{
    const bool transparent = tile.hasTransparency != 0;
    switch (format) {
    case kFormatPng8:
    case kFormatPng8q: {
        // The quantiser takes four-byte pixels, so even a tile that loses its transparency is
        // filled as RGBA. Called from encode, png8 arrives here only with transparency, since png8
        // tiles without it take the octree path; png8q arrives with either.
        if (transparent) {
            fillOpaqueRgba(tile);
        } else {
            fillRgba(tile);
        }
        applyWatermark(rows_.data(), true);
        QuantizedPalette palette;
        // Falls back to true colour when quantising fails. The nested call refills the rows from
        // the tile, so the watermark is not drawn twice, and the file extension stays ".png".
        if (quantizeRows(&palette) != 0) return encodePng(tile, kFormatPng24, out);
        return writePng(PNG_COLOR_TYPE_PALETTE, indexRows_.data(), &palette, out);
    }
    case kFormatPng8a:
    case kFormatPng8qa: {
        fillRgba(tile);
        applyWatermark(rows_.data(), true);
        QuantizedPalette palette;
        // The fallback is png32 here, so a transparent tile keeps its alpha.
        if (quantizeRows(&palette) != 0) return encodePng(tile, kFormatPng32, out);
        return writePng(PNG_COLOR_TYPE_PALETTE, indexRows_.data(), &palette, out);
    }
    case kFormatPng24:
        if (transparent) {
            fillRgbOverBackground(tile);
        } else {
            fillRgb(tile);
        }
        applyWatermark(rows_.data(), false);
        return writePng(PNG_COLOR_TYPE_RGB, rows_.data(), nullptr, out);
    default:  // png32: RGB when the tile is opaque
        if (transparent) {
            fillRgba(tile);
            applyWatermark(rows_.data(), true);
            return writePng(PNG_COLOR_TYPE_RGB_ALPHA, rows_.data(), nullptr, out);
        }
        fillRgb(tile);
        applyWatermark(rows_.data(), false);
        return writePng(PNG_COLOR_TYPE_RGB, rows_.data(), nullptr, out);
    }
}

// Indices go to a block of their own: libimagequant may read the RGBA rows
// again while it writes the indices.
int TileEncoder::quantizeRows(QuantizedPalette* palette)
{
    if (indexBlock_.empty()) {
        indexBlock_.resize(static_cast<size_t>(width_) * height_);
        indexRows_.resize(static_cast<size_t>(height_));
        // Index rows are packed at one byte per pixel, unlike the pixel rows: with width 256,
        // index row 3 starts at offset 768.
        for (size_t y = 0; y < indexRows_.size(); ++y) indexRows_[y] = indexBlock_.data() + y * width_;
    }
    return quantizer_.quantize(rows_.data(), width_, height_, indexRows_.data(), palette);
}

int TileEncoder::writePng(int colorType, const uint8_t* const* rows, const QuantizedPalette* palette,
                          std::vector<uint8_t>* out)
{
    out->clear();
    // Leaving this function destroys the structure and resets the arena, which makes its memory
    // available for the next tile. No second structure may use pngMemory_ while this one exists.
    PngWriteStruct png(&pngMemory_);
    if (!png.valid()) return fail("libpng", 0, "Can't create the PNG write structure");
    png.setOutput(out);

    PngImage image;
    image.width = width_;
    image.height = height_;
    image.colorType = colorType;
    image.rows = rows;
    // The image borrows the caller's palette arrays, which stay alive until this call returns.
    // True colour passes null and writes neither PLTE nor tRNS.
    if (palette) {
        image.palette = palette->colors.data();
        image.paletteSize = palette->count;
        image.paletteAlpha = palette->alpha.data();
        image.paletteAlphaCount = paletteTransparencyCount(palette->alpha.data(), palette->count);
    }
    if (writePngImage(png.png(), png.info(), image) != 0) {
        out->clear();
        // The message is stored inside png, so fail must copy it before png goes out of scope.
        return fail("libpng", 0, png.errorMessage());
    }
    return 0;
}

int TileEncoder::encodeOctreePng(const TileBuffer& tile, std::vector<uint8_t>* out)
{
    out->clear();
    // Only tiles without transparency reach this path, so no compositing over the background is
    // needed, even for png8.
    fillRgba(tile);
    applyWatermark(rows_.data(), true);
    PngWriteStruct png(&pngMemory_);
    if (!png.valid()) return fail("libpng", 0, "Can't create the PNG write structure");
    png.setOutput(out);
    const int result = rgba_to_png8_oct(width_, height_, rows_.data(), nullptr, png.png(),
                                        PngWriteStruct::writeToVector, PngWriteStruct::flushNothing);
    if (result != 0) {
        out->clear();
        // An empty message means libpng recorded no error, so a general text is used. The -1 from
        // fail is dropped, and the quantiser's own code is returned.
        fail("pngoctree", result, *png.errorMessage() ? png.errorMessage() : "Octree quantisation failed");
    }
    return result;
}

int TileEncoder::encodeWebp(const TileBuffer& tile, bool rgba, std::vector<uint8_t>* out)
{
    if (!webp_.available()) {
        out->clear();
        return fail("libwebp", 0, "WebP is not available");
    }
    if (rgba) {
        fillRgba(tile);
    } else if (tile.hasTransparency) {
        fillRgbOverBackground(tile);
    } else {
        fillRgb(tile);
    }
    applyWatermark(rows_.data(), rgba);
    // The stride is 4 x width even for RGB: at width 256 a row uses 768 of its 1024 bytes and the
    // rest is skipped.
    if (webp_.encode(rowBlock_.data(), width_ * 4, rgba, out) != 0) {
        return fail("libwebp", webp_.errorCode(), "WebP encoding failed");
    }
    return 0;
}

// Row conversions: pixel i of the planes becomes pixel i of its row; rows are
// 4 x width bytes apart whatever the pixel size.

void TileEncoder::fillRgb(const TileBuffer& tile)
{
    planesToRgb(job_, tile, rows_.data());
}

void TileEncoder::fillRgbOverBackground(const TileBuffer& tile)
{
    planesToRgbOverBackground(background_, tile, rows_.data());
}

// Serves png8 and png8q, which cannot carry transparency but still need four-byte pixels for the
// quantiser.
void TileEncoder::fillOpaqueRgba(const TileBuffer& tile)
{
    planesToOpaqueRgba(background_, tile, rows_.data());
}

void TileEncoder::fillRgba(const TileBuffer& tile)
{
    planesToRgba(job_, tile, rows_.data());
}

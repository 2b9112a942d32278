/*
 * Turns PNG, JPEG and WebP bytes in memory into 8-bit RGBA pixels and a few header facts.
 * readPng() and readJpeg() own the library state and leave the decoding to decodePng() and
 * decodeJpeg(), which hold the setjmp points: a library error jumps back there, the helper returns
 * false and the caller still reaches its clean-up. readWebp() needs no jump, since libwebp reports
 * failure by its return values. sniff() stands apart and looks only at the leading bytes.
 */
#include "testkit/image_decoding.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

namespace decoding {

namespace {

// The read position for readFromMemory(). The bytes are borrowed and must outlive the decoding.
struct MemoryReader {
    const std::vector<uint8_t>* bytes;
    size_t offset = 0;
};

void readFromMemory(png_structp png, png_bytep data, size_t length)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // libpng expects exactly `length` bytes or an error. With 100 bytes, offset 96 and length 8
    // the sum is 104, so png_error() jumps to decodePng()'s setjmp and never returns here.
    if (reader->offset + length > reader->bytes->size()) png_error(png, "read past the end");
    std::memcpy(data, reader->bytes->data() + reader->offset, length);
    reader->offset += length;
}

// Only plain data lives in this frame, so libpng may jump back into it.
bool decodePng(png_structp png, png_infop info, Png* out, std::vector<png_bytep>* rows)
{
    // An error in a later libpng call arrives here as a second, non-zero return. `out` may be
    // partly filled by then, so only `ok` tells whether its pixels count.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    out->width = static_cast<int>(png_get_image_width(png, info));
    out->height = static_cast<int>(png_get_image_height(png, info));
    out->colorType = png_get_color_type(png, info);
    out->bitDepth = png_get_bit_depth(png, info);
    png_colorp palette = nullptr;
    if (png_get_PLTE(png, info, &palette, &out->paletteSize) == 0) out->paletteSize = 0;
    png_bytep trans = nullptr;
    int transCount = 0;
    if (png_get_tRNS(png, info, &trans, &transCount, nullptr) != 0) {
        out->hasTrns = true;
        // Only a palette image has an alpha list here; for grey or RGB images libpng gives a
        // transparent colour instead and `trans` stays null. The list may be shorter than the
        // palette.
        if (trans) out->paletteAlpha.assign(trans, trans + transCount);
    }
    png_textp texts = nullptr;
    int textCount = 0;
    // Asked before the pixels are read, so these are the text chunks that stand ahead of the image
    // data.
    png_get_text(png, info, &texts, &textCount);
    for (int i = 0; i < textCount; ++i) {
        out->textKeys.emplace_back(texts[i].key);
        out->textValues.emplace_back(texts[i].text);
    }
    // The header facts are taken above because png_read_update_info() changes them to describe the
    // converted output. Together these steps turn palette, grey and 16-bit images into four bytes
    // per pixel, with alpha 255 where the file has none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    out->rgba.resize(static_cast<size_t>(out->width) * out->height * 4);
    rows->resize(static_cast<size_t>(out->height));
    // The row pointers lead into rgba, so it must have its final size first. At width 256, row 2
    // starts at byte 2 * 256 * 4 = 2048.
    for (int y = 0; y < out->height; ++y) (*rows)[y] = out->rgba.data() + static_cast<size_t>(y) * out->width * 4;
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    return true;
}

// `manager` must stay the first member: jpegErrorExit() gets a pointer to it and casts that to the
// whole struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the test process. It must not return, hence
// the jump to decodeJpeg().
void jpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

bool decodeJpeg(jpeg_decompress_struct* info, const std::vector<uint8_t>& bytes, Jpeg* out, JpegErrors* errors)
{
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(info, TRUE);
    out->progressive = jpeg_has_multiple_scans(info) != 0;
    // Must stand between jpeg_read_header(), which sets a default colour space, and
    // jpeg_start_decompress(), which fixes it.
    info->out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(info);
    out->width = static_cast<int>(info->output_width);
    out->height = static_cast<int>(info->output_height);
    // The count in the file, such as 1 for grey or 3 for YCbCr, not the four of the output.
    out->components = info->num_components;
    out->rgba.resize(static_cast<size_t>(out->width) * out->height * 4);
    // jpeg_read_scanlines() advances output_scanline, which both ends the loop and picks the next
    // row.
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = out->rgba.data() + static_cast<size_t>(info->output_scanline) * out->width * 4;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}

}  // namespace

Png readPng(const std::vector<uint8_t>& bytes)
{
    Png out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    MemoryReader reader{&bytes};
    std::vector<png_bytep> rows;
    if (info) {
        png_set_read_fn(png, &reader, readFromMemory);
        out.ok = decodePng(png, info, &out, &rows);
    }
    if (!out.ok) out.error = "not a readable PNG";
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return out;
}

Jpeg readJpeg(const std::vector<uint8_t>& bytes)
{
    Jpeg out;
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    // The error handler has to be in place before decodeJpeg(), since even creating the
    // decompressor can report an error.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    out.ok = decodeJpeg(&info, bytes, &out, &errors);
    if (!out.ok) out.error = "not a readable JPEG";
    jpeg_destroy_decompress(&info);
    return out;
}

Webp readWebp(const std::vector<uint8_t>& bytes)
{
    Webp out;
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return out;
    out.hasAlpha = features.has_alpha != 0;
    // libwebp numbers the formats: 1 is lossy, 2 lossless, 0 undefined or mixed.
    out.lossless = features.format == 2;
    uint8_t* pixels = WebPDecodeRGBA(bytes.data(), bytes.size(), &out.width, &out.height);
    if (!pixels) return out;
    // The pixels belong to libwebp, so they are copied out before WebPFree() releases them.
    out.rgba.assign(pixels, pixels + static_cast<size_t>(out.width) * out.height * 4);
    WebPFree(pixels);
    out.ok = true;
    return out;
}

std::string sniff(const std::vector<uint8_t>& bytes)
{
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0) return "png";
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return "jpeg";
    // A RIFF file has its size in bytes 4 to 7, which are skipped, and its kind in bytes 8 to 11.
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "WEBP", 4) == 0) {
        return "webp";
    }
    return "";
}

}  // namespace decoding

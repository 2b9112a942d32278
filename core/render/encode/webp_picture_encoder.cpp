/*
 * Builds one libwebp configuration and then runs each tile through the same picture: import the
 * rows, encode, append the output to the vector. If a setup step fails, the constructor returns
 * early, available_ stays false and encode refuses to run.
 */
#include "render/encode/webp_picture_encoder.h"

namespace {

void applyOptionValues(WebPConfig& config, const WebpOptions& options, bool onlyExplicit)
{
    if (!onlyExplicit || options.methodExplicit) config.method = options.method;
    if (!onlyExplicit || options.alphaQualityExplicit) config.alpha_quality = options.alphaQuality;
    if (!onlyExplicit || options.losslessExplicit) config.lossless = options.lossless;
}

}  // namespace

WebpPictureEncoder::WebpPictureEncoder(int width, int height, const WebpOptions& options)
    : width_(width), height_(height)
{
    if (!WebPConfigPreset(&config_, WEBP_PRESET_DEFAULT, 75.0f)) return;
    config_.quality = options.quality;
    applyOptionValues(config_, options, false);
    if (options.preset) {
        // A preset overwrites the whole configuration, so the explicit values are applied again
        // after it. With method 6 given explicitly and alpha quality not, method returns to 6 and
        // alpha quality keeps the preset's value.
        if (!WebPConfigPreset(&config_, static_cast<WebPPreset>(*options.preset), options.quality)) return;
        applyOptionValues(config_, options, true);
    }
    if (!WebPPictureInit(&picture_)) return;
    // Tells the destructor that the picture may be freed.
    pictureInitialised_ = true;
    picture_.width = width_;
    picture_.height = height_;
    picture_.use_argb = 1;
    available_ = true;
}

WebpPictureEncoder::~WebpPictureEncoder()
{
    if (pictureInitialised_) WebPPictureFree(&picture_);
}

int WebpPictureEncoder::encode(const uint8_t* pixels, int stride, bool rgba, std::vector<uint8_t>* out)
{
    if (!available_) return -1;
    out->clear();
    errorCode_ = VP8_ENC_OK;
    picture_.writer = writeToVector;
    // Set on every call, since each tile may come with another vector.
    picture_.custom_ptr = out;
    // A lossy encode leaves the picture in YUV; ask for ARGB again.
    picture_.use_argb = 1;
    const int imported = rgba ? WebPPictureImportRGBA(&picture_, pixels, stride)
                              : WebPPictureImportRGB(&picture_, pixels, stride);
    if (!imported || !WebPEncode(&config_, &picture_)) {
        // If the picture still says OK after a failure, out of memory is reported, so errorCode()
        // never shows success here.
        errorCode_ = picture_.error_code != VP8_ENC_OK ? picture_.error_code : VP8_ENC_ERROR_OUT_OF_MEMORY;
        out->clear();
        return -1;
    }
    return 0;
}

int WebpPictureEncoder::writeToVector(const uint8_t* data, size_t size, const WebPPicture* picture)
{
    auto* out = static_cast<std::vector<uint8_t>*>(picture->custom_ptr);
    // An exception must not pass through libwebp's C frames; returning 0 makes WebPEncode fail
    // instead.
    try {
        out->insert(out->end(), data, data + size);
    } catch (...) {
        return 0;
    }
    return 1;
}

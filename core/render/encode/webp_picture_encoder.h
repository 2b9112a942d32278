#pragma once
// One libwebp configuration and picture, encoding RGB or RGBA rows into a
// byte vector. Settings are made once; the picture is reused for every tile.

#include <cstdint>
#include <optional>
#include <vector>

#include <webp/encode.h>

struct WebpOptions {
    float quality = 75.0f;
    int method = 1;
    int alphaQuality = 100;
    int lossless = 0;
    // A preset replaces every value but the quality; the explicitly given
    // method, alpha quality and lossless flag are put back over it.
    std::optional<int> preset;
    bool methodExplicit = false;
    bool alphaQualityExplicit = false;
    bool losslessExplicit = false;
};

class WebpPictureEncoder {
public:
    WebpPictureEncoder(int width, int height, const WebpOptions& options);
    ~WebpPictureEncoder();
    WebpPictureEncoder(const WebpPictureEncoder&) = delete;
    WebpPictureEncoder& operator=(const WebpPictureEncoder&) = delete;

    // False when the configuration or the picture could not be initialised.
    bool available() const { return available_; }
    const WebPConfig& config() const { return config_; }

    // Encodes rows (one block, stride bytes apart, 3 or 4 bytes per pixel)
    // into out, replacing its contents. 0, or -1 with errorCode() holding
    // libwebp's WebPEncodingError.
    int encode(const uint8_t* pixels, int stride, bool rgba, std::vector<uint8_t>* out);

    int errorCode() const { return errorCode_; }

private:
    static int writeToVector(const uint8_t* data, size_t size, const WebPPicture* picture);

    WebPConfig config_{};
    WebPPicture picture_{};
    int width_;
    int height_;
    bool available_ = false;
    bool pictureInitialised_ = false;
    int errorCode_ = VP8_ENC_OK;
};

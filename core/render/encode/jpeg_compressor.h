#pragma once
// One libjpeg compressor writing baseline or progressive RGB JPEGs into a
// byte vector. Its settings are made once; each compression reuses it. A
// library error jumps back into compress() (it never ends the process),
// aborts the image and leaves the compressor ready for the next one.

#include <csetjmp>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs size_t and FILE
#include <vector>

#include <jpeglib.h>

class JpegCompressor {
public:
    struct Settings {
        int width = 256;
        int height = 256;
        int quality = 85;
        bool progressive = true;
    };

    explicit JpegCompressor(const Settings& settings);
    ~JpegCompressor();
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;

    // False when the library could not be set up; compress() then fails.
    bool ready() const { return ready_; }

    // Compresses height rows of width RGB pixels (3 bytes each) into out,
    // replacing its contents; out grows by doubling as needed. 0, or -1 with
    // errorCode() and errorMessage() holding libjpeg's code and text.
    int compress(const uint8_t* const* rows, std::vector<uint8_t>* out);

    int errorCode() const { return error_.code; }
    const char* errorMessage() const { return error_.message; }

    // Size the output vector is given when it arrives with less capacity.
    static constexpr size_t kInitialOutputSize = 16 * 1024;

private:
    struct ErrorManager {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
        int code = 0;
        char message[JMSG_LENGTH_MAX] = "";
    };
    struct Destination {
        jpeg_destination_mgr manager;
        std::vector<uint8_t>* out = nullptr;
    };

    int setUp(const Settings& settings);
    static void onErrorExit(j_common_ptr info);
    static void onOutputMessage(j_common_ptr info);
    static void initDestination(j_compress_ptr info);
    static boolean emptyOutputBuffer(j_compress_ptr info);
    static void termDestination(j_compress_ptr info);

    jpeg_compress_struct info_{};
    ErrorManager error_{};
    Destination destination_{};
    int height_ = 0;
    bool created_ = false;
    bool ready_ = false;
};

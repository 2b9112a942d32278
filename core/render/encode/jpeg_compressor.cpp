#include "render/encode/jpeg_compressor.h"

#include <algorithm>

#include <jerror.h>

JpegCompressor::JpegCompressor(const Settings& settings)
{
    info_.err = jpeg_std_error(&error_.manager);
    error_.manager.error_exit = onErrorExit;
    error_.manager.output_message = onOutputMessage;
    destination_.manager.init_destination = initDestination;
    destination_.manager.empty_output_buffer = emptyOutputBuffer;
    destination_.manager.term_destination = termDestination;
    ready_ = setUp(settings) == 0;
}

JpegCompressor::~JpegCompressor()
{
    if (created_) jpeg_destroy_compress(&info_);
}

// Nothing in the frames between here and libjpeg needs destruction, so the
// error manager may jump back to this function.
int JpegCompressor::setUp(const Settings& settings)
{
    if (setjmp(error_.jump)) return -1;
    created_ = true;  // destroying a half-created compressor is safe
    jpeg_create_compress(&info_);
    info_.dest = &destination_.manager;
    info_.image_width = static_cast<JDIMENSION>(settings.width);
    info_.image_height = static_cast<JDIMENSION>(settings.height);
    info_.input_components = 3;
    info_.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info_);
    jpeg_set_quality(&info_, settings.quality, TRUE);
    if (settings.progressive) jpeg_simple_progression(&info_);
    height_ = settings.height;
    return 0;
}

int JpegCompressor::compress(const uint8_t* const* rows, std::vector<uint8_t>* out)
{
    if (!ready_) return -1;
    error_.code = 0;
    error_.message[0] = '\0';
    // Grown here, where an allocation failure may still throw to the caller.
    out->resize(std::max(out->capacity(), kInitialOutputSize));
    destination_.out = out;

    if (setjmp(error_.jump)) {
        jpeg_abort_compress(&info_);
        out->clear();
        return -1;
    }
    jpeg_start_compress(&info_, TRUE);
    jpeg_write_scanlines(&info_, const_cast<JSAMPARRAY>(rows), static_cast<JDIMENSION>(height_));
    jpeg_finish_compress(&info_);
    return 0;
}

void JpegCompressor::onErrorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    error->code = error->manager.msg_code;
    (*error->manager.format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings and trace messages are not shown.
void JpegCompressor::onOutputMessage(j_common_ptr) {}

void JpegCompressor::initDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<Destination*>(info->dest);
    destination->manager.next_output_byte = destination->out->data();
    destination->manager.free_in_buffer = destination->out->size();
}

// The whole buffer is full: double it and continue after what is written.
boolean JpegCompressor::emptyOutputBuffer(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<Destination*>(info->dest);
    std::vector<uint8_t>& out = *destination->out;
    const size_t written = out.size();
    bool grown = true;
    try {
        out.resize(written * 2);
    } catch (...) {
        grown = false;
    }
    // Raised outside the try block: the jump must not cross a live C++ frame.
    if (!grown) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    destination->manager.next_output_byte = out.data() + written;
    destination->manager.free_in_buffer = out.size() - written;
    return TRUE;
}

void JpegCompressor::termDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<Destination*>(info->dest);
    destination->out->resize(destination->out->size() - destination->manager.free_in_buffer);
}

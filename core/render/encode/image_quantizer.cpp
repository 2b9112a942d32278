#include "render/encode/image_quantizer.h"

#include <algorithm>
#include <memory>

#include <libimagequant.h>

#include "render/encode/quantizer_memory.h"

#if VELMORA_HAS_OPENMP_RUNTIME
#include <omp.h>
#endif

namespace {

struct ImageDeleter {
    void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultDeleter {
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};
using ImageHandle = std::unique_ptr<liq_image, ImageDeleter>;
using ResultHandle = std::unique_ptr<liq_result, ResultDeleter>;

// Every worker has its own encoder and the workers already fill the
// processors: the library's own OpenMP team would only add threads that spin
// between its parallel loops. The setting belongs to the calling thread.
void keepLibraryOnThisThread()
{
#if VELMORA_HAS_OPENMP_RUNTIME
    omp_set_num_threads(1);
#endif
}

}  // namespace

ImageQuantizer::ImageQuantizer(int quality, int speed)
    : attributes_(liq_attr_create_with_allocator(quantizerAllocate, quantizerRelease))
{
    if (!attributes_) return;
    errorCode_ = liq_set_quality(attributes_, std::max(0, quality - 15), quality);
    if (errorCode_ == LIQ_OK) errorCode_ = liq_set_speed(attributes_, speed);
}

ImageQuantizer::~ImageQuantizer()
{
    if (attributes_) liq_attr_destroy(attributes_);
}

int ImageQuantizer::quantize(const uint8_t* const* rgbaRows, int width, int height,
                             uint8_t* const* indexRows, QuantizedPalette* palette)
{
    if (!attributes_) return errorCode_ = -1;
    keepLibraryOnThisThread();
    // Outlives the image and the result: what they leave behind is freed.
    QuantizerLedger ledger;
    // libimagequant only reads the rows; its interface is not const-correct.
    ImageHandle image(liq_image_create_rgba_rows(
        attributes_, const_cast<void* const*>(reinterpret_cast<const void* const*>(rgbaRows)), width,
        height, 0.0));
    if (!image) return errorCode_ = LIQ_INVALID_POINTER;

    liq_result* quantized = nullptr;
    errorCode_ = liq_image_quantize(image.get(), attributes_, &quantized);
    ResultHandle result(quantized);
    if (errorCode_ != LIQ_OK) return errorCode_;

    errorCode_ = liq_write_remapped_image_rows(result.get(), image.get(),
                                               const_cast<unsigned char**>(indexRows));
    if (errorCode_ != LIQ_OK) return errorCode_;

    const liq_palette* entries = liq_get_palette(result.get());
    palette->count = static_cast<int>(std::min<unsigned>(entries->count, 256));
    for (int i = 0; i < palette->count; ++i) {
        const liq_color& color = entries->entries[i];
        palette->colors[i] = png_color{color.r, color.g, color.b};
        palette->alpha[i] = color.a;
    }
    return LIQ_OK;
}

/*
 * Puts the colour correction into VRT bands and runs it when GDAL reads them.
 * addColorCorrectionBands registers the pixel functions, appends one derived band per channel and
 * initialises each from an XML description holding the values as text. On a read,
 * colorCorrectFunction parses that text back and passes the values to colorCorrectPixels, which
 * works row by row through a ColorCorrector. Writer and parser share the name table of
 * argumentFields, and no colour values are kept outside the bands.
 */
#include "job/color/color_vrt.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include <cpl_minixml.h>
#include <gdal_priv.h>
#include <vrtdataset.h>

namespace {

// The argument names and the values they carry.
std::array<std::pair<const char*, double*>, 6> argumentFields(ColorCorrection& correction)
{
    // The pointers lead into the caller's object, which must outlive the array. A name changed
    // here changes for writing and parsing alike.
    return {{{"gamma_r", &correction.gamma.r},
             {"gamma_g", &correction.gamma.g},
             {"gamma_b", &correction.gamma.b},
             {"contrast", &correction.contrast.contrast},
             {"bias", &correction.contrast.bias},
             {"saturation", &correction.saturation}}};
}

// "%.17g" without the locale's decimal separator.
std::string formatExact(double value)
{
    // 17 significant digits bring back the same double when parsed. The longest such text, like
    // -1.2345678901234567e-308, has 24 characters, so the buffer suffices and the error code needs
    // no test.
    char text[40];
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 17);
    return std::string(text, result.ptr);
}

std::optional<double> parseColorNumber(const char* text)
{
    const char* end = text + std::strlen(text);
    double value = 0.0;
    const auto result = std::from_chars(text, end, value);
    // The number must fill the whole text: "1.5x" stops before the end and is refused, as are an
    // empty text and leading white space. "nan" does parse here and is left to the range check.
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

// The channel value carried by a source sample: the low byte of its integer
// part (of the real part for complex types).
uint8_t lowByte(double value)
{
    // Converting an infinity or NaN to an integer is undefined, so both become 0.
    if (!std::isfinite(value)) return 0;
    double remainder = std::fmod(std::trunc(value), 256.0);
    // fmod keeps the sign of its first operand. -1.5 truncates to -1 and becomes 255, as the
    // integer -1 does in readSample; 300.7 becomes 44.
    if (remainder < 0.0) remainder += 256.0;
    return static_cast<uint8_t>(remainder);
}

using SampleReader = uint8_t (*)(const void*, size_t);

// Stride 2 steps over the real and imaginary pairs of complex types: pixel 3 is read from element
// 6, its real part.
template <typename T, size_t Stride = 1>
uint8_t readSample(const void* source, size_t index)
{
    const T value = static_cast<const T*>(source)[index * Stride];
    if constexpr (std::is_integral_v<T>) return static_cast<uint8_t>(value);
    else return lowByte(static_cast<double>(value));
}

SampleReader sampleReaderFor(GDALDataType type)
{
    switch (type) {
    case GDT_Byte: return readSample<uint8_t>;
    case GDT_UInt16: return readSample<uint16_t>;
    case GDT_Int16: return readSample<int16_t>;
    case GDT_UInt32: return readSample<uint32_t>;
    case GDT_Int32: return readSample<int32_t>;
    case GDT_UInt64: return readSample<uint64_t>;
    case GDT_Int64: return readSample<int64_t>;
    case GDT_Float32: return readSample<float>;
    case GDT_Float64: return readSample<double>;
    case GDT_CInt16: return readSample<int16_t, 2>;
    case GDT_CInt32: return readSample<int32_t, 2>;
    case GDT_CFloat32: return readSample<float, 2>;
    case GDT_CFloat64: return readSample<double, 2>;
#if GDAL_VERSION_NUM >= GDAL_COMPUTE_VERSION(3, 7, 0)
    case GDT_Int8: return readSample<int8_t>;
#endif
    // A null reader makes colorCorrectPixels fail before it touches any sample.
    default: return nullptr;
    }
}

bool sourcesPresent(void** sources, int sourceCount)
{
    // The count is tested first, since the next line indexes three entries.
    if (sourceCount != 3 || sources == nullptr) return false;
    return sources[0] && sources[1] && sources[2];
}

// GDAL's callback has no parameter for the channel, so each channel gets an instantiation of its
// own.
template <int Channel>
CPLErr colorCorrectFunction(void** sources, int sourceCount, void* output, int width, int height,
                            GDALDataType sourceType, GDALDataType outputType, int pixelSpacing, int lineSpacing,
                            CSLConstList arguments)
{
    ColorCorrection correction;
    if (colorCorrectionFromArguments(arguments, &correction) != 0) {
        CPLError(CE_Failure, CPLE_IllegalArg, "%s: invalid colour correction arguments",
                 kColorCorrectFunctionNames[Channel]);
        return CE_Failure;
    }
    return colorCorrectPixels(sources, sourceCount, output, width, height, sourceType, outputType, pixelSpacing,
                              lineSpacing, Channel, correction);
}

VRTDerivedRasterBand* appendDerivedBand(VRTDataset* vrt)
{
    CPLStringList options;
    options.SetNameValue("subclass", "VRTDerivedRasterBand");
    if (vrt->AddBand(GDT_Byte, options.List()) != CE_None) return nullptr;
    // AddBand appends at the end and bands count from 1, so the new band's number is the band
    // count.
    return dynamic_cast<VRTDerivedRasterBand*>(vrt->GetRasterBand(vrt->GetRasterCount()));
}

// The band's pixel function, byte transfer type and arguments. GDAL 3.6 takes
// pixel-function arguments only from the VRT description, so the band reads
// them from a description of its own.
CPLXMLNode* derivedBandDescription(int bandNumber, int channel, const ColorCorrection& correction)
{
    // The caller owns the returned tree and must destroy it.
    CPLXMLNode* band = CPLCreateXMLNode(nullptr, CXT_Element, "VRTRasterBand");
    CPLAddXMLAttributeAndValue(band, "dataType", "Byte");
    CPLAddXMLAttributeAndValue(band, "band", std::to_string(bandNumber).c_str());
    CPLAddXMLAttributeAndValue(band, "subClass", "VRTDerivedRasterBand");
    CPLCreateXMLElementAndValue(band, "PixelFunctionType", kColorCorrectFunctionNames[channel]);
    CPLCreateXMLElementAndValue(band, "SourceTransferType", "Byte");
    CPLXMLNode* arguments = CPLCreateXMLNode(band, CXT_Element, "PixelFunctionArguments");
    for (const std::string& argument : colorCorrectionArguments(correction)) {
        const size_t equals = argument.find('=');
        CPLAddXMLAttributeAndValue(arguments, argument.substr(0, equals).c_str(),
                                   argument.substr(equals + 1).c_str());
    }
    return band;
}

}  // namespace

std::vector<std::string> colorCorrectionArguments(const ColorCorrection& correction)
{
    // argumentFields needs a mutable object, hence the copy.
    ColorCorrection copy = correction;
    std::vector<std::string> arguments;
    for (const auto& [name, value] : argumentFields(copy)) arguments.push_back(std::string(name) + "=" + formatExact(*value));
    return arguments;
}

int colorCorrectionFromArguments(CSLConstList arguments, ColorCorrection* correction)
{
    // Parsed into a local, so the caller's correction stays untouched on failure.
    ColorCorrection parsed;
    for (const auto& [name, field] : argumentFields(parsed)) {
        const char* text = CSLFetchNameValue(arguments, name);
        if (!text) continue;
        const std::optional<double> value = parseColorNumber(text);
        if (!value) return -1;
        *field = *value;
    }
    if (!isValidColorCorrection(parsed)) return -1;
    *correction = parsed;
    return 0;
}

CPLErr colorCorrectPixels(void** sources, int sourceCount, void* output, int width, int height,
                          GDALDataType sourceType, GDALDataType outputType, int pixelSpacing, int lineSpacing,
                          int channel, const ColorCorrection& correction)
{
    const SampleReader read = sampleReaderFor(sourceType);
    if (!sourcesPresent(sources, sourceCount) || !read || channel < 0 || channel > 2 || !output) return CE_Failure;

    std::optional<ColorCorrector> corrector;
    // An identity correction builds no tables; the channel's bytes then pass through unchanged.
    if (!correction.isIdentity()) corrector.emplace(correction);
    const bool readsAllChannels = corrector && corrector->usesSaturation();

    // A negative width would turn into a huge size without the clamp to 0.
    std::vector<uint8_t> row(static_cast<size_t>(std::max(width, 0)));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Widened before multiplying: at a width of 50000, row 50000 starts at 2500000000,
            // beyond a 32-bit int.
            const size_t index = static_cast<size_t>(y) * width + x;
            // The channels left at 0 are ones correctChannel ignores while the saturation is 1,
            // which saves two reads per pixel.
            uint8_t rgb[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k)
                if (k == channel || readsAllChannels) rgb[k] = read(sources[k], index);
            row[x] = corrector ? corrector->correctChannel(channel, rgb[0], rgb[1], rgb[2]) : rgb[channel];
        }
        // The finished row is converted and spread in one call. The row offset is computed in a
        // signed pointer-sized type, so a negative line spacing works and large images don't
        // overflow.
        GDALCopyWords(row.data(), GDT_Byte, 1, static_cast<GByte*>(output) + static_cast<GPtrDiff_t>(y) * lineSpacing,
                      outputType, pixelSpacing, width);
    }
    return CE_None;
}

void initColorCorrection()
{
    static std::once_flag registered;
    // Threads arriving during the first registration wait here until it has finished.
    std::call_once(registered, [] {
        GDALAddDerivedBandPixelFuncWithArgs(kColorCorrectFunctionNames[0], colorCorrectFunction<0>, nullptr);
        GDALAddDerivedBandPixelFuncWithArgs(kColorCorrectFunctionNames[1], colorCorrectFunction<1>, nullptr);
        GDALAddDerivedBandPixelFuncWithArgs(kColorCorrectFunctionNames[2], colorCorrectFunction<2>, nullptr);
    });
}

int addColorCorrectionBands(GDALDatasetH vrt, const ColorCorrection& correction)
{
    auto* dataset = dynamic_cast<VRTDataset*>(GDALDataset::FromHandle(vrt));
    // Checked before any band is appended, so a refused call leaves the VRT as it was. A failure
    // in the loop below leaves the bands appended so far.
    if (!dataset || !isValidColorCorrection(correction)) return -1;
    initColorCorrection();
    for (int channel = 0; channel < 3; ++channel) {
        VRTDerivedRasterBand* band = appendDerivedBand(dataset);
        if (!band) return -1;
        // The closer frees the tree on the early return too.
        const CPLXMLTreeCloser description(derivedBandDescription(band->GetBand(), channel, correction));
        std::map<CPLString, GDALDataset*> sharedSources;
        if (band->XMLInit(description.get(), nullptr, sharedSources) != CE_None) return -1;
    }
    return 0;
}

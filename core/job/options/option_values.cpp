/*
 * Reads the value syntaxes that several options share and turns them into typed records. A
 * single-argument reader moves the cursor only once it has accepted the value, so a refused
 * argument is still there for another reading. Zoom ranges and bounds chain single reads without
 * rewinding, and write their result only when every part was read.
 */
#include "job/options/option_values.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "job/schemes/bounds.h"
#include "job/schemes/tiling_preset.h"

namespace {

// The position of a word is its resampling number, for the parser and for resamplingWord alike, so
// reordering the table changes both.
constexpr std::array<const char*, 6> kResamplingWords = {"near",         "bilinear", "cubic",
                                                        "cubic_spline", "average",  "mode"};

bool allDecimalDigits(const char* text)
{
    if (*text == '\0') return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return false;
    }
    return true;
}

}  // namespace

int parseZoomValue(ArgumentCursor& cursor, ZoomValue* out)
{
    const char* text = cursor.current();
    if (!text) return 0;
    ZoomValue value;
    value.kind = (text[0] == '+' || text[0] == '-') ? ZoomValue::Relative : ZoomValue::Absolute;
    const char* number = text[0] == '+' ? text + 1 : text;  // a minus stays as the sign
    // Checked before strtol, which would also take leading blanks, a second sign or trailing text:
    // "+-3" and "4x" are refused here.
    if (!allDecimalDigits(value.kind == ZoomValue::Relative ? text + 1 : text)) return 0;
    errno = 0;
    const long parsed = std::strtol(number, nullptr, 10);
    // long can be wider than int, so the range is checked before the cast; strtol reports its own
    // overflow through errno, cleared above.
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return 0;
    value.value = static_cast<int>(parsed);
    cursor.nextString(nullptr);
    if (out) *out = value;
    return 1;
}

int parseZoomRange(ArgumentCursor& cursor, ZoomRange* out)
{
    ZoomRange range;
    if (!parseZoomValue(cursor, &range.min) || !parseZoomValue(cursor, &range.max)) return 0;
    if (out) *out = range;
    return 1;
}

int parseResamplingName(ArgumentCursor& cursor, int* out)
{
    for (size_t kind = 0; kind < kResamplingWords.size(); ++kind) {
        if (cursor.match(kResamplingWords[kind])) {
            if (out) *out = static_cast<int>(kind);
            return 1;
        }
    }
    return 0;
}

std::string resamplingWord(int resampling)
{
    if (resampling < 0 || resampling >= static_cast<int>(kResamplingWords.size())) return {};
    return kResamplingWords[static_cast<size_t>(resampling)];
}

int parseSrsText(ArgumentCursor& cursor, std::string* wkt)
{
    if (cursor.atEnd()) return 0;
    const std::optional<std::string> normalised = webMercatorSrsText(cursor.current());
    if (!normalised) return 0;
    cursor.nextString(nullptr);
    if (wkt) *wkt = *normalised;
    return 1;
}

int parseBounds(ArgumentCursor& cursor, Bounds* out)
{
    Bounds bounds;
    if (!cursor.nextDouble(&bounds.minX) || !cursor.nextDouble(&bounds.minY) ||
        !cursor.nextDouble(&bounds.maxX) || !cursor.nextDouble(&bounds.maxY)) {
        return 0;
    }
    if (out) *out = bounds;
    return 1;
}

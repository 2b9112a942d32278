/*
 * Turns the zoom text of a description into an int, or into an error naming the value, and hands
 * the reading of the description file to the bounded reader.
 */
#include "render/sqlite/description_values.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "job/base/bounded_file.h"
#include "render/sqlite/tileset_metadata.h"

std::optional<int> parseDescriptionZoom(const std::string& text)
{
    const char* start = text.data();
    const char* const end = text.data() + text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(*start))) ++start;
    if (start < end && *start == '+') ++start;
    double value = 0.0;
    const auto [stop, code] = std::from_chars(start, end, value);
    // Text with no leading number, empty text included, ends here as 0. A number too large even
    // for a double, such as "1e999", has another code and is refused below.
    if (code == std::errc::invalid_argument) return 0;
    constexpr double kBelow = static_cast<double>(std::numeric_limits<int>::min()) - 1.0;
    constexpr double kAbove = static_cast<double>(std::numeric_limits<int>::max()) + 1.0;
    // The comparison is written positively and then negated so that a parsed "nan" fails it too.
    // The limits lie one outside int: 2147483647.9 passes and is cut to 2147483647, 2147483648 is
    // refused.
    if (code != std::errc() || !(value > kBelow && value < kAbove)) return std::nullopt;
    return static_cast<int>(value);
}

int readDescriptionZoom(const std::string& path, const std::string& name, const std::string& text, int* zoom,
                        ErrorInfo* error)
{
    const std::optional<int> level = parseDescriptionZoom(text);
    if (level) {
        *zoom = *level;
        return 0;
    }
    // A crafted value may be long: the message shows its start.
    constexpr size_t kShown = 40;
    setError(error, 15, 47, path, name, text.size() <= kShown ? text : text.substr(0, kShown) + "...");
    return -1;
}

int readDescriptionFile(const std::string& path, std::string* text, ErrorInfo* error)
{
    return readBoundedFile(path, FileBound{kDescriptionByteLimit, 15}, text, error);
}

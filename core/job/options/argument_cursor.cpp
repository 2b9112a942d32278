/*
 * Walks a list of argument texts with one index that moves only in consume. The number readers
 * parse into local values and write their outputs just before consuming, so a refused argument
 * leaves both the index and the caller's variables as they were. The helpers at the top make
 * whole-text parsers out of strtol and strtod.
 */
#include "job/options/argument_cursor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

// strtol over the whole text into a 32-bit int.
bool parseWholeInt(const std::string& text, int* out)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // ERANGE catches overflow where long has 32 bits, the INT limits where it has 64; 3000000000
    // is refused either way. Text such as 12px stops at the p and is refused as well.
    if (*end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    *out = static_cast<int>(value);
    return true;
}

bool parseWholeDouble(const char* text, double* out)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (*end != '\0') return false;
    if (errno == ERANGE && std::fabs(value) == HUGE_VAL) return false;  // overflow; underflow is accepted
    if (!std::isfinite(value)) return false;  // "inf" and "nan" are no option values
    *out = value;
    return true;
}

// The non-empty pieces of text between '/' separators.
std::vector<std::string> tileAddressPieces(std::string_view text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        // Without a further slash the piece runs to the end of the text, and start then passes the
        // size and ends the loop. 3//5/7 gives 3, 5 and 7.
        const size_t slash = std::min(text.find('/', start), text.size());
        if (slash > start) pieces.emplace_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    return pieces;
}

}  // namespace

ArgumentCursor::ArgumentCursor(int count, const char* const* arguments)
{
    for (int i = 0; i < count; ++i) arguments_.push_back(arguments[i]);
}

ArgumentCursor::ArgumentCursor(int count, char** arguments)
    : ArgumentCursor(count, const_cast<const char* const*>(arguments))
{
}

ArgumentCursor::ArgumentCursor(const std::vector<std::string>& arguments)
{
    // The stored pointers lead into the vector's own strings, so changing that vector can
    // invalidate the cursor.
    for (const std::string& argument : arguments) arguments_.push_back(argument.c_str());
}

int ArgumentCursor::consume()
{
    ++index_;
    return 1;
}

int ArgumentCursor::match(const char* text)
{
    if (atEnd() || !text || std::string_view(current()) != text) return 0;
    return consume();
}

int ArgumentCursor::nextString(std::string* out)
{
    if (atEnd()) return 0;
    if (out) *out = current();
    return consume();
}

int ArgumentCursor::nextInt(int* out)
{
    int value = 0;
    if (atEnd() || !parseWholeInt(current(), &value)) return 0;
    if (out) *out = value;
    return consume();
}

int ArgumentCursor::nextDouble(double* out)
{
    double value = 0;
    if (atEnd() || !parseWholeDouble(current(), &value)) return 0;
    if (out) *out = value;
    return consume();
}

int ArgumentCursor::nextTileAddress(int* z, int* x, int* y)
{
    if (atEnd()) return 0;
    const std::vector<std::string> pieces = tileAddressPieces(current());
    int values[3] = {};
    if (pieces.size() != 3) return 0;
    // All three pieces must parse before an output is written: 3/5/x changes nothing.
    for (size_t i = 0; i < 3; ++i)
        if (!parseWholeInt(pieces[i], &values[i])) return 0;
    if (z) *z = values[0];
    if (x) *x = values[1];
    if (y) *y = values[2];
    return consume();
}

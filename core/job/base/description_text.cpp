/*
 * Appends escaped text and locale-independent numbers to a string the caller owns, so that a
 * description is built up in one buffer. The two escapers work byte by byte and pass UTF-8
 * sequences through unchanged. The number functions all end in appendFixed; the JSON one first
 * filters out what JSON cannot express.
 */
#include "job/base/description_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Where char is signed, a UTF-8 byte such as 0xC3 is -61 and would pass for a control
            // character without the cast.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendXmlText(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // An XML parser turns a raw tab or line break in an attribute into a space; a character
        // reference keeps it.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20) out += c;
        }
    }
}

void appendFixed(std::string& out, double value, int decimals)
{
    // The longest double printed in full: 309 digits, a sign, a point and the decimals.
    std::array<char, 400> buffer;
    const auto [end, failure] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    // When the digits do not fit the buffer, nothing is appended.
    if (failure == std::errc()) out.append(buffer.data(), end);
}

void appendJsonFixed(std::string& out, double value, int decimals)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    appendFixed(out, value, decimals);
}

std::string fixedText(double value, int decimals)
{
    std::string text;
    appendFixed(text, value, decimals);
    return text;
}

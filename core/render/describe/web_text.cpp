/*
 * Escapes text in single left-to-right passes, each building a new string for one place in a web
 * page. Because input is never scanned again after replacement, the escapes themselves are not
 * escaped twice. The two HTML functions share one character table, while the two script functions
 * share the test for line separators, which span three bytes and so need a look ahead. The
 * functions keep no state between calls.
 */
#include "render/describe/web_text.h"

#include <cstdio>

namespace {

// The UTF-8 bytes of U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR:
// E2 80 A8 and E2 80 A9. Both end a JavaScript line in older engines.
bool isLineSeparatorAt(std::string_view text, size_t at)
{
    // The length test comes first, so a sequence cut off at the end of the text is not read past
    // and counts as ordinary bytes. The casts matter where char is signed: 0xE2 would compare as a
    // negative number.
    return at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xE2 &&
           static_cast<unsigned char>(text[at + 1]) == 0x80 &&
           (static_cast<unsigned char>(text[at + 2]) == 0xA8 || static_cast<unsigned char>(text[at + 2]) == 0xA9);
}

std::string hexEscape(const char* format, unsigned value)
{
    // Holds the longest result in use, a four-character escape such as \x1F, and its terminating
    // null.
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, format, value);
    return escaped;
}

void appendHtmlCharacter(std::string& out, char c)
{
    // Existing references are escaped as well: "&lt;" becomes "&amp;lt;", so the page shows the
    // text exactly as given.
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += c;
    }
}

}  // namespace

std::string htmlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) appendHtmlCharacter(out, c);
    return out;
}

std::string htmlAttribute(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '`') out += "&#96;";
        else appendHtmlCharacter(out, c);
    }
    return out;
}

std::string jsString(std::string_view text, char quote)
{
    std::string out(1, quote);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Tested before the switch, which sees single bytes and would copy these three unchanged.
        // Adding 2 here and 1 in the loop header skips the whole sequence.
        if (isLineSeparatorAt(text, i)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': out += "\\x3C"; break;
        default:
            // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed
            // and would be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                out += hexEscape("\\x%02X", static_cast<unsigned char>(c));
            } else {
                out += c;
            }
        }
    }
    out += quote;
    return out;
}

std::string scriptJson(std::string_view json)
{
    std::string out;
    out.reserve(json.size());
    for (size_t i = 0; i < json.size(); ++i) {
        if (isLineSeparatorAt(json, i)) {
            out += static_cast<unsigned char>(json[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else if (json[i] == '<') {
            out += "\\u003c";
        } else {
            out += json[i];
        }
    }
    return out;
}

std::string urlQueryValue(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Explicit ranges keep the test independent of the locale. Multi-byte characters are
        // encoded byte by byte: C3 A9 becomes %C3%A9, and a space becomes %20, not a plus sign.
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) out += c;
        else out += hexEscape("%%%02X", byte);
    }
    return out;
}

/*
 * Rebuilds HTML in one forward pass, writing new markup instead of editing the old. The sanitizer
 * moves a single cursor over the input: run() sends each '<' to markup() and everything else to
 * text(), and the reading helpers continue from wherever the cursor stands. Allowed start tags are
 * written again from their name alone, plus a checked href for links, and are put on a stack. End
 * tags are written from that stack, so the output stays properly nested even when the input is
 * not.
 */
#include "render/describe/attribution_html.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "render/describe/web_text.h"

namespace {

// Names in this list and the next must be lower case, because tag names are lowered on reading and
// then compared exactly.
constexpr std::array<std::string_view, 7> kAllowedElements{"a", "b", "i", "em", "strong", "br", "span"};
// Elements whose content is not text to show: they go together with it.
constexpr std::array<std::string_view, 14> kElementsDroppedWithContent{
    "script", "style", "iframe", "object", "embed", "noscript", "template",
    "textarea", "title", "xmp", "noembed", "noframes", "svg", "math"};
constexpr std::array<std::string_view, 3> kAllowedLinkSchemes{"http://", "https://", "mailto:"};

template <size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// The cast matters: passing a negative char to isxdigit is undefined.
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return lowerAscii(c); });
    return lower;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && lowerAscii(text.substr(0, prefix.size())) == prefix;
}

// The length of the character reference at the start of text ("&amp;",
// "&#60;", "&#x3C;"), or 0 when there is none.
size_t characterReferenceLength(std::string_view text)
{
    if (text.size() < 3 || text[0] != '&') return 0;
    size_t at = 1;
    if (text[1] == '#') {
        at = 2;
        const bool hex = at < text.size() && (text[at] == 'x' || text[at] == 'X');
        if (hex) ++at;
        // At most seven digits are taken, so the value stays within 9999999 or 0xFFFFFFF and
        // std::stoul can't overflow on it later.
        const size_t first = at;
        while (at < text.size() && at - first < 7 && (hex ? isHexDigit(text[at]) : isAsciiDigit(text[at]))) ++at;
        if (at == first) return 0;
    } else {
        if (!isAsciiLetter(text[1])) return 0;
        while (at < text.size() && at < 33 && (isAsciiLetter(text[at]) || isAsciiDigit(text[at]))) ++at;
    }
    // The semicolon is required: "&#60;" gives 5, while "&#60" gives 0 and is treated as plain
    // text.
    return at < text.size() && text[at] == ';' ? at + 1 : 0;
}

void appendUtf8(std::string& out, unsigned long codePoint)
{
    // Zero, surrogates and values beyond Unicode have no valid encoding here and become the
    // replacement character U+FFFD.
    if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = 0xFFFD;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        // For example U+00E9 becomes C3 A9: the upper bits go into the lead byte, the lower six
        // into the one that follows.
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // For example U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// An attribute value with its numeric and basic named character references
// resolved, as a browser reads it. Other named references stay as written,
// which only makes a link fail the scheme check.
std::string decodeAttributeValue(std::string_view value)
{
    static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed{
        {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}}};
    std::string decoded;
    // Each reference is resolved once and its result is not scanned again, so "&amp;lt;" becomes
    // "&lt;" and not "<".
    for (size_t at = 0; at < value.size();) {
        const size_t length = characterReferenceLength(value.substr(at));
        if (length == 0) {
            decoded += value[at++];
            continue;
        }
        const std::string_view reference = value.substr(at, length);
        if (reference[1] == '#') {
            const bool hex = reference[2] == 'x' || reference[2] == 'X';
            // Cuts off the "&#" or "&#x" and the semicolon: "&#x3C;" has length 6 and leaves 2
            // characters from position 3, "3C".
            const std::string digits(reference.substr(hex ? 3 : 2, length - (hex ? 4 : 3)));
            appendUtf8(decoded, std::stoul(digits, nullptr, hex ? 16 : 10));
        } else {
            const std::string lower = lowerAscii(reference);
            const auto named = std::find_if(kNamed.begin(), kNamed.end(),
                                            [&](const auto& entry) { return entry.first == lower; });
            if (named != kNamed.end()) decoded += named->second;
            else decoded += reference;
        }
        at += length;
    }
    return decoded;
}

// Expects the decoded value; on the raw one, a scheme or control character written as a reference
// would go unnoticed.
bool isSafeLink(std::string_view href)
{
    for (const char c : href) {
        // Browsers drop tabs and line breaks inside a URL, so a link with control characters could
        // be read differently from the text checked here.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return std::any_of(kAllowedLinkSchemes.begin(), kAllowedLinkSchemes.end(),
                       [&](std::string_view scheme) { return startsWithNoCase(href, scheme); });
}

struct StartTag {
    std::string name;  // lower case
    std::vector<std::pair<std::string, std::string>> attributes;  // lower-case name, raw value
};

// Serves for one run only, since run() moves the output away. It keeps a view of the input, which
// must outlive it.
class AttributionSanitizer {
public:
    explicit AttributionSanitizer(std::string_view html) : in_(html) {}

    std::string run()
    {
        // Both calls must move at_ forward, or this loop would not end.
        while (at_ < in_.size()) {
            if (in_[at_] == '<') markup();
            else text();
        }
        while (!open_.empty()) closeInnermost();
        return std::move(out_);
    }

private:
    void text()
    {
        // A reference already in the input is copied whole; escaping its '&' would turn "&amp;"
        // into "&amp;amp;".
        const size_t reference = characterReferenceLength(in_.substr(at_));
        if (reference > 0) {
            out_.append(in_.substr(at_, reference));
            at_ += reference;
            return;
        }
        out_ += htmlText(in_.substr(at_, 1));
        ++at_;
    }

    void markup()
    {
        const std::string_view rest = in_.substr(at_);
        // Comments are tested before other "<!" markup because they may contain '>', where the
        // next branch would stop too early.
        if (rest.substr(0, 4) == "<!--") {
            skipPast("-->");
        } else if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '?')) {
            skipPast(">");
        } else if (rest.size() > 2 && rest[1] == '/' && isAsciiLetter(rest[2])) {
            at_ += 2;
            const std::string name = readName();
            skipPast(">");
            endTag(name);
        } else if (rest.size() > 1 && isAsciiLetter(rest[1])) {
            ++at_;
            startTag();
        } else {
            // A '<' that starts no tag, as in "a < b", is text and is escaped.
            out_ += "&lt;";
            ++at_;
        }
    }

    // Without the marker the cursor goes to the end, so an unclosed comment drops the rest of the
    // input.
    void skipPast(std::string_view marker)
    {
        const size_t found = in_.find(marker, at_);
        at_ = found == std::string_view::npos ? in_.size() : found + marker.size();
    }

    std::string readName()
    {
        const size_t first = at_;
        while (at_ < in_.size() && !isSpace(in_[at_]) && in_[at_] != '/' && in_[at_] != '>' && in_[at_] != '=') ++at_;
        return lowerAscii(in_.substr(first, at_ - first));
    }

    void skipSpaces()
    {
        while (at_ < in_.size() && isSpace(in_[at_])) ++at_;
    }

    std::string readAttributeValue()
    {
        if (at_ < in_.size() && (in_[at_] == '"' || in_[at_] == '\'')) {
            const char quote = in_[at_++];
            const size_t end = in_.find(quote, at_);
            const size_t stop = end == std::string_view::npos ? in_.size() : end;
            std::string value(in_.substr(at_, stop - at_));
            at_ = end == std::string_view::npos ? in_.size() : end + 1;
            return value;
        }
        const size_t first = at_;
        while (at_ < in_.size() && !isSpace(in_[at_]) && in_[at_] != '>') ++at_;
        return std::string(in_.substr(first, at_ - first));
    }

    // Reads the tag after its '<'; false when the input ends inside it.
    bool readStartTag(StartTag& tag)
    {
        tag.name = readName();
        while (at_ < in_.size()) {
            skipSpaces();
            if (at_ >= in_.size()) break;
            if (in_[at_] == '>') {
                ++at_;
                return true;
            }
            // Slashes between attributes are passed over, so "<br/>" reads like "<br>".
            if (in_[at_] == '/') {
                ++at_;
                continue;
            }
            std::string name = readName();
            // The name can be empty only at a '=', since the other stopping characters were
            // handled above. Taking that one character keeps the loop moving.
            if (name.empty()) name = std::string(1, lowerAscii(in_[at_++]));
            skipSpaces();
            std::string value;
            if (at_ < in_.size() && in_[at_] == '=') {
                ++at_;
                skipSpaces();
                value = readAttributeValue();
            }
            tag.attributes.emplace_back(std::move(name), std::move(value));
        }
        return false;
    }

    void startTag()
    {
        StartTag tag;
        if (!readStartTag(tag)) return;
        if (isOneOf(tag.name, kElementsDroppedWithContent)) {
            skipElementContent(tag.name);
            return;
        }
        // Only the tag itself is dropped here; its content is still read as usual, so
        // "<div>hi</div>" gives "hi".
        if (!isOneOf(tag.name, kAllowedElements)) return;
        out_ += '<' + tag.name;
        if (tag.name == "a") appendLink(tag);
        out_ += '>';
        // The br element has no end tag, so it must not be left on the stack.
        if (tag.name != "br") open_.push_back(tag.name);
    }

    void appendLink(const StartTag& tag)
    {
        for (const auto& [name, value] : tag.attributes) {
            if (name != "href") continue;
            const std::string href = decodeAttributeValue(value);
            // A link that fails the check stays an "<a>" without href, and its text is still
            // shown.
            if (isSafeLink(href)) out_ += " href=\"" + htmlAttribute(href) + '"';
            return;  // the first href is the one a browser takes
        }
    }

    void skipElementContent(const std::string& name)
    {
        const std::string closing = "</" + name;
        while (at_ < in_.size()) {
            const size_t found = in_.find("</", at_);
            if (found == std::string_view::npos) break;
            // Moving past each "</" before comparing makes the search go on behind end tags of
            // other elements.
            at_ = found + 2;
            if (startsWithNoCase(in_.substr(found), closing)) {
                skipPast(">");
                return;
            }
        }
        // With no matching end tag, the rest of the input counts as content and is dropped.
        at_ = in_.size();
    }

    void endTag(const std::string& name)
    {
        // Ignores an end tag that matches nothing open, and guarantees that the loop below finds
        // its name before the stack runs empty. For "<b><i>x</b>" the loop closes i first, giving
        // "<b><i>x</i></b>".
        if (std::find(open_.begin(), open_.end(), name) == open_.end()) return;
        while (open_.back() != name) closeInnermost();
        closeInnermost();
    }

    // The stack must not be empty; callers check this first.
    void closeInnermost()
    {
        out_ += "</" + open_.back() + '>';
        open_.pop_back();
    }

    std::string_view in_;
    // Stays at or below in_.size(), because substr throws for a position beyond the end.
    size_t at_ = 0;
    std::string out_;
    // Names of the elements written but not yet closed, innermost last.
    std::vector<std::string> open_;
};

}  // namespace

std::string sanitizeAttributionHtml(std::string_view html)
{
    return AttributionSanitizer(html).run();
}

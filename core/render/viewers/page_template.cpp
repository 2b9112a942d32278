/*
 * Builds the result in one left-to-right pass, copying the text between fields and swapping each
 * known field for its value.
 */
#include "render/viewers/page_template.h"

std::string fillTemplate(std::string_view text, const PageFields& fields)
{
    std::string out;
    out.reserve(text.size() * 2);
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find("{{", at);
        const size_t close = open == std::string_view::npos ? open : text.find("}}", open + 2);
        // An opening "{{" that is not closed ends the search; the text from at on is then appended
        // unchanged.
        if (close == std::string_view::npos) break;
        out.append(text.substr(at, open - at));
        const auto field = fields.find(text.substr(open + 2, close - open - 2));
        if (field != fields.end()) out += field->second;
        else out.append(text.substr(open, close + 2 - open));
        at = close + 2;
    }
    out.append(text.substr(at));
    return out;
}

/*
 * Splits a tile template once into literal texts and placeholders, then builds each address by
 * joining those parts in order. parse refuses whatever it could not fill, so address needs no
 * error path.
 */
#include "render/wmts/wmts_tile_address.h"

#include <strings.h>

#include "render/wmts/wmts_http.h"

namespace {

// The kind of a placeholder's name, or none for a name this copy cannot fill.
std::optional<int> placeholderIndex(const std::string& name)
{
    // The position in this list is the index into both `kinds` and `seen` in parse, so the three
    // must keep the same order.
    static const char* const names[] = {"tilematrix", "tilerow", "tilecol"};
    for (int i = 0; i < 3; ++i) {
        if (strcasecmp(name.c_str(), names[i]) == 0) return i;
    }
    return std::nullopt;
}

}  // namespace

std::optional<WmtsTileAddress> WmtsTileAddress::parse(const std::string& tileTemplate)
{
    if (!isHttpAddress(tileTemplate)) return std::nullopt;
    static const PartKind kinds[] = {PartKind::Zoom, PartKind::Row, PartKind::Column};
    WmtsTileAddress result;
    bool seen[3] = {false, false, false};
    std::string text;
    size_t position = 0;
    while (position < tileTemplate.size()) {
        const char c = tileTemplate[position];
        // Pairs are consumed whole further down, so a closing brace met here has no opening one.
        if (c == '}') return std::nullopt;
        if (c != '{') {
            text += c;
            ++position;
            continue;
        }
        // Looking for either brace catches a nested opening: in "{a{b}" the second "{" is found
        // first and the template is refused.
        const size_t close = tileTemplate.find_first_of("{}", position + 1);
        if (close == std::string::npos || tileTemplate[close] != '}') return std::nullopt;
        // With "{" at 10 and "}" at 18, the name is the 7 characters from 11 on, as in
        // "{TileRow}".
        const std::optional<int> index = placeholderIndex(tileTemplate.substr(position + 1, close - position - 1));
        if (!index) return std::nullopt;
        if (!text.empty()) result.parts_.push_back({PartKind::Text, std::move(text)});
        // A moved-from string has no guaranteed content, so it is emptied before the next text is
        // gathered.
        text.clear();
        result.parts_.push_back({kinds[*index], {}});
        seen[*index] = true;
        position = close + 1;
    }
    if (!text.empty()) result.parts_.push_back({PartKind::Text, std::move(text)});
    if (!seen[0] || !seen[1] || !seen[2]) return std::nullopt;
    return result;
}

// A template ending in "{TileMatrix}/{TileRow}/{TileCol}" gives "5/11/17" for zoom 5, column 17
// and row 11.
std::string WmtsTileAddress::address(int zoom, int column, int row) const
{
    std::string address;
    for (const Part& part : parts_) {
        switch (part.kind) {
        case PartKind::Text: address += part.text; break;
        case PartKind::Zoom: address += std::to_string(zoom); break;
        case PartKind::Row: address += std::to_string(row); break;
        case PartKind::Column: address += std::to_string(column); break;
        }
    }
    return address;
}

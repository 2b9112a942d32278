#pragma once
// The tile address of a WMTS service: its ResourceURL template with the
// placeholders {TileMatrix}, {TileRow} and {TileCol} (any capitalisation, in
// any order, each as often as the template wants) replaced by the zoom, the
// row and the column of a tile. The template's text is never used as a
// format: only the placeholders are replaced, by name.

#include <optional>
#include <string>
#include <vector>

class WmtsTileAddress {
public:
    // The address builder of a template, or none when the template is not an
    // http or https address, lacks one of the three placeholders, holds any
    // other placeholder or has an unpaired brace.
    static std::optional<WmtsTileAddress> parse(const std::string& tileTemplate);

    // The address of tile (zoom, column, row); rows count from the top.
    std::string address(int zoom, int column, int row) const;

private:
    enum class PartKind { Text, Zoom, Row, Column };
    struct Part {
        PartKind kind;
        std::string text;  // PartKind::Text only
    };

    std::vector<Part> parts_;
};

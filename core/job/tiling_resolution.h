/*
 * Holds a resolution and a zoom with the kind telling their source.
 */
#pragma once
struct TilingResolution {
    enum Kind { Given = 0, FromOutput = 1, FromInput = 2 };
    int kind = FromInput;
    double resolution = 0.0;
    int zoom = 0;
    bool operator==(const TilingResolution&) const = default;
};

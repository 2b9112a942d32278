/*
 * Turns a naming number into its text by array position, with a range check before the lookup.
 */
#include "render/store/tile_naming.h"

#include <array>

void tileNamingName(int naming, std::string* text)
{
    static constexpr std::array<const char*, 4> kNames{"zxy", "tms", "zyx", "quadkey"};
    if (!text) return;
    *text = naming >= 0 && naming < static_cast<int>(kNames.size()) ? kNames[static_cast<size_t>(naming)] : "none";
}

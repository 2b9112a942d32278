#pragma once
// Web Mercator (EPSG:3857) facts every computation shares.

// Half the width of the square Web Mercator world in metres: pi times the
// sphere radius 6378137, so the world runs from minus this to plus this on
// both axes. Texts and rounded figures the program shows or writes keep
// their own spelling beside their use.
inline constexpr double kWebMercatorHalfWidth = 20037508.342789244;

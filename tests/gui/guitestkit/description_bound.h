#pragma once
// Rows that take a tile set's description just past its bound of 16 MB
// (16 MB and 2 bytes of text), and the console programs' refusal of it.

namespace guitest {

// A value of a row of its own, or a row's name.
inline constexpr char kPaddingRow[] = "INSERT INTO metadata VALUES ('pad', hex(zeroblob(8388609)));";
inline constexpr char kLongNameRow[] = "INSERT INTO metadata VALUES (hex(zeroblob(8388609)), 'x');";
// After the tile set's path.
inline constexpr char kPastBound[] =
    ": Its description holds more than 16 MB, the most a tile-set description may hold.";

}  // namespace guitest

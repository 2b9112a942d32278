#pragma once
// The marker beside every optional setting of a job or an input.
//
// A job is prepared again only when the sum of all change counts differs from
// the sum recorded at its last preparation, so every setter and unsetter bumps
// the count of its marker.

#include <cstdint>

struct OptionMarker {
    int32_t isSet = 0;
    int32_t changeCount = 0;

    void reset() { isSet = 0; changeCount = 0; }
    void set() { isSet = 1; ++changeCount; }
    void unset() { isSet = 0; ++changeCount; }
};

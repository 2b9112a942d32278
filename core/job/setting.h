#pragma once
// A value beside its marker: the building block of an input's options.

#include <utility>

#include "job/option_marker.h"

template <class T>
struct Setting {
    T value{};
    OptionMarker marker;

    bool isSet() const { return marker.isSet != 0; }
    // 0 and the value when set; -1 and `out` untouched otherwise.
    int get(T* out) const
    {
        if (!isSet()) return -1;
        if (out) *out = value;
        return 0;
    }
    const T* ifSet() const { return isSet() ? &value : nullptr; }
    void set(T newValue)
    {
        value = std::move(newValue);
        marker.set();
    }
    void unset() { marker.unset(); }
};

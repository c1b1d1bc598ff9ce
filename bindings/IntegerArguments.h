#pragma once

#include "script/Lua.h"

#include <limits>
#include <type_traits>

// A Lua number as an integer argument of type T: truncated toward zero; a number beyond the
// type's range gives its nearest end, NaN gives 0. Every integer argument of the module
// (wrappers and natives) converts through this.
template <typename T> constexpr T BindingInteger(lua_Number value)
{
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    // Both ends are powers of two (or 0) or exact below 2^24, so they hold as floats; a
    // number between the rounded top and the true top still truncates inside the range.
    constexpr lua_Number lowest = static_cast<lua_Number>(std::numeric_limits<T>::min());
    constexpr lua_Number highest = static_cast<lua_Number>(std::numeric_limits<T>::max());
    if (value != value)
        return 0;
    if (value <= lowest)
        return std::numeric_limits<T>::min();
    if (value >= highest)
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

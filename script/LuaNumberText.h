#pragma once
/* The text of a Lua number, as "%.7g" writes it (LUA_NUMBER_FMT). Scripts turn numbers into
   text all the time (scores, counters, timers), and most are whole: a whole number below 10^7
   in magnitude prints as its digits alone, which is written here without the C library's
   floating-point formatter. Every other number (fractions, large ones, negative zero, NaN,
   infinities) goes to sprintf. Compiled into Lua's own sources only (luaconf.h, LUA_CORE). */
#include <math.h>
#include <stdio.h>

static int LuaNumberText(char* text, float number)
{
    const double value = (double)number;
    if (!(value > -1e7 && value < 1e7) || value != (double)(int)value || (value == 0 && signbit(value)))
        return sprintf(text, "%.7g", value);
    int whole = (int)value;
    char* out = text;
    if (whole < 0) {
        *out++ = '-';
        whole = -whole;
    }
    char digits[8];
    int count = 0;
    do {
        digits[count++] = (char)('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    while (count > 0)
        *out++ = digits[--count];
    *out = '\0';
    return (int)(out - text);
}

#pragma once

#include <cstdint>

// Receivers the event benchmark calls, defined in a file of their own so that no call to them
// can be folded away: both sides of the comparison reach the same code through real calls.

// Sums the words it is given.
struct WordSink
{
    uint32_t total = 0;
    void OnWords(uint32_t a, uint32_t b, uint32_t c);
};

/*
 * Adds each call's three words to one unsigned total, which wraps on overflow.
 */
#include "bench/events/Receivers.h"

void WordSink::OnWords(uint32_t a, uint32_t b, uint32_t c)
{
    total += a + b + c;
}

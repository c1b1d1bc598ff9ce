#include "bench/events/Receivers.h"

#include <cstring>

void WordSink::OnWords(uint32_t a, uint32_t b, uint32_t c)
{
    total += a + b + c;
}

void SumBlockWords(WordSink* sink, const void* block, uint32_t size)
{
    uint32_t words[4] = {};
    std::memcpy(words, block, size < sizeof(words) ? size : sizeof(words));
    sink->OnWords(words[0], words[1], words[2]);
}

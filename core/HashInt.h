#pragma once

#include <cstdint>

// Wang's 32-bit integer hash. The unsigned form shifts right logically, the signed form
// arithmetically; a map uses one form throughout, which fixes its bucket order.
inline uint32_t HashInt(uint32_t key)
{
    key += ~(key << 15);
    key ^= key >> 10;
    key += key << 3;
    key ^= key >> 6;
    key += ~(key << 11);
    key ^= key >> 16;
    return key;
}

inline uint32_t HashInt(int32_t signedKey)
{
    auto sar = [](uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); };
    uint32_t key = static_cast<uint32_t>(signedKey);
    key += ~(key << 15);
    key ^= sar(key, 10);
    key += key << 3;
    key ^= sar(key, 6);
    key += ~(key << 11);
    key ^= sar(key, 16);
    return key;
}

inline bool IntEquals(uint32_t a, uint32_t b)
{
    return a == b;
}
inline bool PointerEquals(const void* a, const void* b)
{
    return a == b;
}

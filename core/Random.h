#pragma once

#include <cstdint>

// The engine's linear congruential generator.
class Random {
public:
    static constexpr int32_t MaxValue = 32767;

    Random() = default;
    explicit Random(uint32_t seed) : m_seed(seed) { }

    // Sets the seed to 0.
    void Clear() { m_seed = 0; }
    // Advances the seed and returns a value from 0 to 32767.
    int32_t Next();
    uint32_t GetSeed() const { return m_seed; }

    // The generator every engine and game caller draws from; starts from seed 1.
    static Random& GetShared();

private:
    uint32_t m_seed = 1;
};

// lo + (Next / 32767) x (hi - lo) from the shared generator: a value in [lo, hi].
float RandomRange(float lo, float hi);

#pragma once

#include <cstdint>

// The simplest code that does what the animation kit's animated skeleton does per frame:
// for each control, sample every track between its two keys (translation and scale lerped,
// rotation normalised-lerped along the shorter arc), add it into the bone by the control's
// weight, then divide and normalise. Kept in a file of its own so the compiler cannot fold
// it into the benchmark loop.
namespace bench_baseline {

// 12 floats: translation, rotation, scale, as the kit lays keys out.
struct Key
{
    float t[4];
    float r[4];
    float s[4];
};

struct Clip
{
    const Key* keys; // frame by frame, one key per track
    int32_t frameCount;
    int32_t trackCount;
    float duration;
};

struct Control
{
    const Clip* clip;
    float localTime;
    float weight;
};

// Steps each control's time by dt (wrapping at the duration), then writes the mix of the
// controls into out (boneCount keys; track i drives bone i).
void SampleAndCombine(Control* controls, int32_t controlCount, float dt, Key* out, int32_t boneCount);

} // namespace bench_baseline

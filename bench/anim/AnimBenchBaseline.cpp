/*
 * Mixes several playing clips into one pose, a control at a time. out doubles as the accumulator:
 * it is cleared, gathers weighted sums, and is divided and normalised only in the last loop, so it
 * holds no usable pose before then. Between calls only the controls' localTime carries over.
 */
#include "bench/anim/AnimBenchBaseline.h"

#include <cmath>

namespace bench_baseline {

void SampleAndCombine(Control* controls, int32_t controlCount, float dt, Key* out, int32_t boneCount)
{
    // Kept per bone because a clip with fewer tracks than bones adds nothing to the rest.
    // boneCount may be at most 128.
    float weights[128] = {};
    for (int32_t b = 0; b < boneCount; ++b)
        out[b] = Key{};
    for (int32_t c = 0; c < controlCount; ++c) {
        Control& control = controls[c];
        const Clip& clip = *control.clip;
        control.localTime += dt;
        if (control.localTime >= clip.duration)
            control.localTime -= clip.duration;
        const float position = control.localTime / clip.duration * static_cast<float>(clip.frameCount - 1);
        int32_t frame = static_cast<int32_t>(position);
        // Keeps frame + 1 inside the clip if rounding lands on the last key; a clip needs two
        // frames or more. With 5 frames over 2 s, time 1.25 gives position 2.5: frame 2, f 0.5.
        if (frame > clip.frameCount - 2)
            frame = clip.frameCount - 2;
        const float f = position - static_cast<float>(frame);
        const Key* a = clip.keys + static_cast<int64_t>(frame) * clip.trackCount;
        const Key* b = a + clip.trackCount;
        for (int32_t i = 0; i < clip.trackCount && i < boneCount; ++i) {
            Key sample;
            const float sign =
                a[i].r[0] * b[i].r[0] + a[i].r[1] * b[i].r[1] + a[i].r[2] * b[i].r[2] + a[i].r[3] * b[i].r[3] < 0.0f
                ? -1.0f
                : 1.0f;
            float length = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sample.t[k] = a[i].t[k] + (b[i].t[k] - a[i].t[k]) * f;
                sample.s[k] = a[i].s[k] + (b[i].s[k] - a[i].s[k]) * f;
                sample.r[k] = a[i].r[k] * (1.0f - f) + b[i].r[k] * f * sign;
                length += sample.r[k] * sample.r[k];
            }
            const float inverse = 1.0f / std::sqrt(length);
            Key& sum = out[i];
            // q and -q are the same rotation, so a sample facing away from the sum is added
            // negated; otherwise the two would cancel.
            const float dot =
                sum.r[0] * sample.r[0] + sum.r[1] * sample.r[1] + sum.r[2] * sample.r[2] + sum.r[3] * sample.r[3];
            const float w = control.weight;
            const float rw = (dot < 0.0f ? -w : w) * inverse;
            for (int k = 0; k < 4; ++k) {
                sum.t[k] += sample.t[k] * w;
                sum.s[k] += sample.s[k] * w;
                sum.r[k] += sample.r[k] * rw;
            }
            weights[i] += w;
        }
    }
    for (int32_t b = 0; b < boneCount; ++b) {
        Key& sum = out[b];
        // Weights 1 and 3 on translations 4 and 8 give 28 / 4 = 7. A bone that no track reached
        // ends as all zeros, rotation included.
        const float inverse = weights[b] > 0.0f ? 1.0f / weights[b] : 0.0f;
        float length = 0.0f;
        for (int k = 0; k < 4; ++k) {
            sum.t[k] *= inverse;
            sum.s[k] *= inverse;
            length += sum.r[k] * sum.r[k];
        }
        const float r = length > 0.0f ? 1.0f / std::sqrt(length) : 0.0f;
        for (int k = 0; k < 4; ++k)
            sum.r[k] *= r;
    }
}

} // namespace bench_baseline

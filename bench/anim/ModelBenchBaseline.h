#pragma once

#include "bench/anim/AnimBenchBaseline.h"

#include <cstdint>

// What an animated model does per tick after sampling, as the simplest loop: each bone's
// local key becomes a matrix, times its parent's model-space matrix (parents come first),
// and its skin matrix is its inverse bind matrix times that; then the model's world matrix
// moves by the frame's root motion, taken from the clip's motion keys. Kept in a file of its own so the compiler cannot
// fold it into the benchmark loop.
namespace bench_baseline {

struct Matrix4
{
    float m[4][4];
};

// local: boneCount keys; parents[i] < i, or -1; model and skins: boneCount matrices each.
void ModelSpaceAndSkin(const Key* local, const int16_t* parents, const Matrix4* inverseBinds, int32_t boneCount,
                       Matrix4* model, Matrix4* skins, const Matrix4& rootMotion, Matrix4& world);

// The clip's root motion over one step of its time, from before the step to after it (a step
// that wrapped runs to the clip's end and on from its start): the motion keys (frameCount, one
// a frame) sampled at both ends as the bones' keys are, and the move from the one to the other.
Matrix4 MotionBetween(const Key* motion, int32_t frameCount, float duration, float from, float to);

} // namespace bench_baseline

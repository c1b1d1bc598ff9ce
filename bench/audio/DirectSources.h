#pragma once

#include <cstdint>

// The baseline of SoundBench: OpenAL sources driven directly, in a file of its own so that
// the compiler cannot fold it into the benchmark's loop.
struct DirectSources;

// A device and context of its own with count looping mono sources playing the 16-bit PCM.
DirectSources* OpenDirectSources(int32_t count, const int16_t* pcm, int32_t frames, int32_t rate);
// One frame: each source's linear roll-off gain (inner, outer) from the listener at the
// origin, then its gain (when it changed) and position (x, y, z per source), as the sound
// layer sets them.
void MoveDirectSources(DirectSources* sources, const float* positions, float inner, float outer);
// Makes the sources' context the current one again (another device made its own current).
void MakeDirectSourcesCurrent(DirectSources* sources);
void CloseDirectSources(DirectSources* sources);

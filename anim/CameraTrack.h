#pragma once

#include "core/Matrix.h"

#include <cstdint>

class CameraTrackPlayer;
struct AnimTrackSet;

// The camera's view of a track set: its channel value slots and the two channels cameras
// read, "FOV" and "Transform".
class CameraTrack {
public:
    static constexpr const char* FOVChannelName = "FOV";
    static constexpr const char* TransformChannelName = "Transform";

    // Binds the player to the track (null: none): previous time 0, a value slot per channel
    // of kinds 0 to 3 (4, 16, 16 and 64 bytes, in channel order, in one block).
    static void LayoutChannels(const AnimTrackSet* track, CameraTrackPlayer& player);
    // The value of the first channel named exactly "FOV" into out; out is left as it is when
    // there is none (or it has no float value).
    static void FindFOVChannel(const CameraTrackPlayer& player, float& out);
    // The same for "Transform", whose channel must hold a transform.
    static void FindTransformChannel(const CameraTrackPlayer& player, Matrix& out);

    // Bytes of a channel's value slot by kind; 0 for other kinds.
    static uint32_t GetValueSize(int32_t kind);
};

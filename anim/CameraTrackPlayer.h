#pragma once

#include "anim/AnimationPlayer.h"

#include <cstdint>

struct AnimTrackSet;

// Plays the channels of a track set: each update writes every channel's change since the
// previous update into the channel's value slot (laid out by CameraTrack::LayoutChannels);
// Sample writes absolute values instead.
class CameraTrackPlayer final : public AnimationPlayer {
public:
    // Bound to the track (null: none); the track must outlive the player.
    explicit CameraTrackPlayer(const AnimTrackSet* track);
    ~CameraTrackPlayer() override;
    CameraTrackPlayer(const CameraTrackPlayer&) = delete;
    CameraTrackPlayer& operator=(const CameraTrackPlayer&) = delete;

    int32_t GetPlayerKind() const override { return KindCameraTrack; }
    // Advance.
    void Update(float dt) override { Advance(dt); }
    int32_t FindBone(const char*) const override { return -1; }
    // A new player over the same track.
    AnimationPlayer* Clone() override;
    // GetLength.
    float GetDuration() const override { return GetLength(); }

    // Every channel's value at the time into its slot (channels of other kinds or without
    // keys leave theirs as they are).
    static void Sample(CameraTrackPlayer& player, float time);
    // Current time += dt, less the length once when it reaches the length; then each slot
    // gets its channel's change from the previous time to the new one (a transform:
    // new x inverse(previous)); previous time = new time.
    void Advance(float dt);
    // Last key time minus first key time of the first channel; 0 without channels, when the
    // first channel has no keys or its kind is not 0 to 3.
    float GetLength() const;

    float GetCurrentTime() const { return m_localTime; }
    float GetPreviousTime() const { return m_previousTime; }
    const AnimTrackSet* GetTrack() const { return m_track; }
    int32_t GetChannelCount() const { return m_channelCount; }
    // The channel's value slot: float, Vector or Matrix by kind; null for other kinds.
    void* GetChannelValue(int32_t channel) const { return m_values[channel]; }
    const uint8_t* GetValueBlock() const { return m_valueBlock; }
    uint32_t GetValueBlockSize() const { return m_valueBlockSize; }

private:
    friend class CameraTrack;

    const AnimTrackSet* m_track = nullptr;
    float m_previousTime = 0.0f;
    int32_t m_channelCount = 0;
    void** m_values = nullptr;
    uint8_t* m_valueBlock = nullptr;
    uint32_t m_valueBlockSize = 0;
};

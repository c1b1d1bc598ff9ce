#pragma once

#include <cstdint>

class AnimationPlayer;

namespace platform::anim {
class AnimationControl;
}

// One cross-fade or layer between two players, filled by its creator and run by the player
// it is attached to.
struct PlayerTransition
{
    static constexpr float DefaultStep = 0.05f;

    enum Kind : int32_t {
        KindSyncCrossFade = 0,
        KindCrossFade = 1, // between two players
        KindLayer = 2, // one-sided
    };
    enum Mode : int32_t {
        ModeFadeIn = 0,
        ModeFadeOut = 1,
        ModeSynced = 2,
        ModeOverride = 3,
        ModeOverrideUntilSourceEnds = 4,
        ModeOverrideUntilSourceFadesOut = 5,
    };

    AnimationPlayer* m_sourcePlayer = nullptr;
    // None for a pose layer that is pointed at its player later.
    AnimationPlayer* m_destinationPlayer = nullptr;
    // Filled on attach: the two players' base controls.
    platform::anim::AnimationControl* m_sourceControl = nullptr;
    platform::anim::AnimationControl* m_destinationControl = nullptr;
    int32_t m_kind = -1;
    int32_t m_mode = -1;
    float m_sourceWeight = -1.0f;
    float m_destinationWeight = -1.0f;
    uint8_t m_userFlags[2] = {}; // not read by the player
    // Weight change per update of the control transitions and sync cross-fades.
    float m_step = DefaultStep;
    uint8_t m_active = 1;
    // A finished transition has its control removed and is dropped.
    uint8_t m_removeWhenDone = 0;
    // Set: kept in the control-transition list and deleted by the player when it removes it.
    // Clear: a pose layer, deleted by its creator.
    uint8_t m_playerOwns = 1;
};

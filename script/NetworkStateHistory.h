#pragma once

#include "core/Quaternion.h"
#include "core/Vector.h"

#include <cstdint>

// One received transform state of an entity another machine drives.
struct NetworkStateRecord
{
    // The sender's network time, and the local one when it arrived.
    float m_sentTime;
    float m_receivedTime;
    Vector m_position;
    Quaternion m_rotation;
};
static_assert(sizeof(NetworkStateRecord) == 40);

// The received states of a replicated entity, newest first by the sender's time, and the
// transform its copy takes between them.
class NetworkStateHistory {
public:
    // How far past the newest state a copy runs on, in gaps between states.
    static constexpr float MaxExtrapolation = 3.0f;

    // Where the copy stands: between the two newest states, t0 of the way from the older to
    // the newer (above 1 beyond it, at most MaxExtrapolation).
    struct Placement
    {
        Vector m_position;
        Quaternion m_rotation;
        float m_t0;
    };

    // The first state fills entries 0 to 2, the rest are empty (times -1, zero position,
    // identity rotation).
    static void Fill(NetworkStateRecord* history, int32_t count, const NetworkStateRecord& first);
    // Puts a state in its place by the sender's time, behind those of an equal time; the
    // oldest entry is lost. False (dropped) when it is as old as, or older than, every entry.
    static bool Insert(NetworkStateRecord* history, int32_t count, const NetworkStateRecord& state);
    // The copy's transform at the local network time now, from entries 0 to 2.
    static Placement Place(const NetworkStateRecord* history, float now);
};

/*
 * Keeps received transforms sorted by send time and derives a smoothed placement from them. Fill
 * prepares the array, Insert keeps its order, and Place reads the first three entries, so the
 * array needs at least three.
 */
#include "script/NetworkStateHistory.h"

#include <algorithm>

void NetworkStateHistory::Fill(NetworkStateRecord* history, int32_t count, const NetworkStateRecord& first)
{
    const NetworkStateRecord empty = {-1.0f, -1.0f, Vector(0.0f, 0.0f, 0.0f, 0.0f), Quaternion(0.0f, 0.0f, 0.0f, 1.0f)};
    for (int32_t i = 0; i < count; ++i)
        history[i] = i < 3 ? first : empty;
}

bool NetworkStateHistory::Insert(NetworkStateRecord* history, int32_t count, const NetworkStateRecord& state)
{
    int32_t slot = 0;
    // With sent times 5, 3, 1 a state of time 4 stops at slot 1, and the array becomes 5, 4, 3.
    while (slot < count && !(state.m_sentTime > history[slot].m_sentTime))
        ++slot;
    if (slot == count)
        return false;
    for (int32_t i = count - 1; i > slot; --i)
        history[i] = history[i - 1];
    history[slot] = state;
    return true;
}

NetworkStateHistory::Placement NetworkStateHistory::Place(const NetworkStateRecord* history, float now)
{
    Vector positions[2];
    Quaternion rotations[2];
    float t[2];
    for (int32_t k = 0; k < 2; ++k) {
        const NetworkStateRecord& newer = history[k];
        const NetworkStateRecord& older = history[k + 1];
        const float gap = newer.m_sentTime - older.m_sentTime;
        // Progress counts from the newer state's arrival: 0.05 after it, with a gap of 0.1, t is
        // 0.5. Equal sent times would divide by zero, so they give 0.
        t[k] = std::min(gap > 0.0f ? (now - newer.m_receivedTime) / gap : 0.0f, MaxExtrapolation);
        positions[k] = Vector::Lerp(older.m_position, newer.m_position, t[k]);
        rotations[k] = Quaternion::Slerp(t[k], older.m_rotation, newer.m_rotation);
    }
    // The newer pair takes over from the older one within 1.2 arrival gaps of entry 2.
    const float span = 1.2f * (history[0].m_receivedTime - history[1].m_receivedTime);
    // A tiny span would also divide by almost zero; the newer pair then counts fully.
    const float blend = span >= 0.001f ? std::min((now - history[2].m_receivedTime) / span, 1.0f) : 1.0f;
    return {Vector::Lerp(positions[1], positions[0], blend), rotations[0], t[0]};
}

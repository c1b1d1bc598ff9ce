#pragma once

#include "engine/entity/NetworkStateListener.h"

// The network clock: the time every machine of a game agrees on, in seconds from 0 at
// start. The engine advances it by each frame's dt. Its message handlers are the defaults.
class GameNetworkChannel : public NetworkStateListener {
public:
    // Inline: every shot and timer reads the clock.
    static GameNetworkChannel& Instance()
    {
        static GameNetworkChannel channel;
        return channel;
    }

    float GetTime() const { return m_time; }
    // The index of this machine's player in a network game.
    int32_t GetLocalPlayerIndex() const { return m_localPlayerIndex; }
    void AdvanceTime(float dt) { m_time += dt; }
    // The object of the network game, null while none runs.
    void* GetCurrent() const { return m_current; }

    // Tests only: time back to 0.
    static void ResetForTests();

private:
    GameNetworkChannel() = default;

    void* m_current = nullptr;
    int32_t m_localPlayerIndex = 0;
    float m_time = 0.0f;
};

// The network state as game code reads it.
class NetworkState {
public:
    // The network time (GameNetworkChannel).
    static float GetTime() { return GameNetworkChannel::Instance().GetTime(); }
};

// Whether sockets were started and whether a network game runs.
struct GameNetworkIdentity
{
    static GameNetworkIdentity& Instance();

    // Clears both flags.
    void ClearFlags()
    {
        m_socketStarted = false;
        m_networkGame = false;
    }

    bool m_socketStarted = false;
    bool m_networkGame = false;
    void* m_state = nullptr;
};

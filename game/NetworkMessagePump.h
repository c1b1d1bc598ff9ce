#pragma once

#include "engine/entity/NetMessageQueue.h"
#include "engine/services/GameServices.h"

// The ring of game messages waiting for the game; with no transport nothing reads them, so
// the per-frame pump drops every one.
class NetworkMessagePump : public NetworkObjectService {
public:
    void PumpPendingMessages() override
    {
        while (m_pending.Pop()) {
        }
    }

    // Where arriving messages wait until the next pump.
    NetMessageQueue& GetPendingMessages() { return m_pending; }

private:
    NetMessageQueue m_pending;
};

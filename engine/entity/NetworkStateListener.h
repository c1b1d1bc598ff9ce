#pragma once

#include <cstdint>

// The interface of game-message listeners. The base handlers do nothing: the two-argument
// ones ignore their arguments and the message handlers take nothing (false).
class NetworkStateListener {
public:
    NetworkStateListener() = default;
    virtual ~NetworkStateListener() = default;

    // A session or peer changed state.
    virtual void OnSessionStateChanged(void* session, void* context)
    {
        (void)session;
        (void)context;
    }
    virtual void OnPeerStateChanged(void* peer, void* context)
    {
        (void)peer;
        (void)context;
    }
    // A game message (record of a NetMessageQueue) arrived from a sender; true when the
    // listener took it.
    virtual bool OnGameMessage(void* sender, const void* record, uint32_t size, void* context)
    {
        (void)sender;
        (void)record;
        (void)size;
        (void)context;
        return false;
    }
    // A network-state message arrived; true when the listener took it.
    virtual bool OnStateMessage(void* sender, const void* message, uint32_t size, void* context)
    {
        (void)sender;
        (void)message;
        (void)size;
        (void)context;
        return false;
    }
};

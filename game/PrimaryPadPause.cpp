/*
 * Turns the loss and return of the primary user's pad into "Pause" events on the game's channel.
 * Listen registers two static callbacks with this object as their context, and both lead to
 * OnChange. Listening must be turned off before the object is destroyed, since the callbacks use
 * its pointer.
 */
#include "game/PrimaryPadPause.h"

#include "engine/app/GameApplication.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventChannel.h"
#include "input/InputConstants.h"
#include "input/InputManager.h"

void PrimaryPadPause::Listen(bool on)
{
    // Keeps each callback registered at most once, so that one removal is enough.
    if (on == m_listening)
        return;
    m_listening = on;
    InputManager& input = InputManager::Instance();
    if (on) {
        input.AddDeviceDisconnectedCallback(&PrimaryPadPause::OnLost, this);
        input.AddDeviceConnectedCallback(&PrimaryPadPause::OnAttached, this);
    } else {
        input.RemoveDeviceDisconnectedCallback(&PrimaryPadPause::OnLost, this);
        input.RemoveDeviceConnectedCallback(&PrimaryPadPause::OnAttached, this);
    }
}

void PrimaryPadPause::OnChange(int32_t kind, int32_t index, bool lost)
{
    EventChannel* channel = m_game.GetChannel();
    // The primary user is looked up when the event arrives, so a change of user counts from the
    // next event on. Other devices and other pads are ignored.
    if (kind == VIDevice::Pad && index == m_game.GetInputPrimaryUserIndex() && channel != nullptr)
        channel->SendEventEntityByte("Pause", m_game.GetHandle(), lost ? 1 : 0);
}

void PrimaryPadPause::OnLost(void* self, int32_t kind, int32_t index)
{
    static_cast<PrimaryPadPause*>(self)->OnChange(kind, index, true);
}

void PrimaryPadPause::OnAttached(void* self, int32_t kind, int32_t index)
{
    static_cast<PrimaryPadPause*>(self)->OnChange(kind, index, false);
}

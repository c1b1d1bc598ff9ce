#pragma once

#include "input/InputButton.h"
#include "input/InputConstants.h"

#include <cstdint>

namespace platform {
class InputBackend;
}

// The keyboard: keys 30..130 polled once per frame as one 256-byte state, the modifier
// word, the attach state and the numpad aliases.
class KeyboardDevice {
public:
    KeyboardDevice() = default;

    // Opens and acquires the keyboard (null: no device), fills the key table, ResetAll.
    void Initialize(platform::InputBackend* backend);
    void Update(float dt);
    void Reset(bool keepHeld);
    void ResetAll();
    // ResetAll, then releases the device.
    void Shutdown();

    // The key of id, or null outside 30..130.
    InputButton* GetButton(int32_t id);
    // The key id of a scan code, or 0 when no key has it.
    static int32_t GetKeyId(uint8_t scanCode);
    // The scan code of a key by its name in the key-name table (any case), or 0.
    static uint8_t FindScanCode(const char* keyName);

    bool IsDown(int32_t id, uint32_t mask) const;
    bool IsUp(int32_t id) const;
    bool WasPressed(int32_t id, uint32_t mask) const;
    bool WasReleased(int32_t id) const;
    bool IsHeld(int32_t id, uint32_t mask) const;
    float GetDownTime(int32_t id, uint32_t mask) const;
    float GetUpTime(int32_t id, uint32_t mask) const;
    bool ModifiersMatch(uint32_t mask) const;

    // The numpad twin of key id while numpadAlias is set, or 0; mask may be changed for
    // the twin's test.
    int32_t GetNumpadTwin(int32_t id, uint32_t& mask) const;

    uint32_t GetModifiers() const { return m_modifiers; }
    bool IsAttached() const { return m_attached; }
    bool WasJustConnected() const { return m_justConnected; }
    bool WasJustDisconnected() const { return m_justDisconnected; }
    void SetNumpadAlias(bool alias) { m_numpadAlias = alias; }
    bool GetNumpadAlias() const { return m_numpadAlias; }

private:
    const InputButton* Key(int32_t id) const;
    bool KeyIsDown(int32_t id, uint32_t mask) const;
    bool KeyIsUp(int32_t id) const;
    bool KeyWasPressed(int32_t id, uint32_t mask) const;
    bool KeyWasReleased(int32_t id) const;
    bool KeyIsHeld(int32_t id, uint32_t mask) const;
    float KeyDownTime(int32_t id, uint32_t mask) const;
    float KeyUpTime(int32_t id, uint32_t mask) const;

    InputButton m_keys[KeyboardKeyCount];
    platform::InputBackend* m_device = nullptr;
    uint32_t m_modifiers = 0;
    bool m_attached = false;
    bool m_justConnected = false;
    bool m_justDisconnected = false;
    bool m_numpadAlias = false;
    uint8_t m_keyTable[256] = {};
};

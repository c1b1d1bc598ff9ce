/*
 * Turns the polled byte state of the keyboard into per-key buttons with press and release events,
 * hold and release times, and a modifier word. Initialize builds m_keyTable from KeyCodes, so that
 * Update can go from a scan code to a key id; the id minus 30 is then the index in m_keys. The
 * tests read what the last Update left there. The public ones ask the key itself first and then
 * its numpad twin, through private functions that look at one key alone. An id outside 30..130
 * finds no button and answers false, 0 or null.
 */
#include "input/KeyboardDevice.h"

#include "input/KeyNames.h"

#include "platform/input/InputBackend.h"

#include <algorithm>
#include <cstring>

namespace {

namespace K = platform::KeyCode;

// Key code of every key id, in id order from 30.
constexpr uint8_t KeyCodes[KeyboardKeyCount] = {
    K::A,
    K::B,
    K::C,
    K::D,
    K::E,
    K::F,
    K::G,
    K::H,
    K::I,
    K::J,
    K::K,
    K::L,
    K::M,
    K::N,
    K::O,
    K::P,
    K::Q,
    K::R,
    K::S,
    K::T,
    K::U,
    K::V,
    K::W,
    K::X,
    K::Y,
    K::Z,
    K::Digit0,
    0x02,
    0x03,
    0x04,
    0x05,
    0x06,
    0x07,
    0x08,
    0x09,
    0x0A,
    K::Grave,
    K::Minus,
    K::Equals,
    K::LeftBracket,
    K::RightBracket,
    K::Backslash,
    K::Slash,
    K::Semicolon,
    K::Apostrophe,
    K::Comma,
    K::Period,
    0x3B,
    0x3C,
    0x3D,
    0x3E,
    0x3F,
    0x40,
    0x41,
    0x42,
    0x43,
    0x44,
    K::F11,
    K::F12,
    K::LeftAlt,
    K::RightAlt,
    K::LeftControl,
    K::RightControl,
    K::LeftShift,
    K::RightShift,
    K::Backspace,
    K::Space,
    K::Return,
    K::Escape,
    K::Tab,
    K::CapsLock,
    K::PrintScreen,
    K::ScrollLock,
    K::Pause,
    K::Insert,
    K::Delete,
    K::Home,
    K::End,
    K::PageUp,
    K::PageDown,
    K::NumLock,
    K::Keypad0,
    K::Keypad1,
    K::Keypad2,
    K::Keypad3,
    K::Keypad4,
    K::Keypad5,
    K::Keypad6,
    K::Keypad7,
    K::Keypad8,
    K::Keypad9,
    K::KeypadDivide,
    K::KeypadMultiply,
    K::KeypadMinus,
    K::KeypadPlus,
    K::KeypadPeriod,
    K::KeypadEnter,
    K::Up,
    K::Down,
    K::Left,
    K::Right,
};

// These ids count along KeyCodes from 30: LeftAlt stands at index 59, so its id is 89. Inserting
// or moving an entry there shifts them, and the plain numbers in GetNumpadTwin with them.
constexpr int32_t LeftAltId = 89;
constexpr int32_t RightAltId = 90;
constexpr int32_t LeftControlId = 91;
constexpr int32_t RightControlId = 92;
constexpr int32_t LeftShiftId = 93;
constexpr int32_t RightShiftId = 94;

bool InRange(int32_t id)
{
    return id >= VIInput::FirstKey && id <= VIInput::LastKey;
}

} // namespace

void KeyboardDevice::Initialize(platform::InputBackend* backend)
{
    m_device = nullptr;
    if (backend != nullptr && backend->OpenKeyboard()) {
        m_device = backend;
        m_device->AcquireKeyboard();
    }
    // Codes that belong to no key stay 0, which InRange rejects, so Update passes over them.
    std::memset(m_keyTable, 0, sizeof(m_keyTable));
    for (int32_t i = 0; i < KeyboardKeyCount; ++i)
        m_keyTable[KeyCodes[i]] = static_cast<uint8_t>(VIInput::FirstKey + i);
    // This clears the numpad alias too, so SetNumpadAlias takes effect only when called after
    // Initialize.
    ResetAll();
}

void KeyboardDevice::Update(float dt)
{
    // An event lasts for one Update: 2 is a press, 1 a release, 0 neither.
    for (InputButton& key : m_keys)
        key.SetEvent(0);

    // The old attach state is kept to find the edges. Since ResetAll clears m_attached, the first
    // good read after Initialize reports a connection.
    const bool wasAttached = m_attached;
    uint8_t state[platform::KeyboardStateSize] = {};
    m_attached = m_device != nullptr && m_device->ReadKeyboard(state);
    m_justDisconnected = wasAttached && !m_attached;
    m_justConnected = !wasAttached && m_attached;

    if (m_attached) {
        for (int32_t code = 0; code < platform::KeyboardStateSize; ++code) {
            const int32_t id = m_keyTable[code];
            if (!InRange(id))
                continue;
            InputButton& key = m_keys[id - VIInput::FirstKey];
            // The top bit of a state byte says that the key is down.
            const bool down = (state[code] & 0x80) != 0;
            const bool wasDown = key.IsDown();
            // The frame of the press starts the hold at 0 and later frames add dt: with dt 0.02
            // the third frame down reads 0.04. The release time works the same way from the frame
            // of the release.
            if (down && !wasDown) {
                key.SetEvent(2);
                key.SetValue(1.0f);
                key.SetHeldTime(0.0f);
                key.SetReleasedTime(0.0f);
            } else if (down) {
                key.SetHeldTime(key.GetHeldTime() + dt);
                key.SetReleasedTime(0.0f);
            } else if (wasDown) {
                key.SetEvent(1);
                key.SetValue(0.0f);
                key.SetHeldTime(0.0f);
                key.SetReleasedTime(0.0f);
            } else {
                key.SetHeldTime(0.0f);
                key.SetReleasedTime(key.GetReleasedTime() + dt);
            }
        }
    } else if (m_device != nullptr) {
        // A device that cannot be read is acquired again here, and the next Update tries the read
        // once more.
        m_device->AcquireKeyboard();
    }

    // The modifier word is built from m_keys, so it has to follow the loop above. A modifier and a
    // key that go down in the same frame then match together.
    const auto down = [this](int32_t id) { return m_keys[id - VIInput::FirstKey].IsDown(); };
    m_modifiers = InputModifier::Any;
    if (down(LeftShiftId))
        m_modifiers |= InputModifier::LeftShift;
    if (down(RightShiftId))
        m_modifiers |= InputModifier::RightShift;
    if (down(LeftAltId))
        m_modifiers |= InputModifier::LeftAlt;
    if (down(RightAltId))
        m_modifiers |= InputModifier::RightAlt;
    if (down(LeftControlId))
        m_modifiers |= InputModifier::LeftControl;
    if (down(RightControlId))
        m_modifiers |= InputModifier::RightControl;
    // With no modifier held the word carries Not beside Any, so after an Update it is never 0;
    // only a reset leaves 0.
    if (m_modifiers == InputModifier::Any)
        m_modifiers |= InputModifier::Not;
}

void KeyboardDevice::Reset(bool keepHeld)
{
    if (!keepHeld)
        m_modifiers = 0;
    for (InputButton& key : m_keys)
        key.Reset(keepHeld);
}

void KeyboardDevice::ResetAll()
{
    Reset(false);
    m_attached = false;
    m_justConnected = false;
    m_justDisconnected = false;
    m_numpadAlias = false;
}

void KeyboardDevice::Shutdown()
{
    // ResetAll does not touch m_device, so the keyboard can still be closed after it.
    ResetAll();
    if (m_device != nullptr)
        m_device->CloseKeyboard();
    m_device = nullptr;
}

int32_t KeyboardDevice::GetKeyId(uint8_t scanCode)
{
    // Searches KeyCodes rather than m_keyTable, as a static function has no device; it works
    // before Initialize.
    for (int32_t i = 0; i < KeyboardKeyCount; ++i)
        if (KeyCodes[i] == scanCode)
            return VIInput::FirstKey + i;
    return 0;
}

uint8_t KeyboardDevice::FindScanCode(const char* keyName)
{
    // Built and filled on the first call, then shared by later ones.
    static const KeyNameTable names = [] {
        KeyNameTable table;
        table.Fill();
        return table;
    }();
    // The search is limited to keyboard ids, so a pad or mouse name gives 0 and the index into
    // KeyCodes stays in range.
    const int32_t id = names.FindId(keyName, KeyNameTable::FirstKeyboardId, KeyNameTable::LastKeyboardId);
    return id != 0 ? KeyCodes[id - VIInput::FirstKey] : 0;
}

InputButton* KeyboardDevice::GetButton(int32_t id)
{
    return InRange(id) ? &m_keys[id - VIInput::FirstKey] : nullptr;
}

const InputButton* KeyboardDevice::Key(int32_t id) const
{
    return InRange(id) ? &m_keys[id - VIInput::FirstKey] : nullptr;
}

bool KeyboardDevice::ModifiersMatch(uint32_t mask) const
{
    if (mask == 0 || (mask & InputModifier::Any) != 0)
        return true;
    if (mask == InputModifier::Not)
        return (m_modifiers & 0xFC) == 0;
    // Each group named in the mask must be held, or with Not must be free; groups not named are
    // ignored. One bit of a group is enough to ask for it, and one held bit is enough to meet it.
    const bool negate = (mask & InputModifier::Not) != 0;
    for (const uint32_t group : {InputModifier::Shift, InputModifier::Control, InputModifier::Alt}) {
        if ((mask & group) == 0)
            continue;
        const bool held = (m_modifiers & group) != 0;
        if (held == negate)
            return false;
    }
    return true;
}

int32_t KeyboardDevice::GetNumpadTwin(int32_t id, uint32_t& mask) const
{
    if (!m_numpadAlias)
        return 0;
    // Without a device num lock counts as off.
    const bool numLock = m_device != nullptr && m_device->IsNumLockOn();
    if (numLock) {
        // The top-row digits 0 to 9 map onto the keypad digits in the same order: 57, the key 1,
        // gives 112, Keypad1.
        if (id >= 56 && id <= 65)
            return id + 55;
        if (id == 76)
            return 125;
    } else {
        // With num lock off the keypad digits stand for the navigation keys: Home, 106, gives 118,
        // Keypad7.
        switch (id) {
        case 104:
            return 111;
        case 105:
            return 125;
        case 106:
            return 118;
        case 107:
            return 112;
        case 108:
            return 120;
        case 109:
            return 114;
        case 127:
            return 119;
        case 128:
            return 113;
        case 129:
            return 115;
        case 130:
            return 117;
        default:
            break;
        }
    }
    switch (id) {
    case 67:
        return 123;
    case 72:
        return 121;
    case 97:
        return 126;
    case 64:
    case 68:
        // The keypad has its own keys for * and +, pressed without Shift. The twin is therefore
        // offered only when Shift is asked for, and Shift is taken out of the mask before the twin
        // is tested.
        if ((mask & InputModifier::Shift) == 0)
            return 0;
        mask &= ~InputModifier::Shift;
        return id == 64 ? 122 : 124;
    default:
        return 0;
    }
}

bool KeyboardDevice::KeyIsDown(int32_t id, uint32_t mask) const
{
    const InputButton* key = Key(id);
    return key != nullptr && key->IsDown() && ModifiersMatch(mask);
}

bool KeyboardDevice::KeyIsUp(int32_t id) const
{
    const InputButton* key = Key(id);
    return key != nullptr && !key->IsDown();
}

bool KeyboardDevice::KeyWasPressed(int32_t id, uint32_t mask) const
{
    const InputButton* key = Key(id);
    return key != nullptr && key->GetEvent() == 2 && ModifiersMatch(mask);
}

bool KeyboardDevice::KeyWasReleased(int32_t id) const
{
    const InputButton* key = Key(id);
    return key != nullptr && key->GetEvent() == 1;
}

bool KeyboardDevice::KeyIsHeld(int32_t id, uint32_t mask) const
{
    const InputButton* key = Key(id);
    return key != nullptr && key->IsHeld() && ModifiersMatch(mask);
}

float KeyboardDevice::KeyDownTime(int32_t id, uint32_t mask) const
{
    const InputButton* key = Key(id);
    if (key == nullptr || key->GetHeldTime() <= 0.0f || !ModifiersMatch(mask))
        return 0.0f;
    return key->GetHeldTime();
}

float KeyboardDevice::KeyUpTime(int32_t id, uint32_t) const
{
    const InputButton* key = Key(id);
    if (key == nullptr)
        return 0.0f;
    // A key that is down has no release time and answers with a fixed constant; the mask plays no
    // part.
    return key->IsDown() ? KeyUpTimeWhileDown : key->GetReleasedTime();
}

bool KeyboardDevice::IsDown(int32_t id, uint32_t mask) const
{
    // The key's own test comes first because GetNumpadTwin may strip Shift from the mask. The mask
    // is a copy, so the caller's stays as it was.
    if (KeyIsDown(id, mask))
        return true;
    const int32_t twin = GetNumpadTwin(id, mask);
    return twin != 0 && KeyIsDown(twin, mask);
}

bool KeyboardDevice::IsUp(int32_t id) const
{
    if (KeyIsUp(id))
        return true;
    uint32_t mask = 0;
    const int32_t twin = GetNumpadTwin(id, mask);
    return twin != 0 && KeyIsUp(twin);
}

bool KeyboardDevice::WasPressed(int32_t id, uint32_t mask) const
{
    if (KeyWasPressed(id, mask))
        return true;
    const int32_t twin = GetNumpadTwin(id, mask);
    return twin != 0 && KeyWasPressed(twin, mask);
}

bool KeyboardDevice::WasReleased(int32_t id) const
{
    if (KeyWasReleased(id))
        return true;
    // A release is tested without modifiers, so the mask starts at 0; as Shift is not asked for,
    // 68 finds no twin here.
    uint32_t mask = 0;
    const int32_t twin = GetNumpadTwin(id, mask);
    return twin != 0 && KeyWasReleased(twin);
}

bool KeyboardDevice::IsHeld(int32_t id, uint32_t mask) const
{
    if (KeyIsHeld(id, mask))
        return true;
    const int32_t twin = GetNumpadTwin(id, mask);
    return twin != 0 && KeyIsHeld(twin, mask);
}

float KeyboardDevice::GetDownTime(int32_t id, uint32_t mask) const
{
    const float own = KeyDownTime(id, mask);
    const int32_t twin = GetNumpadTwin(id, mask);
    // The longer hold counts: 0.5 on the key and 1.2 on its twin give 1.2.
    return twin != 0 ? std::max(own, KeyDownTime(twin, mask)) : own;
}

float KeyboardDevice::GetUpTime(int32_t id, uint32_t mask) const
{
    const float own = KeyUpTime(id, mask);
    const int32_t twin = GetNumpadTwin(id, mask);
    // The smaller time counts, so when both keys are up it is the one released last.
    return twin != 0 ? std::min(own, KeyUpTime(twin, mask)) : own;
}

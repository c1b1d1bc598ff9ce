/*
 * Turns SDL 2 device state into the backend's keyboard, mouse, pad and joystick states. Input
 * arrives by two paths: the window's pump passes events to HandleSdlInputEvent, which stores wheel
 * turns and presses in file-level state, and the Read methods poll SDL's current state and merge
 * in what was stored, clearing it as they go. Controllers start with GetControllerCount, which
 * must succeed before a pad or joystick can be opened. Pads are then found by user number and
 * joysticks by handle, and both keep that key when the device is unplugged and comes back.
 */
#include "platform/input/SdlInputBackend.h"

#include "platform/window/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// Wheel steps since the last ReadMouse. SDL reports the wheel only through events, so there is no
// current state to poll for it.
std::atomic<int32_t> g_wheel{0};

// Presses the window's pump saw since each device's last read: a key or button pressed and
// released between two reads still reads as down once, so no tap is lost however short it is.
struct Presses
{
    // Guards all the fields below; reach them through WithPresses.
    std::mutex lock;
    std::bitset<SDL_NUM_SCANCODES> keys;
    Uint32 mouseButtons = 0; // SDL_BUTTON masks
    // Keyed by SDL instance id, which the events carry and the reads ask of the open device.
    std::map<SDL_JoystickID, uint16_t> gamepadButtons; // GamepadButton masks
    std::map<SDL_JoystickID, uint32_t> joystickButtons; // bit i: button i
};

Presses& ThePresses()
{
    // Built on first use, and shared by all backend objects since the event handler has no object
    // to work on.
    static Presses presses;
    return presses;
}

// Runs use on the presses, under their lock.
template <typename Use> auto WithPresses(Use use)
{
    // The mutex is not recursive, so use must not call WithPresses again. The result is returned
    // by value, which keeps references to the guarded data from leaving the lock.
    Presses& presses = ThePresses();
    const std::lock_guard<std::mutex> hold(presses.lock);
    return use(presses);
}

// The presses of one device since its last read, forgotten by the read.
template <typename Key, typename Mask> Mask TakePresses(std::map<Key, Mask>& presses, Key device)
{
    // The map belongs to Presses, so call this only from within WithPresses. A device without an
    // entry has had no press since its last read and gives 0.
    const auto found = presses.find(device);
    if (found == presses.end())
        return 0;
    const Mask mask = found->second;
    presses.erase(found);
    return mask;
}

// Pairs an SDL scancode with the index of that key in the array ReadKeyboard fills.
struct ScanCodeKey
{
    SDL_Scancode scancode;
    uint8_t key;
};

// Scancodes name physical positions, so the mapping does not follow the user's keyboard layout. A
// key missing from this table never reaches the game, even though its presses are stored. For
// example, SDL_SCANCODE_1 sets state[0x02].
constexpr ScanCodeKey ScanCodeKeys[] = {
    {SDL_SCANCODE_A, KeyCode::A},
    {SDL_SCANCODE_B, KeyCode::B},
    {SDL_SCANCODE_C, KeyCode::C},
    {SDL_SCANCODE_D, KeyCode::D},
    {SDL_SCANCODE_E, KeyCode::E},
    {SDL_SCANCODE_F, KeyCode::F},
    {SDL_SCANCODE_G, KeyCode::G},
    {SDL_SCANCODE_H, KeyCode::H},
    {SDL_SCANCODE_I, KeyCode::I},
    {SDL_SCANCODE_J, KeyCode::J},
    {SDL_SCANCODE_K, KeyCode::K},
    {SDL_SCANCODE_L, KeyCode::L},
    {SDL_SCANCODE_M, KeyCode::M},
    {SDL_SCANCODE_N, KeyCode::N},
    {SDL_SCANCODE_O, KeyCode::O},
    {SDL_SCANCODE_P, KeyCode::P},
    {SDL_SCANCODE_Q, KeyCode::Q},
    {SDL_SCANCODE_R, KeyCode::R},
    {SDL_SCANCODE_S, KeyCode::S},
    {SDL_SCANCODE_T, KeyCode::T},
    {SDL_SCANCODE_U, KeyCode::U},
    {SDL_SCANCODE_V, KeyCode::V},
    {SDL_SCANCODE_W, KeyCode::W},
    {SDL_SCANCODE_X, KeyCode::X},
    {SDL_SCANCODE_Y, KeyCode::Y},
    {SDL_SCANCODE_Z, KeyCode::Z},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, KeyCode::Digit0},
    {SDL_SCANCODE_GRAVE, KeyCode::Grave},
    {SDL_SCANCODE_MINUS, KeyCode::Minus},
    {SDL_SCANCODE_EQUALS, KeyCode::Equals},
    {SDL_SCANCODE_LEFTBRACKET, KeyCode::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, KeyCode::RightBracket},
    {SDL_SCANCODE_BACKSLASH, KeyCode::Backslash},
    {SDL_SCANCODE_SLASH, KeyCode::Slash},
    {SDL_SCANCODE_SEMICOLON, KeyCode::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, KeyCode::Apostrophe},
    {SDL_SCANCODE_COMMA, KeyCode::Comma},
    {SDL_SCANCODE_PERIOD, KeyCode::Period},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_F11, KeyCode::F11},
    {SDL_SCANCODE_F12, KeyCode::F12},
    {SDL_SCANCODE_LALT, KeyCode::LeftAlt},
    {SDL_SCANCODE_RALT, KeyCode::RightAlt},
    {SDL_SCANCODE_LCTRL, KeyCode::LeftControl},
    {SDL_SCANCODE_RCTRL, KeyCode::RightControl},
    {SDL_SCANCODE_LSHIFT, KeyCode::LeftShift},
    {SDL_SCANCODE_RSHIFT, KeyCode::RightShift},
    {SDL_SCANCODE_BACKSPACE, KeyCode::Backspace},
    {SDL_SCANCODE_SPACE, KeyCode::Space},
    {SDL_SCANCODE_RETURN, KeyCode::Return},
    {SDL_SCANCODE_ESCAPE, KeyCode::Escape},
    {SDL_SCANCODE_TAB, KeyCode::Tab},
    {SDL_SCANCODE_CAPSLOCK, KeyCode::CapsLock},
    {SDL_SCANCODE_PRINTSCREEN, KeyCode::PrintScreen},
    {SDL_SCANCODE_SCROLLLOCK, KeyCode::ScrollLock},
    {SDL_SCANCODE_PAUSE, KeyCode::Pause},
    {SDL_SCANCODE_INSERT, KeyCode::Insert},
    {SDL_SCANCODE_DELETE, KeyCode::Delete},
    {SDL_SCANCODE_HOME, KeyCode::Home},
    {SDL_SCANCODE_END, KeyCode::End},
    {SDL_SCANCODE_PAGEUP, KeyCode::PageUp},
    {SDL_SCANCODE_PAGEDOWN, KeyCode::PageDown},
    {SDL_SCANCODE_NUMLOCKCLEAR, KeyCode::NumLock},
    {SDL_SCANCODE_KP_0, KeyCode::Keypad0},
    {SDL_SCANCODE_KP_1, KeyCode::Keypad1},
    {SDL_SCANCODE_KP_2, KeyCode::Keypad2},
    {SDL_SCANCODE_KP_3, KeyCode::Keypad3},
    {SDL_SCANCODE_KP_4, KeyCode::Keypad4},
    {SDL_SCANCODE_KP_5, KeyCode::Keypad5},
    {SDL_SCANCODE_KP_6, KeyCode::Keypad6},
    {SDL_SCANCODE_KP_7, KeyCode::Keypad7},
    {SDL_SCANCODE_KP_8, KeyCode::Keypad8},
    {SDL_SCANCODE_KP_9, KeyCode::Keypad9},
    {SDL_SCANCODE_KP_DIVIDE, KeyCode::KeypadDivide},
    {SDL_SCANCODE_KP_MULTIPLY, KeyCode::KeypadMultiply},
    {SDL_SCANCODE_KP_MINUS, KeyCode::KeypadMinus},
    {SDL_SCANCODE_KP_PLUS, KeyCode::KeypadPlus},
    {SDL_SCANCODE_KP_PERIOD, KeyCode::KeypadPeriod},
    {SDL_SCANCODE_KP_ENTER, KeyCode::KeypadEnter},
    {SDL_SCANCODE_UP, KeyCode::Up},
    {SDL_SCANCODE_DOWN, KeyCode::Down},
    {SDL_SCANCODE_LEFT, KeyCode::Left},
    {SDL_SCANCODE_RIGHT, KeyCode::Right},
};

struct ControllerButton
{
    SDL_GameControllerButton button;
    uint16_t mask;
};

// Used both for button events and for polling, so a button added here works in both paths and one
// left out is ignored in both.
constexpr ControllerButton ControllerButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, GamepadButton::DPadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, GamepadButton::DPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, GamepadButton::DPadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, GamepadButton::DPadRight},
    {SDL_CONTROLLER_BUTTON_START, GamepadButton::Start},
    {SDL_CONTROLLER_BUTTON_BACK, GamepadButton::Back},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, GamepadButton::LeftThumb},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, GamepadButton::RightThumb},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, GamepadButton::LeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, GamepadButton::RightShoulder},
    {SDL_CONTROLLER_BUTTON_A, GamepadButton::A},
    {SDL_CONTROLLER_BUTTON_B, GamepadButton::B},
    {SDL_CONTROLLER_BUTTON_X, GamepadButton::X},
    {SDL_CONTROLLER_BUTTON_Y, GamepadButton::Y},
};

// Guards the calls that need SDL's video subsystem, which owns the keyboard, mouse and window
// state; without it the reads fail instead of returning stale data.
bool VideoRunning()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

// The game window: the focused one, else the first that exists.
SDL_Window* GameWindow()
{
    if (!VideoRunning())
        return nullptr;
    // Both focus calls give null while another program has the focus, hence the search by id
    // below.
    if (SDL_Window* window = SDL_GetKeyboardFocus())
        return window;
    if (SDL_Window* window = SDL_GetMouseFocus())
        return window;
    // SDL numbers windows from 1 and gives null for an unknown id, so gaps left by closed windows
    // are passed over. The search ends at id 63.
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* window = SDL_GetWindowFromID(id))
            return window;
    return nullptr;
}

// Reverses a stick's vertical axis: SDL counts down as positive, the result counts up as positive.
// -32768 has no positive counterpart in 16 bits, so it becomes 32767 instead of wrapping back to
// itself.
int16_t Flip(int16_t value)
{
    return value == INT16_MIN ? INT16_MAX : static_cast<int16_t>(-value);
}

// Scales 0..32767 to 0..255, rounding down: 16384 gives 127 and 32767 gives 255. Negative values
// count as released. The product is formed in 32 bits, where 32767 * 255 fits.
uint8_t TriggerByte(int16_t value)
{
    return static_cast<uint8_t>(std::max<int32_t>(0, value) * 255 / 32767);
}

// Shifts a signed axis so that the centre, 0, becomes 32767. The lowest value, -32768, would give
// -1 and is clamped to 0; the highest, 32767, gives 65534.
int32_t AxisWord(int16_t value)
{
    return std::clamp<int32_t>(value + 32767, 0, 65535);
}

} // namespace

// Stores only what polling could miss: wheel turns and the down half of each press. Releases need
// no handling, since the polled state shows them and a stored press is dropped by the next read.
void HandleSdlInputEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_MOUSEWHEEL: {
        // With a flipped direction SDL delivers the values reversed, so negating them gives the
        // same sign for the same turn on every system.
        const int32_t turn = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        g_wheel += turn;
        break;
    }
    case SDL_KEYDOWN:
        if (event.key.keysym.scancode >= 0 && event.key.keysym.scancode < SDL_NUM_SCANCODES)
            WithPresses([&](Presses& presses) { presses.keys.set(event.key.keysym.scancode); });
        break;
    case SDL_MOUSEBUTTONDOWN:
        // SDL_BUTTON(n) shifts by n - 1, so only 1 to 32 fit a 32-bit mask.
        if (event.button.button >= 1 && event.button.button <= 32)
            WithPresses([&](Presses& presses) { presses.mouseButtons |= SDL_BUTTON(event.button.button); });
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        for (const ControllerButton& entry : ControllerButtons)
            if (entry.button == event.cbutton.button)
                WithPresses([&](Presses& presses) { presses.gamepadButtons[event.cbutton.which] |= entry.mask; });
        break;
    case SDL_JOYBUTTONDOWN:
        // Button numbers start at 0 here, so 31 is the last that fits the mask; ReadJoystick stops
        // at the same limit.
        if (event.jbutton.button < 32)
            WithPresses(
                [&](Presses& presses) { presses.joystickButtons[event.jbutton.which] |= 1u << event.jbutton.button; });
        break;
    default:
        break;
    }
}

SdlInputBackend::SdlInputBackend()
{
    // The handler is a free function that touches only file-level state, so it does not depend on
    // this object's lifetime.
    SetSdlEventHandler(&HandleSdlInputEvent);
}

SdlInputBackend::~SdlInputBackend()
{
    // Devices are closed while the subsystem that owns them still runs; quitting it first would
    // leave these pointers dangling.
    for (auto& entry : m_gamepads)
        if (entry.second != nullptr)
            SDL_GameControllerClose(entry.second);
    for (auto& entry : m_joysticks)
        SDL_JoystickClose(entry.second);
    // Balances the one successful SDL_InitSubSystem in GetControllerCount. SDL counts these calls,
    // so other users of the subsystem keep it running.
    if (m_controllersStarted)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool SdlInputBackend::OpenKeyboard()
{
    return true;
}

bool SdlInputBackend::AcquireKeyboard()
{
    return VideoRunning();
}

bool SdlInputBackend::ReadKeyboard(uint8_t state[KeyboardStateSize])
{
    // Leaves before the stored presses are taken, so they are kept for the next read that
    // succeeds.
    if (!VideoRunning())
        return false;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    // Copied and cleared under one lock, so a press arriving in between cannot be lost.
    const std::bitset<SDL_NUM_SCANCODES> pressed = WithPresses([](Presses& presses) {
        const std::bitset<SDL_NUM_SCANCODES> taken = presses.keys;
        presses.keys.reset();
        return taken;
    });
    std::memset(state, 0, KeyboardStateSize);
    // A key counts as down if it is held now or was pressed since the last read. One tapped
    // between two reads is up in keys but set in pressed, so it reads 0x80 once and 0 the next
    // time.
    for (const ScanCodeKey& entry : ScanCodeKeys)
        if ((entry.scancode < count && keys[entry.scancode] != 0) || pressed.test(entry.scancode))
            state[entry.key] = 0x80;
    return true;
}

void SdlInputBackend::CloseKeyboard()
{ }

bool SdlInputBackend::IsNumLockOn()
{
    // Reads the lock state, not whether the key is held down.
    return (SDL_GetModState() & KMOD_NUM) != 0;
}

bool SdlInputBackend::OpenMouse()
{
    return true;
}

bool SdlInputBackend::AcquireMouse()
{
    return VideoRunning();
}

bool SdlInputBackend::ReadMouse(MouseState& state)
{
    if (!VideoRunning())
        return false;
    int x = 0;
    int y = 0;
    // SDL_GetRelativeMouseState returns the motion since its previous call and resets it, so any
    // other caller would take motion away from this read. Stored clicks are added to the buttons
    // held now.
    const Uint32 buttons = SDL_GetRelativeMouseState(&x, &y) |
        WithPresses([](Presses& presses) { return std::exchange(presses.mouseButtons, 0u); });
    state = MouseState{};
    state.x = x;
    state.y = y;
    // Reads and zeroes in one step, so a turn added by the handler meanwhile goes to the next
    // read.
    state.wheel = g_wheel.exchange(0);
    // Button order: left, right, middle, then the side buttons.
    const int sdlButtons[5] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2};
    // SDL numbers the middle button before the right one, so the table is needed to put right at
    // index 1. Entries past the fifth stay as MouseState{} set them.
    for (int i = 0; i < 5; ++i)
        if (buttons & SDL_BUTTON(sdlButtons[i]))
            state.buttons[i] = 0x80;
    return true;
}

bool SdlInputBackend::GetCursorPosition(int32_t& x, int32_t& y)
{
    if (!VideoRunning())
        return false;
    int cx = 0;
    int cy = 0;
    // On X11, SDL's global state can stay where it was first read (it is read again only after
    // raw device motion); the window's own state, placed at the window, follows the pointer.
    if (SDL_Window* window = SDL_GetMouseFocus()) {
        // Desktop position is window origin plus position in the window: a window at 100 50 with
        // the pointer at 20 30 inside it gives 120 80.
        int left = 0;
        int top = 0;
        SDL_GetWindowPosition(window, &left, &top);
        SDL_GetMouseState(&cx, &cy);
        x = left + cx;
        y = top + cy;
        return true;
    }
    // Reached when the pointer is over none of this program's windows.
    SDL_GetGlobalMouseState(&cx, &cy);
    x = cx;
    y = cy;
    return true;
}

void SdlInputBackend::SetCursorPosition(int32_t x, int32_t y)
{
    if (VideoRunning())
        SDL_WarpMouseGlobal(x, y);
}

void SdlInputBackend::ClipCursor(const ScreenRect& rect)
{
    SDL_Window* window = GameWindow();
    if (window == nullptr)
        return;
    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(window, &left, &top);
    // SDL wants the area relative to the window and as a size, while rect holds desktop edges.
    // With the window at 100 50, edges 100 50 740 530 become position 0 0 and size 640 480.
    const SDL_Rect area{rect.left - left, rect.top - top, rect.right - rect.left, rect.bottom - rect.top};
    SDL_SetWindowMouseRect(window, &area);
}

int32_t SdlInputBackend::ShowCursor(bool show)
{
    // Works as a counter, like the Windows call of the same name: the cursor shows while it is 0
    // or more. From 0, two hides give -2, so one show leaves it hidden at -1 and a second brings
    // it back. The count moves even without video, which keeps paired calls in balance.
    m_cursorCounter += show ? 1 : -1;
    if (VideoRunning())
        SDL_ShowCursor(m_cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return m_cursorCounter;
}

void SdlInputBackend::SetMouseCapture(bool capture)
{
    if (VideoRunning())
        SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

void SdlInputBackend::SetRelativeMouseMode(bool relative)
{
    if (VideoRunning())
        SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
}

bool SdlInputBackend::GetPointerClientRect(ScreenRect& rect)
{
    SDL_Window* window = GameWindow();
    if (window == nullptr)
        return false;
    // SDL's desktop fullscreen flag contains this bit, so both fullscreen modes use the bounds of
    // the display the window is on.
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) {
        SDL_Rect bounds;
        const int display = SDL_GetWindowDisplayIndex(window);
        if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0)
            return false;
        // Right and bottom are origin plus size, so they lie just outside the area. On a failure
        // above, rect is left untouched.
        rect = ScreenRect{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
        return true;
    }
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    rect = ScreenRect{x, y, x + w, y + h};
    return true;
}

int32_t SdlInputBackend::GetControllerCount()
{
    if (!m_controllersStarted) {
        // A failed start is not remembered, so the next call tries again.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            return -1;
        m_controllersStarted = true;
    }
    // Counts pads and plain joysticks together; IsGamepad tells them apart by index.
    return SDL_NumJoysticks();
}

bool SdlInputBackend::IsGamepad(int32_t index)
{
    return m_controllersStarted && SDL_IsGameController(index) == SDL_TRUE;
}

// Opens the pad and claims a user number for it. Each successful call adds a new entry, so call it
// once per device.
int32_t SdlInputBackend::GetGamepadUser(int32_t index)
{
    if (!IsGamepad(index))
        return -1;
    SDL_GameController* controller = SDL_GameControllerOpen(index);
    if (controller == nullptr)
        return -1;
    int32_t user = SDL_GameControllerGetPlayerIndex(controller);
    // SDL's own player index is used when it is set and free; otherwise the lowest free number is
    // taken, such as 2 when 0 and 1 are in use. It is written back to SDL because Gamepad looks
    // for a returning pad by that index.
    if (user < 0 || m_gamepads.count(user) != 0) {
        user = 0;
        while (m_gamepads.count(user) != 0)
            ++user;
        SDL_GameControllerSetPlayerIndex(controller, user);
    }
    m_gamepads[user] = controller;
    return user;
}

// Gives the open controller of a user, reopening it if it was unplugged and has returned. Null
// means the user is unknown or the pad is still away; the entry then stays, so later calls search
// again.
SDL_GameController* SdlInputBackend::Gamepad(int32_t user)
{
    auto found = m_gamepads.find(user);
    if (found == m_gamepads.end())
        return nullptr;
    if (found->second != nullptr && SDL_GameControllerGetAttached(found->second))
        return found->second;
    // Lost: take a game controller that comes back with this player index.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i) || SDL_JoystickGetDevicePlayerIndex(i) != user)
            continue;
        if (SDL_GameController* controller = SDL_GameControllerOpen(i)) {
            if (controller == found->second)
                return controller;
            // The old controller is closed only once its replacement is open, and the entry is
            // overwritten right after, so the map does not keep a closed pointer.
            if (found->second != nullptr)
                SDL_GameControllerClose(found->second);
            found->second = controller;
            return controller;
        }
    }
    return nullptr;
}

bool SdlInputBackend::ReadGamepad(int32_t user, GamepadState& state)
{
    SDL_GameController* controller = Gamepad(user);
    if (controller == nullptr)
        return false;
    state = GamepadState{};
    // Asked of the controller in use now, because a pad that was plugged in again has a new
    // instance id.
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // Starts from the stored presses; the loop then adds the buttons held at this moment.
    state.buttons = WithPresses([&](Presses& presses) { return TakePresses(presses.gamepadButtons, id); });
    for (const ControllerButton& entry : ControllerButtons)
        if (SDL_GameControllerGetButton(controller, entry.button))
            state.buttons |= entry.mask;
    state.leftTrigger = TriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    state.rightTrigger = TriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    state.thumbLX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    state.thumbLY = Flip(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    state.thumbRX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
    state.thumbRY = Flip(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
}

bool SdlInputBackend::SetGamepadRumble(int32_t user, uint16_t left, uint16_t right)
{
    SDL_GameController* controller = Gamepad(user);
    // The speeds hold until the next call, as long as SDL allows.
    return controller != nullptr && SDL_GameControllerRumble(controller, left, right, SDL_MAX_UINT32) == 0;
}

bool SdlInputBackend::GetGamepadRumbleCaps(int32_t user, uint16_t& left, uint16_t& right)
{
    SDL_GameController* controller = Gamepad(user);
    if (controller == nullptr)
        return false;
    const bool rumble = SDL_GameControllerHasRumble(controller) == SDL_TRUE;
    // SDL only tells whether rumble exists, not how strong it is, so both motors report full range
    // or 0. A pad without rumble still returns true.
    left = rumble ? 65535 : 0;
    right = left;
    return true;
}

JoystickHandle SdlInputBackend::OpenJoystick(int32_t index)
{
    if (!m_controllersStarted)
        return kNoJoystick;
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (joystick == nullptr)
        return kNoJoystick;
    // Instance ids start at 0, so the first device gets handle 1. The handle is only a map key
    // afterwards: once AcquireJoystick swaps the device, it no longer matches the instance id.
    const JoystickHandle handle = SDL_JoystickInstanceID(joystick) + 1;
    m_joysticks[handle] = joystick;
    return handle;
}

bool SdlInputBackend::AcquireJoystick(JoystickHandle joystick)
{
    auto found = m_joysticks.find(joystick);
    if (found == m_joysticks.end())
        return false;
    if (SDL_JoystickGetAttached(found->second))
        return true;
    // A joystick plugged in again comes back as a new device: take the first one of the
    // same kind that no handle holds yet.
    const SDL_JoystickGUID guid = SDL_JoystickGetGUID(found->second);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        const SDL_JoystickGUID candidate = SDL_JoystickGetDeviceGUID(i);
        // Skips pads, which are handled by user number, then other models, then devices already
        // open. The GUID describes a model rather than a single unit, so without the last test two
        // equal joysticks could end up sharing one device.
        if (SDL_IsGameController(i) || std::memcmp(&candidate, &guid, sizeof(guid)) != 0 ||
            SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(i)) != nullptr)
            continue;
        SDL_Joystick* replacement = SDL_JoystickOpen(i);
        if (replacement == nullptr)
            continue;
        // The lost joystick is given up only when a replacement is open. Until then its entry
        // remains, which lets the next call compare GUIDs again.
        SDL_JoystickClose(found->second);
        found->second = replacement;
        return true;
    }
    return false;
}

bool SdlInputBackend::ReadJoystick(JoystickHandle handle, JoystickState& state)
{
    auto found = m_joysticks.find(handle);
    // Does not look for a replacement, unlike ReadGamepad: after a false here, AcquireJoystick has
    // to reconnect the joystick.
    if (found == m_joysticks.end() || !SDL_JoystickGetAttached(found->second))
        return false;
    SDL_Joystick* joystick = found->second;
    state = JoystickState{};
    int32_t* axes[6] = {&state.x, &state.y, &state.z, &state.rx, &state.ry, &state.rz};
    const int axisCount = std::min(SDL_JoystickNumAxes(joystick), 6);
    // Axes the device lacks read 32767, the same as a centred one, so they cause no movement. Axes
    // beyond the sixth are ignored.
    for (int i = 0; i < 6; ++i)
        *axes[i] = i < axisCount ? AxisWord(SDL_JoystickGetAxis(joystick, i)) : 32767;
    const int hats = std::min(SDL_JoystickNumHats(joystick), 4);
    // A hat that exists gives SDL's direction bits, 0 when centred, so 0xFFFFFFFF cannot be
    // mistaken for a position and marks a missing hat.
    for (int i = 0; i < 4; ++i)
        state.hats[i] = i < hats ? SDL_JoystickGetHat(joystick, i) : 0xFFFFFFFFu;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    const uint32_t pressed = WithPresses([&](Presses& presses) { return TakePresses(presses.joystickButtons, id); });
    const int buttons = std::min(SDL_JoystickNumButtons(joystick), 32);
    for (int i = 0; i < buttons; ++i)
        state.buttons[i] = SDL_JoystickGetButton(joystick, i) || (pressed & (1u << i)) != 0 ? 0x80 : 0;
    return true;
}

void SdlInputBackend::CloseJoystick(JoystickHandle handle)
{
    auto found = m_joysticks.find(handle);
    // An unknown handle is ignored, so closing the same one twice does nothing the second time.
    if (found == m_joysticks.end())
        return;
    SDL_JoystickClose(found->second);
    m_joysticks.erase(found);
}

} // namespace platform

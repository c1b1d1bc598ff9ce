#pragma once

#include "engine/services/ServiceTable.h"
#include "platform/gpu/Types.h"

#include <cstddef>
#include <cstdint>

// What the engine and the entry call on the input subsystem.

// A screen rectangle in pixels.
struct PointerRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class InputManagerService {
public:
    // The one in the service table, or null.
    static InputManagerService* Instance() { return ServicesOf<ServiceTable>().m_inputService; }

    static constexpr uint32_t DeviceMaskMouse = 4;
    static constexpr int32_t AnyUser = -1;
    static constexpr int32_t PointerInputId = 19;

    virtual ~InputManagerService() = default;

    virtual void Initialize() = 0;
    // Polls the devices once.
    virtual void Update(float dt) = 0;
    virtual void Shutdown() = 0;
    // Suspended: polling stops and input is flushed.
    virtual void SetSuspended(bool suspended) = 0;
    // Position of a pointer element as fractions of the screen rectangle's width and
    // height; false when there is none.
    virtual bool GetPointerPosition(uint32_t deviceMask, int32_t user, int32_t inputId, float& x, float& y) = 0;
    // Moves the pointer to a pixel position.
    virtual void SetPointerPosition(uint32_t deviceMask, int32_t user, int32_t x, int32_t y) = 0;
    // The game's screen rectangle: the monitor's in full-screen, else the window's client area.
    virtual bool GetPointerClientRect(PointerRect& rect) = 0;
    // The game's window gained (true) or lost the input focus: a captured mouse is released
    // while it is away.
    virtual void SetWindowFocused(bool focused) { (void)focused; }

    static constexpr int32_t DeviceKindPad = 1;
    // Stops the force effects of every pad.
    virtual void StopAllForceEffects() { }
    // Starts a force effect (0 high, 1 low frequency) on a device of a kind.
    virtual void StartForceEffect(int32_t kind, int32_t index, int32_t effect, float strength, float duration)
    {
        (void)kind;
        (void)index;
        (void)effect;
        (void)strength;
        (void)duration;
    }
    // Attached devices of a kind (DeviceKindPad for pads).
    virtual int32_t GetNumAttachedDevices(int32_t kind) const
    {
        (void)kind;
        return 0;
    }
};

class InputActionRegistryService {
public:
    // The one in the service table, or null.
    static InputActionRegistryService* Instance() { return ServicesOf<ServiceTable>().m_inputActionsService; }

    virtual ~InputActionRegistryService() = default;
    // Makes the registry with its key-name table when it does not exist yet.
    virtual void Create() = 0;
    virtual void Shutdown() = 0;
    // Rebinds "Mouse_Select" to the primary mouse button ("b2" when swapped, else "b1").
    virtual void BindMouseSelectButton(bool buttonsSwapped) = 0;
    // Binds the named pad input to an action: for the user of the pad number text, or for
    // all four users when it is null; modifier may be null. False for an unknown action.
    virtual bool BindPad(const char* actionName, const char* padNumber, const char* inputName, const char* modifier)
    {
        (void)actionName;
        (void)padNumber;
        (void)inputName;
        (void)modifier;
        return false;
    }
    // InputAction::IsPressed of the named action (device mask 7 for all, user, repeat flag);
    // false for an unknown name.
    virtual bool IsActionPressed(const char* actionName, uint32_t deviceMask, int32_t user, bool repeat)
    {
        (void)actionName;
        (void)deviceMask;
        (void)user;
        (void)repeat;
        return false;
    }
};

// What a read of the options block did not take.
struct OptionsReadResult
{
    // Values outside what they can mean, given their defaults instead.
    int32_t m_refusedCount = 0;
    // The display mode was one the adapter does not list.
    bool m_displayModeRefused = false;
};

// Reads and writes the user options block.
class OptionsSerializerService {
public:
    // The one in the service table, or null.
    static OptionsSerializerService* Instance() { return ServicesOf<ServiceTable>().m_optionsService; }

    virtual ~OptionsSerializerService() = default;
    // Applies the stored option values of a settings buffer to the Registry. A value outside
    // what it can mean (the display mode against the given modes, when there are any) is not
    // taken: its option takes its default.
    virtual OptionsReadResult Read(const uint8_t* data, size_t size, const platform::DisplayMode* modes = nullptr,
                                   int32_t modeCount = 0) = 0;
    // Writes the option values from the buffer's first byte; their length, or -1 when they
    // did not fit.
    virtual int32_t Write(uint8_t* data, size_t size)
    {
        (void)data, (void)size;
        return -1;
    }
};

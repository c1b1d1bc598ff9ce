#pragma once

#include <cfloat>
#include <cstdint>

// Device kinds; also the bits of a device mask.
namespace VIDevice {
constexpr int32_t Pad = 1;
constexpr int32_t Keyboard = 2;
constexpr int32_t Mouse = 4;
constexpr int32_t All = 7;
} // namespace VIDevice

// Input ids, unique across the three devices.
namespace VIInput {
constexpr int32_t LeftStick = 1;
constexpr int32_t RightStick = 2;
constexpr int32_t FirstPadButton = 3;
constexpr int32_t LastPadButton = 18;
constexpr int32_t Pointer = 19; // also the mouse motion
constexpr int32_t FirstMouseButton = 20;
constexpr int32_t WheelUp = 28;
constexpr int32_t WheelDown = 29;
constexpr int32_t LastMouseButton = 29;
constexpr int32_t FirstKey = 30;
constexpr int32_t LastKey = 130;
constexpr int32_t Count = 131;
} // namespace VIInput

// The two rumble effects of a pad.
enum VIForceEffect : int32_t {
    VIForceEffect_HighFrequency = 0, // right motor
    VIForceEffect_LowFrequency = 1, // left motor
};

constexpr int32_t PadSlotCount = 4;
constexpr int32_t PadButtonCount = 16;
constexpr int32_t KeyboardKeyCount = VIInput::LastKey - VIInput::FirstKey + 1;
constexpr int32_t MouseButtonCount = VIInput::LastMouseButton - VIInput::FirstMouseButton + 1;

// An input is down at this value and held once down for longer than the held time.
constexpr float InputDownThreshold = 30.0f / 255.0f;
constexpr float InputHeldThreshold = 0.15f;
// The keyboard's up time of a key that is down.
constexpr float KeyUpTimeWhileDown = FLT_MAX;

// Stick and motion direction bits.
namespace InputDirection {
constexpr int32_t Left = 1;
constexpr int32_t Right = 2;
constexpr int32_t Up = 4;
constexpr int32_t Down = 8;
} // namespace InputDirection

// Modifier mask bits of a binding.
namespace InputModifier {
constexpr uint32_t Any = 0x1;
constexpr uint32_t Not = 0x2;
constexpr uint32_t LeftShift = 0x4;
constexpr uint32_t RightShift = 0x8;
constexpr uint32_t Shift = 0xC;
constexpr uint32_t LeftControl = 0x10;
constexpr uint32_t RightControl = 0x20;
constexpr uint32_t Control = 0x30;
constexpr uint32_t LeftAlt = 0x40;
constexpr uint32_t RightAlt = 0x80;
constexpr uint32_t Alt = 0xC0;
constexpr uint32_t PointerUp = 0x100;
constexpr uint32_t PointerDown = 0x200;
constexpr uint32_t PointerLeft = 0x400;
constexpr uint32_t PointerRight = 0x800;
constexpr uint32_t StickUp = 0x200000;
constexpr uint32_t StickDown = 0x400000;
constexpr uint32_t StickLeft = 0x800000;
constexpr uint32_t StickRight = 0x1000000;

// The bit that names pad input id (1..18) as a modifier.
constexpr uint32_t PadInputBit(int32_t id)
{
    return 1u << (id + 2);
}
} // namespace InputModifier

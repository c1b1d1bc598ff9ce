#pragma once

#include "platform/audio/AudioSystem.h"

namespace platform {

// The formats the null audio system reads (little-endian, pointer-free). A text is a u16
// length and that many bytes (no terminator).
//
// Event project:
//     u32 "VREP", u16 version 1, u16 0, text project name,
//     u32 category count, texts of the categories,
//     u32 group count, groups
//   group: text name, u32 event count, events, u32 sub-group count, groups
//   event: text name, u32 category index, u32 parameter count, texts of the parameters
//
// Sound bank:
//     u32 "VRSB", u16 version 1, u16 0, u32 sub-sound count, sub-sounds
//   sub-sound: u32 sample rate, u16 channels, u16 bits per sample, u32 byte count, bytes
//   padded with zeros to 4
constexpr uint32_t AudioProjectMagic = 0x50455256; // "VREP"
constexpr uint32_t AudioBankMagic = 0x42535256; // "VRSB"
constexpr uint16_t AudioFormatVersion = 1;
// Deeper group nesting is taken as damage.
constexpr int32_t AudioMaxGroupDepth = 16;

// An audio system with no output: it checks and keeps what it loads, and its clock moves
// only with Update.
AudioSystem* CreateNullAudioSystem();

} // namespace platform

#pragma once

#include "audio/SoundInstance.h"
#include "engine/database/AssetTypeTable.h"

#include <cstddef>
#include <cstdint>

namespace platform::audio {
class Sound;
}

// The CPU data of a "Wav" asset: this header, then the sound data (a sound bank of
// m_dataLength bytes, unless the sound streams from a file). The run-time word stays as
// read; the SoundAsset lives in a side record.
struct WavAssetHeader
{
    static constexpr uint32_t NameSize = 32;

    uint32_t m_word0; // not interpreted
    uint32_t m_soundWord; // run time: the SoundAsset
    uint32_t m_dataLength;
    uint32_t m_flags;
    char m_name[NameSize]; // not always terminated
};
static_assert(sizeof(WavAssetHeader) == 48);
static_assert(offsetof(WavAssetHeader, m_dataLength) == 8);
static_assert(offsetof(WavAssetHeader, m_flags) == 12);
static_assert(offsetof(WavAssetHeader, m_name) == 16);

// A loaded sound: in memory, or streamed from "Audio/<name>" with its extension made "fsb".
struct SoundAsset
{
    static constexpr uint32_t FlagStreamed = 0x1;
    static constexpr uint32_t FlagSecond = 0x2;
    static constexpr uint32_t FlagStreamedFile = 0x4; // taken only with FlagStreamed
    static constexpr uint32_t CreateMode = 0x18000240;

    SoundAsset* m_next;
    SoundAsset* m_prev;
    const uint8_t* m_data;
    uint32_t m_dataLength;
    platform::audio::Sound* m_sound;
    platform::audio::Sound* m_subSound;
    char* m_streamPath;
    bool m_streamedFile;
    bool m_secondFlag;
    uint8_t m_byteFlag;
    SoundInstanceList m_instances;
    // The asset's CPU data: what callers play.
    const void* m_assetHandle;
    const char* m_name;
    // The name field cut at its end.
    char m_nameText[WavAssetHeader::NameSize + 1];

    // Under heap "FMOD", only while the sound manager is initialised (else nothing happens).
    // A damaged asset, a streamed name that is not a safe file name, or data the audio
    // system refuses leaves the asset empty.
    static void Load(const AssetData& data);
    static void Unload(const AssetData& data);

    // The asset's sound record, or null.
    static SoundAsset* Get(const void* asset);

    // Takes a playing instance out of the asset's instance list and clears its links.
    static void UnlinkInstance(SoundInstance* instance, SoundAsset* asset);

    // True for a name of letters, digits, '_', '-', '.', spaces and '/' or '\\' only, not
    // empty, without "..", not starting with a separator.
    static bool IsSafeName(const char* name);
};

/*
 * Turns the CPU data of a sound asset into a SoundAsset record, and takes it apart again. Load
 * checks the header against the data's size, then either creates the sound from the bytes after
 * the header or only builds the path of its stream, which is opened later elsewhere. The finished
 * record goes into a side table keyed by the CPU data pointer and into the sound manager's list,
 * and Unload and Get find it through that same pointer.
 */
#include "audio/WavAsset.h"

#include "audio/SoundManager.h"
#include "core/HeapScope.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetSideTable.h"
#include "platform/audio/SoundLayer.h"

#include <cstring>
#include <new>

namespace {

AssetSideTable<SoundAsset*> g_wavAssetRecords;

constexpr const char* StreamFolder = "Audio/";
// The length leaves out the terminator, so the name is written straight after the slash.
constexpr size_t StreamFolderLength = 6;
constexpr size_t ExtensionLength = 3;

SoundManager* WavAssetActiveSoundManager()
{
    SoundManager& sound = SoundManager::Instance();
    return sound.IsInitialized() && sound.GetSystem() != nullptr ? &sound : nullptr;
}

// "Audio/<name>" with the name's last three characters replaced by "fsb", in a buffer of
// name length + 7; null when the name is too short to carry an extension.
char* MakeStreamPath(const char* name)
{
    const size_t length = std::strlen(name);
    if (length < ExtensionLength)
        return nullptr;
    // For "door.wav" the length is 8 and the buffer 15: six for the folder, eight for the name,
    // one for the terminator. "fsb" lands at 6 + 8 - 3 = 11, which gives "Audio/door.fsb". The
    // caller owns the array.
    auto* path = new (std::nothrow) char[length + 7];
    if (path == nullptr)
        return nullptr;
    std::memcpy(path, StreamFolder, StreamFolderLength);
    std::memcpy(path + StreamFolderLength, name, length + 1);
    std::memcpy(path + StreamFolderLength + length - ExtensionLength, "fsb", ExtensionLength);
    return path;
}

// Also serves a half-built record from a failed Load, where the path or the sound may still be
// null.
void WavAssetFreeRecord(SoundAsset* asset)
{
    delete[] asset->m_streamPath;
    if (asset->m_sound != nullptr)
        asset->m_sound->release();
    delete asset;
}

} // namespace

// The colon is not in the list, so a name with a drive prefix fails. Two dots in a row fail
// anywhere, even inside a name such as "a..b".
bool SoundAsset::IsSafeName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\' || std::strstr(name, "..") != nullptr)
        return false;
    for (const char* c = name; *c != '\0'; ++c) {
        const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_' ||
            *c == '-' || *c == '.' || *c == ' ' || *c == '/' || *c == '\\';
        if (!ok)
            return false;
    }
    return true;
}

void SoundAsset::Load(const AssetData& data)
{
    // A second load at the same address first removes the old record, so an address has one record
    // at most.
    if (g_wavAssetRecords.Find(data.m_cpu) != nullptr)
        Unload(data);
    if (data.m_cpu == nullptr)
        return;
    if (data.m_cpuSize < sizeof(WavAssetHeader)) {
        AssetDatabase::ReportLoadFailure("it is shorter than a sound header");
        return;
    }
    WavAssetHeader header;
    std::memcpy(&header, data.m_cpu, sizeof(header));
    // The size check above keeps the subtraction from wrapping. With 148 bytes of data, 100 remain
    // after the header, so a length of 101 is refused. A streamed sound skips this test, as its
    // data is not here.
    if ((header.m_flags & FlagStreamed) == 0 && header.m_dataLength > data.m_cpuSize - sizeof(WavAssetHeader)) {
        AssetDatabase::ReportLoadFailure("its sound data runs past its data");
        return;
    }
    SoundManager* sound = WavAssetActiveSoundManager();
    if (sound == nullptr)
        return;

    HeapScope scope("FMOD");
    // The parentheses zero the members, so the failure paths can test the pointers.
    auto* asset = new (std::nothrow) SoundAsset();
    if (asset == nullptr)
        return;
    // The name may fill all 32 bytes without a terminator; the text buffer has a 33rd for it.
    std::memcpy(asset->m_nameText, header.m_name, WavAssetHeader::NameSize);
    asset->m_nameText[WavAssetHeader::NameSize] = '\0';
    asset->m_name = asset->m_nameText;

    if ((header.m_flags & FlagStreamed) != 0) {
        if (IsSafeName(asset->m_name))
            asset->m_streamPath = MakeStreamPath(asset->m_name);
        if (asset->m_streamPath == nullptr) {
            AssetDatabase::ReportLoadFailure("its stream name is unsafe or too short");
            WavAssetFreeRecord(asset);
            return;
        }
        asset->m_streamedFile = (header.m_flags & FlagStreamedFile) != 0;
    } else {
        // The pointer leads into the asset's CPU data, which must therefore stay in place until
        // Unload.
        asset->m_data = data.m_cpu + sizeof(WavAssetHeader);
        asset->m_dataLength = header.m_dataLength;
        platform::audio::CreateSoundInfo info;
        info.length = asset->m_dataLength;
        sound->GetSystem()->createSound(asset->m_data, CreateMode, &info, &asset->m_sound);
        if (asset->m_sound == nullptr) {
            AssetDatabase::ReportLoadFailure("its sound data is malformed");
            WavAssetFreeRecord(asset);
            return;
        }
        int32_t subSounds = 0;
        if (asset->m_sound->getNumSubSounds(&subSounds) == platform::audio::Ok && subSounds > 0)
            asset->m_sound->getSubSound(0, &asset->m_subSound);
    }
    asset->m_secondFlag = (header.m_flags & FlagSecond) != 0;
    asset->m_assetHandle = data.m_cpu;
    // The record is entered only after every check has passed, so Get never finds a half-loaded
    // sound.
    g_wavAssetRecords.Add(data.m_cpu) = asset;
    sound->AppendSoundAsset(asset);
}

// The table entry goes first, so Get already answers null while the instances are released. The
// instances go before the record is freed, since they are linked into its list.
void SoundAsset::Unload(const AssetData& data)
{
    SoundAsset** found = g_wavAssetRecords.Find(data.m_cpu);
    if (found == nullptr)
        return;
    SoundAsset* asset = *found;
    g_wavAssetRecords.Remove(data.m_cpu);
    HeapScope scope("FMOD");
    SoundManager& sound = SoundManager::Instance();
    if (asset->m_streamedFile)
        sound.ForgetSoundAsset(asset);
    asset->m_instances.ReleaseAll([&sound](SoundInstance* instance) { sound.ReleaseInstance(instance); });
    sound.RemoveAssetHandle(data.m_cpu);
    sound.UnlinkSoundAsset(asset);
    // The sub-sound belongs to its bank.
    WavAssetFreeRecord(asset);
}

SoundAsset* SoundAsset::Get(const void* asset)
{
    SoundAsset** found = g_wavAssetRecords.Find(asset);
    return found != nullptr ? *found : nullptr;
}

void SoundAsset::UnlinkInstance(SoundInstance* instance, SoundAsset* asset)
{
    if (instance != nullptr && asset != nullptr)
        asset->m_instances.Unlink(instance);
}

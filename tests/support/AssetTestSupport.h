/*
 * Builds the byte layouts and documents that asset tests load, and a fixture that runs an asset
 * type's load and unload routines over them with fake services in place. A test makes a buffer
 * with asset_bytes, wrapping a DocumentWriter from asset_documents where the type holds a
 * document, hands it to Load, and then reads what the fakes recorded. The fakes keep their lists
 * and call logs in public members so that tests can check them directly. The fixture only lends
 * the buffer to the routines, so the test has to keep it alive.
 */
#pragma once

#include "audio/FmodEventAsset.h"
#include "audio/SoundInstance.h"
#include "audio/SoundManager.h"
#include "audio/WavAsset.h"
#include "core/AssetReference.h"
#include "core/FieldReader.h"
#include "engine/app/Engine.h"
#include "engine/database/AssetDatabase.h"
#include "engine/services/AudioServices.h"
#include "engine/services/ScriptServices.h"
#include "engine/services/ServiceTable.h"
#include "platform/audio/NullAudioSystem.h"
#include "platform/audio/SoundOutput.h"
#include "support/AllAssetTypes.h"
#include "support/DocumentWriter.h"
#include "support/ServiceSlots.h"
#include "ui/UILocalize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The CPU bytes of the asset types, as the exporter lays them out.
namespace asset_bytes {

// Lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
inline void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The data follows a 20-byte head of five words, with its size at offset 12 and the key at 16.
inline std::vector<uint8_t> Anim(uint32_t kind, uint32_t key, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, kind);
    PutU32(out, static_cast<uint32_t>(data.size()));
    PutU32(out, key);
    Append(out, data);
    return out;
}

inline std::vector<uint8_t> Physics(uint32_t key, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(data.size()));
    PutU32(out, key);
    Append(out, data);
    return out;
}

// The project follows a 16-byte head, with its size at offset 8 between the two marker words.
inline std::vector<uint8_t> Designer(const std::vector<uint8_t>& project)
{
    std::vector<uint8_t> out;
    PutU32(out, 0xAAAAAAAA);
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(project.size()));
    PutU32(out, 0xBBBBBBBB);
    Append(out, project);
    return out;
}

// Entries padded for an asset that starts at an even address.
inline std::vector<uint8_t> Localize(const std::vector<std::pair<std::string, std::u16string>>& entries)
{
    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(entries.size()));
    for (const auto& [key, text] : entries) {
        out.insert(out.end(), key.begin(), key.end());
        out.push_back(0);
        // The text is 16-bit units, so it has to start at an even offset. The key "ab" after the
        // 4-byte count ends at 4 + 2 + 1 = 7, and one pad byte moves its text to 8. Text and
        // terminator take an even number of bytes, so the next key also starts at an even offset.
        if (out.size() % 2 != 0)
            out.push_back(0);
        for (char16_t c : text) {
            out.push_back(static_cast<uint8_t>(c));
            out.push_back(static_cast<uint8_t>(c >> 8));
        }
        // The terminator is a whole 16-bit zero, hence two bytes.
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

inline std::vector<uint8_t> Lua(const std::string& name, const std::string& source)
{
    // The name has a fixed 64-byte field: a shorter one is zero-filled, while one of 64 bytes or
    // more is cut and has no terminator. The source size is therefore at offset 64 and the source
    // itself at 72, without a terminator.
    std::vector<uint8_t> out(64, 0);
    std::memcpy(out.data(), name.data(), std::min<size_t>(name.size(), 64));
    PutU32(out, static_cast<uint32_t>(source.size()));
    PutU32(out, 0);
    out.insert(out.end(), source.begin(), source.end());
    return out;
}

inline std::vector<uint8_t> Wav(uint32_t flags, const std::string& name, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(data.size()));
    PutU32(out, flags);
    // Makes room for the zero-filled 32-byte name field at offsets 16 to 47. This must come before
    // the copy, which writes into that room, and it puts the data at offset 48. A name of 32 bytes
    // or more is cut and has no terminator.
    out.resize(48, 0);
    std::memcpy(out.data() + 16, name.data(), std::min<size_t>(name.size(), 32));
    Append(out, data);
    return out;
}

// The written document follows a 12-byte head whose first word is its size.
inline std::vector<uint8_t> Document(const DocumentWriter& document)
{
    const std::vector<uint8_t> bytes = document.Write();
    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(bytes.size()));
    PutU32(out, 0);
    PutU32(out, 0);
    Append(out, bytes);
    return out;
}

} // namespace asset_bytes

// FNV-1a over bytes.
inline uint64_t HashBytes(const void* data, size_t size)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    return h;
}

// A sound manager over the null sound layer that keeps its two lists as vectors.
class FakeSoundManager : public SoundManager {
public:
    FakeSoundManager() : m_audio(platform::audio::CreateNullEventSystem(&m_control))
    {
        m_audio->init(512, 0, nullptr, 1);
        m_audio->getSystemObject(&m_system);
    }
    // Runs before the members are destroyed, so m_control still exists while the event system is
    // released.
    ~FakeSoundManager() override { m_audio->release(); }

    bool IsInitialized() const override { return m_initialized; }
    platform::audio::EventSystem* GetEventSystem() override { return m_audio; }
    platform::audio::System* GetSystem() override { return m_system; }
    int32_t GetProjectCount() const { return platform::audio::GetLoadedProjectCount(m_audio); }
    int32_t GetSoundCount() const { return platform::audio::GetLoadedSoundCount(m_audio); }
    void AppendEventProject(FmodEventAsset* project) override { m_projects.push_back(project); }
    void UnlinkEventProject(FmodEventAsset* project) override { Erase(m_projects, project); }
    void AppendSoundAsset(SoundAsset* sound) override { m_sounds.push_back(sound); }
    void UnlinkSoundAsset(SoundAsset* sound) override { Erase(m_sounds, sound); }
    // Only recorded: the sound stays in m_sounds, so a test can tell forgetting from unlinking.
    void ForgetSoundAsset(SoundAsset* sound) override { m_forgotten.push_back(sound); }
    void RemoveAssetHandle(void* asset) override { m_removedHandles.push_back(asset); }
    void ReleaseInstance(SoundInstance* instance) override
    {
        // Recorded before the callback runs, so the callback already finds the instance in
        // m_released.
        m_released.push_back(instance);
        if (m_onRelease)
            m_onRelease(instance);
    }

    bool m_initialized = true;
    // Must stay declared before m_audio: members are built in declaration order, and m_audio's
    // initialiser passes this object's address.
    platform::audio::NullAudioControl m_control;
    platform::audio::EventSystem* m_audio;
    platform::audio::System* m_system = nullptr;
    std::vector<FmodEventAsset*> m_projects;
    std::vector<SoundAsset*> m_sounds;
    std::vector<SoundAsset*> m_forgotten;
    std::vector<void*> m_removedHandles;
    std::vector<SoundInstance*> m_released;
    std::function<void(SoundInstance*)> m_onRelease;

private:
    template <typename T> static void Erase(std::vector<T*>& list, T* item)
    {
        // Removes every entry equal to the item and keeps the order of the rest; an item that is
        // not listed changes nothing.
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
    }
};

class FakeLocalization : public UILocalize {
public:
    void AddTable(void* asset) override
    {
        // A table added twice is kept once, so a single RemoveTable takes it out.
        if (std::find(m_tables.begin(), m_tables.end(), asset) == m_tables.end())
            m_tables.push_back(asset);
    }
    void RemoveTable(void* asset) override
    {
        m_tables.erase(std::remove(m_tables.begin(), m_tables.end(), asset), m_tables.end());
    }

    std::vector<void*> m_tables;
};

class FakeScripts : public ScriptManagerService {
public:
    void Initialize() override { }
    void CollectGarbage() override { }
    void Shutdown() override { }
    bool LoadScript(const char* name, const char* source, uint32_t length) override
    {
        // The source is read by its length and needs no terminator, but the name does. Loading "a"
        // with the source "xy" and length 2 logs "Load a xy".
        m_calls.push_back("Load " + std::string(name) + " " + std::string(source, length));
        return true;
    }
    void ReleaseScriptReference(const char* name) override
    {
        // The lock state goes into the log entry, so a test can check that a release happened
        // between Lock and Unlock.
        m_calls.push_back("Release " + std::string(name) + (m_locked > 0 ? " locked" : " unlocked"));
    }
    void Lock() override { ++m_locked; }
    void Unlock() override { --m_locked; }

    std::vector<std::string> m_calls;
    // A depth rather than a flag, so nested locks count as locked until the last Unlock.
    int m_locked = 0;
};

// Asset references resolved through the asset database.
class DatabaseKeyLookup : public AssetKeyLookup {
public:
    AssetHandle FindAssetByKey(uint32_t key) override { return AssetDatabase::Instance().FindAssetByKey(key); }
};

// A fresh engine whose script service is a fake, with a fake sound manager and fake
// localisation tables.
class AssetTypesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The asset types are registered before any test calls Load, which looks its routine up in
        // AssetTypeTable. The fakes go in after the engine reset.
        RegisterAllAssetTypes();
        Engine::ResetForTests();
        m_slots.Install(&ServiceTable::m_scriptService, &m_scripts);
        InstallService(&ServiceTable::m_soundManager, &m_sound);
        SetLocalizationTableForTests(&m_localization);
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse order and then resets the engine, all while the fake members are
        // still alive.
        SetLocalizationTableForTests(nullptr);
        InstallService(&ServiceTable::m_soundManager, nullptr);
        m_slots.Restore();
        Engine::ResetForTests();
    }

    // Runs a type's load routine over bytes the test owns.
    static void Load(uint32_t type, std::vector<uint8_t>& bytes) { AssetTypeTable::Get(type)->m_load(DataOf(bytes)); }
    static void Unload(uint32_t type, std::vector<uint8_t>& bytes)
    {
        // A type may have no unload routine, in which case nothing is called. A load routine, in
        // contrast, is required by Load.
        if (AssetUnloadRoutine unload = AssetTypeTable::Get(type)->m_unload)
            unload(DataOf(bytes));
    }
    // Borrows the vector's storage without copying it. Resizing or destroying the vector while a
    // loaded asset still uses the pointer would leave that pointer dangling.
    static AssetData DataOf(std::vector<uint8_t>& bytes)
    {
        AssetData data;
        data.m_cpu = bytes.data();
        data.m_cpuSize = static_cast<uint32_t>(bytes.size());
        return data;
    }

    FakeSoundManager m_sound;
    FakeLocalization m_localization;
    FakeScripts m_scripts;
    ServiceSlots m_slots;
};

// Asset type ids.
enum : uint32_t {
    // These have to agree with the ids declared elsewhere: 11 and 18 in DatabaseWriter, 19 and 20
    // in DefaultSceneWriter.cpp.
    TypeAnim = 1,
    TypeDesigner = 4,
    TypeFont = 5,
    TypeLocalize = 6,
    TypeLua = 7,
    TypePhysics = 10,
    TypeRegistry = 11,
    TypeSMachine = 15,
    TypeWav = 17,
    TypeXml = 18,
    TypePrtEmit = 19,
    TypePrtEff = 20,
};

// Documents of the document asset types; fields sit under the root.
namespace asset_documents {

struct Glyph
{
    uint32_t code;
    int32_t height;
    // Each entry is the second character of a kerning pair, then the advance for it.
    std::vector<std::pair<int32_t, int32_t>> pairs;
};

inline DocumentWriter Font(int32_t spacing, int32_t unicode, const std::vector<Glyph>& glyphs)
{
    DocumentWriter doc("Font");
    doc.AddInt32(doc.Root(), "FontSpacing", spacing);
    doc.AddInt32(doc.Root(), "Unicode", unicode);
    const auto cells = doc.AddEnumerable(doc.Root(), "CharacterCells");
    for (const Glyph& glyph : glyphs) {
        const auto cell = doc.AddObject(cells, "Element", "JX.Data.Font.CharacterCell");
        doc.AddUInt32(cell, "AsciiCode", glyph.code);
        // The cell's placement and the width below are the same for every glyph; only the code,
        // height and pairs vary, so tests can expect these constants.
        doc.AddSingle(cell, "Left", 0.25f);
        doc.AddSingle(cell, "Bottom", 0.5f);
        const auto kerning = doc.AddObject(cell, "KerningData", "JX.Data.Font.KerningData");
        doc.AddInt32(kerning, "Width", 9);
        doc.AddInt32(kerning, "Height", glyph.height);
        const auto pairs = doc.AddEnumerable(kerning, "KerningPairs");
        for (const auto& [second, advance] : glyph.pairs) {
            const auto pair = doc.AddObject(pairs, "Element", "JX.Data.Font.KerningPair");
            doc.AddInt32(pair, "Second", second);
            doc.AddInt32(pair, "KernAdvance", advance);
        }
    }
    return doc;
}

struct Effect
{
    float birthRate = 0.0f;
    float effectLifetime = 0.0f;
    float particleLifetime = 0.0f;
    // The strings here and in tracks are held by pointer, so they must live until ParticleEffect
    // has run; literals do.
    const char* effectType = "Billboard";
    const char* effectAlignment = "Screen";
    std::vector<const char*> tracks;
};

inline DocumentWriter ParticleEffect(const Effect& effect)
{
    DocumentWriter doc("ParticleSystem");
    const auto root = doc.Root();
    doc.AddSingle(root, "BirthRate", effect.birthRate);
    doc.AddSingle(root, "EffectLifetime", effect.effectLifetime);
    doc.AddSingle(root, "ParticleLifetime", effect.particleLifetime);
    // From here to the start frames the values are fixed and mostly distinct, so a field read from
    // the wrong place shows up in a test.
    doc.AddVector3(root, "RandomPosition", 1.0f, 2.0f, 3.0f);
    doc.AddVector4(root, "RandomVelocity", 4.0f, 5.0f, 6.0f, 7.0f);
    doc.AddVector3Array(root, "StartPositions", {1, 2, 3, 4, 5, 6});
    doc.AddUInt32Array(root, "RandomStartFrame", {3, 9});
    doc.AddEnum(root, "EffectType", effect.effectType);
    doc.AddEnum(root, "EffectAlignment", effect.effectAlignment);
    doc.AddAssetReference(root, "SParamsAsset", "Sparks.SParams");
    const auto tracks = doc.AddEnumerable(root, "Tracks");
    for (const char* type : effect.tracks) {
        const auto element = doc.AddObject(tracks, "Element", "JX.Data.ParticleSystem.TrackData");
        doc.AddString(element, "KeyframeType", type);
    }
    return doc;
}

inline DocumentWriter ParticleEmitter(const std::vector<std::string>& effects, float lodDistance = 0.0f)
{
    DocumentWriter doc("ParticleEmitter");
    const auto list = doc.AddEnumerable(doc.Root(), "Effects");
    for (const std::string& effect : effects) {
        const auto element = doc.AddObject(list, "Element", FieldReader::AssetReferenceType);
        // The asset name is the element's own value, not a field beneath it.
        doc.SetString(element, effect);
    }
    // Zero leaves the field out, which lets a test cover a document without it.
    if (lodDistance != 0.0f)
        doc.AddSingle(doc.Root(), "LODDistance", lodDistance);
    doc.AddSingle(doc.Root(), "MinDistance", 3.0f);
    return doc;
}

} // namespace asset_documents

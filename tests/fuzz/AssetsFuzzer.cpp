// Loads arbitrary bytes as one of the assets whose readers have no target of their own: the
// first byte picks "PrtEmit", "PrtEff", "Registry" or "Lua", the rest is the asset's CPU data.
// Whatever loads is used as the game would (effects evaluated at a few times, values listed,
// the chunk found by its name), and its unload leaves nothing of it behind.
#include "core/Registry.h"
#include "engine/database/RegistryAsset.h"
#include "engine/services/EngineContext.h"
#include "render/ParticleAssets.h"
#include "script/LuaAsset.h"
#include "script/ScriptManager.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// The engine's services as far as the "Lua" asset reaches: the script manager.
struct FuzzContext : EngineContext
{
    FuzzContext()
    {
        ScriptManager::Instance().Initialize();
        if (ScriptManager::Instance().GetState() == nullptr)
            std::abort();
        InstallService(&ServiceTable::m_scriptService, &ScriptManager::Instance());
        MakeCurrent();
    }
};

void Emitter(const AssetData& asset)
{
    ParticleEmitterAsset::Load(asset);
    if (const ParticleEmitterAsset* emitter = ParticleEmitterAsset::Get(asset.m_cpu)) {
        if (emitter->m_effectCount < 0 || (emitter->m_effectCount > 0 && emitter->m_effects == nullptr))
            std::abort();
        for (int32_t i = 0; i < emitter->m_effectCount; ++i)
            if (emitter->m_effects[i] != nullptr)
                std::abort(); // no database answers a reference here
    }
    ParticleEmitterAsset::Unload(asset);
    if (ParticleEmitterAsset::Get(asset.m_cpu) != nullptr)
        std::abort();
}

void Effect(const AssetData& asset)
{
    ParticleSystemAsset::Load(asset);
    if (const ParticleSystemAsset* effect = ParticleSystemAsset::Get(asset.m_cpu)) {
        if (effect->m_maxParticleCount < 0 || effect->m_maxParticleCount > ParticleSystemAsset::MaxParticleCount ||
            effect->m_startPositionCount < 0 || (effect->m_startPositionCount > 0 && !effect->m_startPositions))
            std::abort();
        for (const float t : {0.0f, 0.5f, 3.0f, 1e9f, -1.0f, INFINITY, NAN})
            ParticleSystemAsset::UpdateEmitters(effect, t);
    }
    ParticleSystemAsset::Unload(asset);
    if (ParticleSystemAsset::Get(asset.m_cpu) != nullptr)
        std::abort();
}

std::set<RegistryValue*> Values()
{
    PointerArray listed(64);
    GetRegistry().ListValuesUnderKey("", listed);
    std::set<RegistryValue*> values;
    for (int32_t i = 0; i < listed.GetSize(); ++i)
        values.insert(static_cast<RegistryValue*>(listed[i]));
    return values;
}

// The values a document made are dropped again, so that the next input meets the Registry
// as this one did.
void RegistryDocument(const AssetData& asset)
{
    Registry& registry = GetRegistry();
    const std::set<RegistryValue*> before = Values();
    if (static_cast<int32_t>(before.size()) != registry.GetValueCount())
        std::abort();
    RegistryAsset::Load(asset);
    RegistryAsset::Unload(asset);
    const std::set<RegistryValue*> after = Values();
    if (static_cast<int32_t>(after.size()) != registry.GetValueCount())
        std::abort();
    for (RegistryValue* value : after)
        if (before.count(value) == 0)
            registry.ReleaseValue(value);
    if (registry.GetValueCount() != static_cast<int32_t>(before.size()))
        std::abort();
}

void Script(const AssetData& asset)
{
    ScriptManager& scripts = ScriptManager::Instance();
    LuaAsset::Load(asset);
    const char* loaded = LuaAsset::GetName(asset.m_cpu);
    const std::string name = loaded != nullptr ? loaded : "";
    uint32_t length = 0;
    const char* source = LuaAsset::GetSource(asset.m_cpu, &length);
    if ((loaded == nullptr) != (source == nullptr) || name.size() > LuaAssetHeader::NameSize ||
        (source != nullptr &&
         (source < reinterpret_cast<const char*>(asset.m_cpu) + sizeof(LuaAssetHeader) ||
          source + length > reinterpret_cast<const char*>(asset.m_cpu) + asset.m_cpuSize)))
        std::abort();
    LuaAsset::Unload(asset);
    if (LuaAsset::GetName(asset.m_cpu) != nullptr ||
        (!name.empty() && scripts.FindScriptEntry(name.c_str()) != nullptr))
        std::abort();
    // The engine collects once a frame (the collector stands still between): the chunk goes.
    scripts.CollectAllGarbage();
}

constexpr void (*Types[])(const AssetData&) = {&Emitter, &Effect, &RegistryDocument, &Script};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzContext context;
    if (size < 1)
        return 0;
    // The asset's bytes in a block of their own, so that a read past them is seen.
    std::vector<uint8_t> bytes(data + 1, data + size);
    bytes.reserve(1);
    AssetData asset;
    asset.m_cpu = bytes.data();
    asset.m_cpuSize = static_cast<uint32_t>(bytes.size());
    Types[data[0] % (sizeof(Types) / sizeof(Types[0]))](asset);
    return 0;
}

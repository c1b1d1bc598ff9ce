/*
 * Gives script tests a running Lua state and a way to feed it assets built in memory. SetUp clears
 * shared engine state, installs the script service and a key lookup, then starts the script
 * manager; TearDown undoes those installs in reverse order. Load packs a name and source into the
 * byte layout the asset routine reads and publishes the buffer under its key. Run executes code,
 * and Log, GlobalIsNil and References read back what it did.
 */
#pragma once

#include "core/AssetReference.h"
#include "engine/app/Engine.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/ScriptServices.h"
#include "script/Lua.h"
#include "script/LuaAsset.h"
#include "script/LuaObject.h"
#include "script/ScriptManager.h"
#include "support/ServiceSlots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

// Finds the "Lua" assets a test loaded by their keys.
class FakeAssetLookup : public AssetKeyLookup {
public:
    AssetHandle FindAssetByKey(uint32_t key) override
    {
        auto it = m_assets.find(key);
        return it != m_assets.end() ? it->second : nullptr;
    }
    std::map<uint32_t, AssetHandle> m_assets;
};

// A fresh Lua state per test, with "Lua" assets loaded through the real asset routine.
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scene holds a channel: it goes before the event system that owns it.
        SceneManager::ResetForTests();
        EventSystem::ResetForTests();
        EntityClassChannel::ForgetAllForTests();
        LuaObject::ResetInstanceCounterForTests();
        m_slots.Install(&ServiceTable::m_scriptService, &Scripts());
        m_previousLookup = SetAssetKeyLookup(&m_lookup);
        Scripts().Initialize();
        ASSERT_NE(Scripts().GetState(), nullptr);
    }

    void TearDown() override
    {
        // Unload erases the front element, so the loop ends. The assets go while the Lua state
        // still exists, since Shutdown follows.
        while (!m_assets.empty())
            Unload(m_assets.front().data());
        Scripts().Shutdown();
        SetAssetKeyLookup(m_previousLookup);
        m_slots.Restore();
    }

    static ScriptManager& Scripts() { return ScriptManager::Instance(); }
    lua_State* L() const { return Scripts().GetState(); }

    // Loads a "Lua" asset; returns its data (the asset handle).
    void* Load(const std::string& name, const std::string& source)
    {
        // The header takes 72 bytes: the name at 0 to 63, the source length at 64, four zero bytes
        // at 68. A 10-byte source therefore gives an 82-byte buffer.
        std::vector<uint8_t> bytes(72 + source.size(), 0);
        std::memcpy(bytes.data(), name.data(), std::min<size_t>(name.size(), 64));
        const uint32_t length = static_cast<uint32_t>(source.size());
        std::memcpy(bytes.data() + 64, &length, 4);
        std::memcpy(bytes.data() + 72, source.data(), source.size());
        m_assets.push_back(std::move(bytes));
        AssetData data;
        data.m_cpu = m_assets.back().data();
        data.m_cpuSize = static_cast<uint32_t>(m_assets.back().size());
        LuaAsset::Load(data);
        // A second asset of the same name takes over the key, while the first buffer stays in
        // m_assets until it is unloaded.
        m_lookup.m_assets[MakeAssetKey(AssetTypeFromName("Lua"), name.c_str())] = data.m_cpu;
        return data.m_cpu;
    }

    void Unload(void* asset)
    {
        for (auto it = m_assets.begin(); it != m_assets.end(); ++it) {
            if (it->data() != asset)
                continue;
            AssetData data;
            data.m_cpu = it->data();
            data.m_cpuSize = static_cast<uint32_t>(it->size());
            // Searches by handle and not by key, so unloading an asset whose key now leads to a
            // newer one leaves the newer entry in place.
            for (auto found = m_lookup.m_assets.begin(); found != m_lookup.m_assets.end(); ++found) {
                if (found->second == asset) {
                    m_lookup.m_assets.erase(found);
                    break;
                }
            }
            LuaAsset::Unload(data);
            // Frees the buffer, so it must come after LuaAsset::Unload, which is given a pointer
            // into it.
            m_assets.erase(it);
            return;
        }
    }

    // The class name text of a loaded asset.
    static const char* ClassOf(void* asset) { return LuaAsset::GetName(asset); }

    // A script class whose New returns a fresh instance, followed by body.
    static std::string Class(const std::string& name, const std::string& body = "")
    {
        // For "Foo" this yields: Foo = {} Foo.__index = Foo function Foo:New() return
        // setmetatable({}, self) end. The body starts on a new line and can add methods to Foo.
        return name + " = {} " + name + ".__index = " + name + " function " + name +
            ":New() return setmetatable({}, self) end\n" + body;
    }

    // A failed ASSERT returns from Run alone; the calling test goes on.
    void Run(const std::string& code) { ASSERT_TRUE(Scripts().RunString(code.c_str())) << code; }

    // The texts the scripts appended to the global table "log", joined by " ".
    std::string Log()
    {
        lua_getglobal(L(), "log");
        std::string joined;
        if (lua_istable(L(), -1)) {
            // Lua arrays start at 1 and the first nil ends the walk, so {"a", "b"} gives "a b" and
            // entries after a gap are left out.
            for (int i = 1;; ++i) {
                lua_rawgeti(L(), -1, i);
                if (lua_isnil(L(), -1)) {
                    lua_pop(L(), 1);
                    break;
                }
                if (!joined.empty())
                    joined += ' ';
                joined += lua_tostring(L(), -1);
                lua_pop(L(), 1);
            }
        }
        lua_pop(L(), 1);
        return joined;
    }

    bool GlobalIsNil(const std::string& name)
    {
        lua_getglobal(L(), name.c_str());
        const bool nil = lua_isnil(L(), -1);
        lua_pop(L(), 1);
        return nil;
    }

    int32_t References(const char* name)
    {
        // A name without an entry and an entry with no references both give 0.
        const ScriptEntry* entry = Scripts().FindScriptEntry(name);
        return entry != nullptr ? entry->m_referenceCount : 0;
    }

private:
    FakeAssetLookup m_lookup;
    AssetKeyLookup* m_previousLookup = nullptr;
    std::list<std::vector<uint8_t>> m_assets;

protected:
    ServiceSlots m_slots;
};

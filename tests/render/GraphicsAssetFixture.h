#pragma once

#include "core/Matrix.h"
#include "core/MemoryArena.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineAssetTypes.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "platform/gpu/headless/Gpu.h"
#include "platform/os/Files.h"
#include "platform/os/VirtualMemory.h"
#include "render/GraphicsDevice.h"
#include "render/RenderAssetTypes.h"
#include "render/Renderer.h"
#include "support/DatabaseWriter.h"
#include "support/GraphicsAssetWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

// Database files written into a folder of their own and their sector 0 loaded through the
// asset database; Clear (or the end) unloads them and removes the folder.
class TestDatabases {
public:
    ~TestDatabases() { Clear(); }

    // Writes the database and loads its sector 0 synchronously.
    bool Load(const DatabaseWriter& writer, const char* name)
    {
        if (m_folder.empty()) {
            char folder[] = "/tmp/gfxassets-XXXXXX";
            if (mkdtemp(folder) == nullptr)
                return false;
            m_folder = folder;
            platform::Files::SetRoot(m_folder.c_str());
            AssetDatabase::ResetForTests();
            m_arenaBuffer = platform::AllocateVirtualMemory(ArenaSize);
            m_arenaOverflow = platform::ReserveVirtualMemory(ArenaSize);
            m_arena.Init(m_arenaBuffer, ArenaSize, m_arenaOverflow, ArenaSize);
        }
        m_databases.push_back(name);
        return writer.WriteDatabase(m_folder, name) && AssetDatabase::Instance().LoadSector(name, &m_arena, true);
    }

    void Clear()
    {
        if (m_folder.empty())
            return;
        for (const std::string& name : m_databases)
            AssetDatabase::Instance().UnloadSector(name.c_str());
        m_databases.clear();
        AssetDatabase::ResetForTests();
        platform::ReleaseVirtualMemory(m_arenaBuffer, ArenaSize);
        platform::ReleaseVirtualMemory(m_arenaOverflow, ArenaSize);
        platform::Files::SetRoot(nullptr);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
        m_folder.clear();
    }

private:
    static constexpr int32_t ArenaSize = 1 << 20;

    std::string m_folder;
    std::vector<std::string> m_databases;
    MemoryArena m_arena;
    void* m_arenaBuffer = nullptr;
    void* m_arenaOverflow = nullptr;
};

// The graphics assets on the device layer over a headless device: loads called directly on
// bytes the fixture keeps, or whole sectors through the asset database. The renderer is a
// fresh one the tests may steer (its colour-pass flag, the view being drawn).
class GraphicsAssetFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineAssetTypes::Register();
        RenderAssetTypes::Register();
        m_system = new platform::HeadlessGpuSystem();
        GraphicsDevice::ResetForTests(m_system);
        GraphicsDevice::Init();
        ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{640, 480, 60, 1}));
        Renderer::ResetForTests();
        Engine::ResetForTests();
        m_system->ClearCalls();
    }

    void TearDown() override
    {
        for (const Loaded& asset : m_loaded)
            Unload(asset);
        m_loaded.clear();
        m_databases.Clear();
        Engine::ResetForTests();
        Renderer::ResetForTests();
        GraphicsDevice::ResetForTests();
        m_system->Release();
    }

    platform::HeadlessGpuDevice& Gpu() { return *m_system->GetDevice(); }
    const std::vector<std::string>& Calls() const { return m_system->GetCalls(); }

    // Calls the type's load routine on a copy of the bytes the fixture keeps until the end
    // of the test (then the unload routine runs unless the test ran it); the handle.
    AssetHandle Load(const GraphicsAssetWriter::Bytes& bytes)
    {
        m_loaded.push_back(Loaded{bytes, {}});
        Loaded& asset = m_loaded.back();
        asset.m_data = DataOf(asset.m_bytes);
        AssetTypeTable::Get(bytes.m_type)->m_load(asset.m_data);
        return asset.m_data.m_cpu;
    }

    // Runs the unload routine of an asset made by Load.
    void UnloadAsset(AssetHandle handle)
    {
        for (auto it = m_loaded.begin(); it != m_loaded.end(); ++it) {
            if (it->m_data.m_cpu == handle) {
                Unload(*it);
                m_loaded.erase(it);
                return;
            }
        }
    }

    // The CPU bytes of an asset made by Load, as they are now.
    std::vector<uint8_t> CpuBytesOf(AssetHandle handle) const
    {
        for (const Loaded& asset : m_loaded)
            if (asset.m_data.m_cpu == handle)
                return asset.m_bytes.m_cpu;
        return {};
    }

    // Writes the database and loads its sector 0 synchronously through the asset database.
    bool LoadDatabase(const DatabaseWriter& writer, const char* name) { return m_databases.Load(writer, name); }

    platform::HeadlessGpuSystem* m_system = nullptr;

private:
    struct Loaded
    {
        GraphicsAssetWriter::Bytes m_bytes;
        AssetData m_data;
    };

    static AssetData DataOf(GraphicsAssetWriter::Bytes& bytes)
    {
        AssetData data;
        data.m_cpu = bytes.m_cpu.empty() ? nullptr : bytes.m_cpu.data();
        data.m_cpuSize = static_cast<uint32_t>(bytes.m_cpu.size());
        data.m_gpu = bytes.m_gpu.empty() ? nullptr : bytes.m_gpu.data();
        data.m_gpuSize = static_cast<uint32_t>(bytes.m_gpu.size());
        return data;
    }

    static void Unload(const Loaded& asset)
    {
        if (AssetUnloadRoutine unload = AssetTypeTable::Get(asset.m_bytes.m_type)->m_unload)
            unload(asset.m_data);
    }

    std::list<Loaded> m_loaded;
    TestDatabases m_databases;
};

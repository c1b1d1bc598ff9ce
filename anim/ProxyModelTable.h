#pragma once

#include "core/AssetReference.h"
#include "core/Vector.h"

#include <cstdint>

// A built-in coarse shape of a large model: bounding spheres in the model's own space
// (x, y, z the centre, w the radius).
struct ProxyModelDefinition
{
    const char* m_name;
    Vector* m_spheres;
    int32_t m_count;
};

// A definition bound to the loaded "Physics" asset of the same name (null when none is loaded).
struct ProxyModelEntry
{
    const ProxyModelDefinition* m_definition = nullptr;
    AssetHandle m_asset = nullptr;
    // The sphere the flight AI is at while it walks them.
    int32_t m_cursor = 0;
};

// The process's proxies: an entry per built-in definition, bound by name to the physics
// assets of the loaded databases. Entries are made by the first bind and reused after it.
class ProxyModelTable {
public:
    static constexpr int32_t DefinitionCount = 48;
    static constexpr int32_t SphereCount = 1433;
    // The "XML" asset holding the sphere values the definitions do not carry themselves.
    static constexpr const char* SphereAssetName = "ProxyModelSpheres";

    static ProxyModelTable& Instance();
    // Tests only: an empty table and the definitions' spheres as built in.
    static void ResetForTests();

    // Binds every definition in order: its entry (found by name ignoring case, else appended)
    // gets the definition and the physics asset of that name, or none. First the sphere
    // values are read from the sphere asset when one is loaded.
    static void Bind(ProxyModelTable& table);

    // The 48 definitions in their fixed order.
    static const ProxyModelDefinition* GetDefinitions();
    // The spheres a definition carries in itself, before those of the sphere asset.
    static int32_t GetBuiltInSphereCount(const ProxyModelDefinition& definition);

    // The first entry bound to the asset; null for a null asset or none.
    ProxyModelEntry* FindByAsset(AssetHandle asset);

    int32_t GetCount() const { return m_count; }
    ProxyModelEntry& GetEntry(int32_t i) { return m_entries[i]; }

private:
    int32_t m_count = 0;
    ProxyModelEntry m_entries[DefinitionCount];
};

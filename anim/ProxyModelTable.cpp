/*
 * Gives the proxy definitions their sphere storage, fills it from the constants and the sphere
 * asset, and ties each definition to a loaded physics asset. The spheres sit in one static array
 * that the definitions divide into adjacent slices, shared by the whole process whichever table is
 * bound. The layout is made on first use; binding then reads the sphere asset before it finds or
 * appends the entries.
 */
#include "anim/ProxyModelTable.h"

#include "anim/ProxyModelShapes.h"
#include "core/FieldReader.h"
#include "core/IntermediateDocument.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/database/DocumentAsset.h"
#include "engine/services/ServiceTable.h"

#include <strings.h>

namespace {

constexpr int32_t TotalSpheres()
{
    int32_t total = 0;
    for (const ProxyModelShape& shape : ProxyModelShapes)
        total += shape.m_count;
    return total;
}
// The slices must fill g_spheres exactly, so changing a count in the shape list means changing
// SphereCount with it.
static_assert(TotalSpheres() == ProxyModelTable::SphereCount);

constexpr const char* ElementName = "Element";

Vector g_spheres[ProxyModelTable::SphereCount];
ProxyModelDefinition g_definitions[ProxyModelTable::DefinitionCount];
ProxyModelTable g_table;

// Cuts g_spheres into slices by a running offset: definition 0 starts at 0, definition 1 at 23,
// definition 2 at 23 + 22 = 45. Zeroing comes before the built-in rows, or it would wipe them.
void SetUpDefinitions()
{
    int32_t first = 0;
    for (int32_t i = 0; i < ProxyModelTable::DefinitionCount; ++i) {
        g_definitions[i] = {ProxyModelShapes[i].m_name, g_spheres + first, ProxyModelShapes[i].m_count};
        first += ProxyModelShapes[i].m_count;
    }
    for (Vector& sphere : g_spheres)
        sphere = Vector::ZeroVector;
    int32_t next[ProxyModelTable::DefinitionCount] = {};
    for (const ProxyModelBuiltInSphere& sphere : ProxyModelBuiltInSpheres)
        g_definitions[sphere.m_definition].m_spheres[next[sphere.m_definition]++] =
            Vector(sphere.m_x, sphere.m_y, sphere.m_z, sphere.m_radius);
}

const ProxyModelDefinition* Definitions()
{
    // The static initialiser runs the set-up once, so later calls leave spheres read from the
    // asset in place.
    static const bool s_ready = (SetUpDefinitions(), true);
    (void)s_ready;
    return g_definitions;
}

ProxyModelDefinition* FindDefinition(const char* name)
{
    Definitions();
    if (name == nullptr)
        return nullptr;
    for (ProxyModelDefinition& definition : g_definitions)
        if (strcasecmp(definition.m_name, name) == 0)
            return &definition;
    return nullptr;
}

// Each "Element" of the asset's "Proxies" list names a definition and holds the spheres after
// its built-in ones; a list of another length leaves the definition as it is.
void ReadSphereAsset(AssetKeyLookup& lookup)
{
    const void* asset = lookup.FindAssetByKey(MakeAssetKey(AssetTypeTable::TypeXML, ProxyModelTable::SphereAssetName));
    const DocumentAssetRecord* record =
        asset != nullptr ? DocumentAsset::Find(asset, AssetTypeTable::TypeXML) : nullptr;
    IntermediateDocument document;
    if (record == nullptr || !DocumentAsset::Read(*record, document) || document.SelectRoot() == nullptr)
        return;
    FieldReader fields(document);
    const DocumentNode* list = fields.FindObject("Proxies", FieldReader::EnumerableType);
    if (list == nullptr)
        return;
    const uint32_t count = document.GetChildCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        // The previous pass left the cursor on an element, so it goes back to the list before the
        // next lookup.
        document.SetCurrentNode(list);
        const DocumentNode* element = fields.FindObjectByName(ElementName, static_cast<int32_t>(i));
        if (element == nullptr)
            break;
        document.SetCurrentNode(element);
        ProxyModelDefinition* definition = FindDefinition(fields.GetString("Name", nullptr));
        if (definition == nullptr)
            continue;
        const int32_t builtIn = ProxyModelTable::GetBuiltInSphereCount(*definition);
        // For definition 0 this is 23 - 2 = 21, written from slot 2 on. The next definition's
        // slice begins right behind, so the count must match.
        const uint32_t wanted = static_cast<uint32_t>(definition->m_count - builtIn);
        if (fields.CountVectorArray("Spheres") == wanted)
            fields.ReadVectorArray("Spheres", definition->m_spheres + builtIn, wanted);
    }
}

} // namespace

ProxyModelTable& ProxyModelTable::Instance()
{
    return ServiceOf(&ServiceTable::m_proxyModels, []() -> ProxyModelTable& { return g_table; });
}

void ProxyModelTable::ResetForTests()
{
    g_table = ProxyModelTable();
    // Called directly, because the one-time static in Definitions() would not run it again.
    SetUpDefinitions();
}

const ProxyModelDefinition* ProxyModelTable::GetDefinitions()
{
    return Definitions();
}

int32_t ProxyModelTable::GetBuiltInSphereCount(const ProxyModelDefinition& definition)
{
    // The index is a pointer distance, so the definition has to be an element of the shared array,
    // not a copy.
    return ProxyModelBuiltInSphereCount(static_cast<int32_t>(&definition - Definitions()));
}

void ProxyModelTable::Bind(ProxyModelTable& table)
{
    AssetKeyLookup* lookup = GetAssetKeyLookup();
    if (lookup != nullptr)
        ReadSphereAsset(*lookup);
    const ProxyModelDefinition* definitions = Definitions();
    for (int32_t d = 0; d < DefinitionCount; ++d) {
        const ProxyModelDefinition& definition = definitions[d];
        ProxyModelEntry* entry = nullptr;
        // Reusing an entry keeps its m_cursor across binds, and since each name is appended once,
        // m_count stops at DefinitionCount.
        for (int32_t i = 0; i < table.m_count && entry == nullptr; ++i)
            if (strcasecmp(table.m_entries[i].m_definition->m_name, definition.m_name) == 0)
                entry = &table.m_entries[i];
        if (entry == nullptr)
            entry = &table.m_entries[table.m_count++];
        entry->m_definition = &definition;
        entry->m_asset = lookup != nullptr
            ? lookup->FindAssetByKey(MakeAssetKey(AssetTypeTable::TypePhysics, definition.m_name))
            : nullptr;
    }
}

ProxyModelEntry* ProxyModelTable::FindByAsset(AssetHandle asset)
{
    // Unbound entries hold a null asset, so without this test null would match the first of them.
    if (asset == nullptr)
        return nullptr;
    for (int32_t i = 0; i < m_count; ++i)
        if (m_entries[i].m_asset == asset)
            return &m_entries[i];
    return nullptr;
}

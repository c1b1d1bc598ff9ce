/*
 * Turns loaded scene documents into live entities and spawns further entities from named
 * templates. Pending scenes go through fixed stages: entities are created from the document,
 * initialized and registered, then added, and only when all pending scenes have got that far are
 * they post-initialized and announced by event. Elements whose name carries the template prefix
 * yield a stored record instead of an entity. CreateEntityFromTemplate later uses that record, and
 * the handles it returns are tracked so they can be destroyed singly or all together.
 */
#include "core/DynamicEntityID.h"
#include "core/FieldReader.h"
#include "core/HeapScope.h"
#include "core/IntermediateDocument.h"
#include "core/MemoryReadStream.h"
#include "core/StringUtil.h"
#include "engine/database/AssetDatabase.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SpawnPool.h"
#include "engine/scene/SpawnPools.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr const char* SceneManagerScenesEngineHeap = "Engine";
constexpr const char* OverflowHeap = "Overflow";
constexpr const char* EntitiesField = "Entities";
constexpr const char* ElementName = "Element";
constexpr const char* TypeAttribute = "type";
constexpr const char* TemplatePrefix = "template:";
// Must equal the length of TemplatePrefix without its terminator, because it serves both as the
// compare limit and as the offset of the bare name: "template:Crate" matches on 9 characters and
// leaves "Crate".
constexpr size_t TemplatePrefixLength = 9;

EntityTypeFactory* FindFactory(const char* typeName)
{
    EntityTypeFactory* factory = nullptr;
    // The factory counts only if Find succeeds, so a missing type name and an unregistered one
    // both give null, which callers treat as "skip this element".
    return typeName != nullptr && EntityTypeRegistry::Find(typeName, factory) ? factory : nullptr;
}

void DestroyEntity(Entity* entity)
{
    delete entity;
}

} // namespace

// Scene assets.

void SceneManager::AddPendingScene(SceneAsset* scene)
{
    HeapScope scope(SceneManagerScenesEngineHeap);
    if (scene != nullptr)
        m_pendingScenes.AddUnique(scene);
}

void SceneManager::RemovePendingScene(SceneAsset* scene)
{
    // A negative place means the scene is not pending, which makes removing an unknown scene
    // harmless.
    const int32_t place = m_pendingScenes.FindFrom(0, scene);
    if (place >= 0)
        m_pendingScenes.RemoveAt(place);
}

void SceneManager::ProcessPendingScenes()
{
    const int32_t count = m_pendingScenes.GetSize();
    if (count == 0)
        return;
    HeapScope scope(SceneManagerScenesEngineHeap);
    for (int32_t i = 0; i < count; ++i) {
        CreateSceneEntities(m_pendingScenes[i]);
        InitializeSceneEntities(m_pendingScenes[i]);
        AddSceneEntities(m_pendingScenes[i]);
    }
    // Runs as a separate pass so that an entity's PostInitialize can rely on the entities of all
    // scenes in this batch being registered and added, not just those of its own scene.
    for (int32_t i = 0; i < count; ++i)
        PostInitializeSceneEntities(m_pendingScenes[i]);
    for (int32_t i = 0; i < count; ++i) {
        void* block =
            m_channel != nullptr ? m_channel->QueueEvent("SceneAssetAdded", SceneAssetAddedBlockSize) : nullptr;
        // Without a channel or a block there is nothing to fill, so the commit must be skipped as
        // well.
        if (block == nullptr)
            continue;
        // Only the first four bytes receive the token; clearing the block first keeps the rest
        // from carrying leftover memory.
        std::memset(block, 0, SceneAssetAddedBlockSize);
        const uint32_t token = m_pendingScenes[i]->GetToken();
        std::memcpy(block, &token, sizeof(token));
        // Commit comes last because the block has to be complete before the event is released to
        // the queue.
        EventSystem::Instance().CommitQueuedEvent();
    }
    m_pendingScenes.Clear();
}

// Fills slot i from element i of the document. An element that is skipped leaves its slot without
// a record, so positions never shift: with three elements and an unknown type in the second,
// records land in slots 0 and 2.
void SceneManager::CreateSceneEntities(SceneAsset* scene)
{
    std::unique_ptr<IntermediateDocument> document;
    MemoryReadStream stream(scene->GetDocument(), scene->GetDocumentSize());
    bool loaded = false;
    {
        // The reader and every buffer it makes while loading belong to "Overflow"; a scene that
        // does not fit there loads as an empty scene.
        HeapScope overflow(OverflowHeap);
        // The nothrow form turns a failed allocation into a null reader, which then takes the same
        // path as a document that does not load.
        document.reset(new (std::nothrow) IntermediateDocument());
        loaded = document != nullptr && scene->GetDocumentSize() != 0 && document->Load(&stream);
    }
    if (!loaded) {
        // An empty document or one past its data was reported when the scene was loaded.
        if (scene->GetDocumentSize() != 0)
            AssetDatabase::ReportLoadFailure(scene->GetOrigin(), "its document is malformed");
        document.reset();
        // The later stages still run on this scene, so it is given zero slots and the normal state
        // rather than being left half built.
        scene->Allocate(0);
        scene->m_state = SceneAsset::StateCreated;
        return;
    }

    FieldReader fields(*document);
    const DocumentNode* list = nullptr;
    uint32_t n = 0;
    // Field lookups start from the current node, so the cursor is placed explicitly before each
    // search or read.
    document->SelectRoot();
    list = fields.FindObject(EntitiesField, FieldReader::EnumerableType);
    if (list != nullptr) {
        document->SetCurrentNode(list);
        n = static_cast<uint32_t>(fields.CountObjectsByName(ElementName));
    }
    // If the slots cannot be allocated, n drops to zero and the loop below never touches them.
    if (!scene->Allocate(n))
        n = 0;

    for (uint32_t i = 0; i < n; ++i) {
        // Reading the previous element moved the cursor onto that element, so it has to return to
        // the list before the next lookup by index.
        document->SetCurrentNode(list);
        const DocumentNode* element = fields.FindObjectByName(ElementName, static_cast<int32_t>(i));
        if (element == nullptr)
            continue;
        const char* typeName = document->GetAttributeString(document->FindAttribute(element, TypeAttribute));
        EntityTypeFactory* factory = FindFactory(typeName);
        if (factory == nullptr)
            continue;

        uint8_t* slot = scene->GetSlot(i);
        {
            HeapScope overflow(OverflowHeap);
            factory->ConstructEntityDataInPlace(slot);
            // Marks that the slot holds a constructed record. Wherever this code runs the record's
            // destructor by hand, it sets the mark back to 0 to prevent a second destruction.
            scene->m_slotUsed[i] = 1;
            document->SetCurrentNode(element);
            reinterpret_cast<EntityData*>(slot)->Read(*document);
        }
        EntityData* record = reinterpret_cast<EntityData*>(slot);

        if (std::strncmp(record->m_name, TemplatePrefix, TemplatePrefixLength) == 0) {
            // CreateTemplate returns null when the name is already taken, so the first definition
            // wins. The record in the slot is destroyed in either case, and no entity is made for
            // the element.
            if (SceneTemplate* created = CreateTemplate(record->m_name + TemplatePrefixLength, typeName)) {
                HeapScope overflow(OverflowHeap);
                factory->ConstructEntityDataInPlace(created->m_data);
                created->m_hasData = true;
                // The template's record is read afresh from the document instead of being copied
                // from the slot, so the cursor must be on the element again.
                document->SetCurrentNode(element);
                created->GetData()->Read(*document);
            }
            record->~EntityData();
            scene->m_slotUsed[i] = 0;
            continue;
        }

        Entity* entity = factory->CreateEntity();
        scene->m_entities[i] = entity;
        if (entity != nullptr) {
            HeapScope entityScope(entity->GetHeapId());
            // The pool owns a template entity from now on; its record stays in slot i.
            if (SpawnPool::CreateForTemplate(scene, record, entity))
                scene->m_entities[i] = nullptr;
        }
    }
    scene->m_state = SceneAsset::StateCreated;
}

void SceneManager::InitializeSceneEntities(SceneAsset* scene)
{
    for (uint32_t i = 0; i < scene->m_count; ++i) {
        Entity* entity = scene->m_entities[i];
        if (entity == nullptr)
            continue;
        HeapScope entityScope(entity->GetHeapId());
        entity->Initialize(*scene->GetData(i));
        // Registration makes the handle that AddSceneEntities looks up by entity ID, so this stage
        // has to finish before that one.
        EntityHandle::Register(entity, entity->GetEntityID());
    }
}

void SceneManager::AddSceneEntities(SceneAsset* scene)
{
    for (uint32_t i = 0; i < scene->m_count; ++i)
        if (Entity* entity = scene->m_entities[i])
            AddEntity(EntityHandle::Get(entity->GetEntityID()));
    // Pools are filled once the scene's ordinary entities have been added.
    SpawnPools::Instance().FillPools(scene);
}

// Uses two loops on purpose: every entity is post-initialized while all the scene's records are
// still alive, and only then are entities disabled and records destroyed. Merging them would let a
// later PostInitialize run after earlier records are gone.
void SceneManager::PostInitializeSceneEntities(SceneAsset* scene)
{
    for (uint32_t i = 0; i < scene->m_count; ++i) {
        Entity* entity = scene->m_entities[i];
        if (entity == nullptr)
            continue;
        HeapScope entityScope(entity->GetHeapId());
        entity->PostInitialize(scene->GetData(i));
    }
    for (uint32_t i = 0; i < scene->m_count; ++i) {
        Entity* entity = scene->m_entities[i];
        if (entity == nullptr)
            continue;
        EntityData* record = scene->GetData(i);
        if (record->m_enabledAtStart == 0)
            entity->Enable(false);
        record->~EntityData();
        scene->m_slotUsed[i] = 0;
    }
    scene->ReleaseDataRecords();
    scene->m_state = SceneAsset::StateInScene;
    SpawnPools::Instance().PostInitializePools(scene);
}

// Templates.

SceneTemplate* SceneManager::FindTemplate(const char* name) const
{
    return name != nullptr ? m_templateMap.Find(name, nullptr) : nullptr;
}

// Returns null for a null name or one already in use, so callers must be ready for no template.
SceneTemplate* SceneManager::CreateTemplate(const char* name, const char* typeName)
{
    if (name == nullptr || FindTemplate(name) != nullptr)
        return nullptr;
    HeapScope scope(SceneManagerScenesEngineHeap);
    auto* created = new SceneTemplate();
    StringCopy(created->m_name, name, sizeof(created->m_name));
    StringCopy(created->m_typeName, typeName != nullptr ? typeName : "", sizeof(created->m_typeName));
    // The key is the template's own copy of the name, because the caller's pointer may lie inside
    // a scene record that is destroyed soon afterwards.
    m_templateMap.Set(created->m_name, created);
    return created;
}

// Works directly on the template's stored record instead of a copy. The name and ID written here
// stay in it until the next spawn, while the world matrix is put back. Returns null if the
// template, its data, its factory or the entity is missing.
EntityHandle* SceneManager::CreateEntityFromTemplate(const char* templateName, const char* newName, const Matrix* world)
{
    HeapScope scope(SceneManagerScenesEngineHeap);
    SceneTemplate* found = FindTemplate(templateName);
    EntityData* data = found != nullptr ? found->GetData() : nullptr;
    if (data == nullptr)
        return nullptr;
    StringCopy(data->m_name, newName != nullptr ? newName : "", sizeof(data->m_name));
    DynamicEntityID::MakeDynamic(data->m_id);
    EntityTypeFactory* factory = FindFactory(found->m_typeName);
    Entity* entity = factory != nullptr ? factory->CreateEntity() : nullptr;
    if (entity == nullptr)
        return nullptr;

    // A null world spawns the entity at the template's own placement. The saved matrix is restored
    // only after PostInitialize, which reads the same record.
    const Matrix saved = data->m_worldMatrix;
    if (world != nullptr)
        data->m_worldMatrix = *world;
    entity->Initialize(*data);
    EntityHandle* handle = EntityHandle::Register(entity, entity->GetEntityID());
    AddEntity(handle);
    entity->PostInitialize(data);
    // DestroyEntityFromTemplate accepts only handles found in this list.
    m_templateEntities.Add(handle);
    data->m_worldMatrix = saved;
    // Sent last, so receivers get an entity that is already registered, added and
    // post-initialized.
    if (m_channel != nullptr)
        m_channel->SendEventEntity("TemplateEntityCreated", handle);
    return handle;
}

// Leaves m_templateEntities alone; the caller drops the entry. An entity that has already gone is
// skipped.
void SceneManager::DestroyTemplateEntity(EntityHandle* handle)
{
    Entity* entity = handle->GetEntity();
    if (entity == nullptr)
        return;
    RemoveEntity(handle);
    entity->Uninitialize();
    EntityHandle::ClearHandle(handle->GetID());
    DestroyEntity(entity);
}

// The result tells whether the handle was a tracked template entity, so it is true even when the
// entity itself no longer exists.
bool SceneManager::DestroyEntityFromTemplate(EntityHandle* handle)
{
    const int32_t place = m_templateEntities.FindFrom(0, handle);
    if (handle == nullptr || place < 0)
        return false;
    // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
    m_templateEntities[place] = m_templateEntities[m_templateEntities.GetSize() - 1];
    m_templateEntities.RemoveAt(m_templateEntities.GetSize() - 1);
    Entity* entity = handle->GetEntity();
    if (entity == nullptr)
        return true;
    RemoveEntity(handle);
    EntityHandle::ClearHandle(handle->GetID());
    entity->Uninitialize();
    DestroyEntity(entity);
    return true;
}

void SceneManager::DestroyAllTemplateEntities()
{
    for (int32_t i = 0; i < m_templateEntities.GetSize(); ++i)
        if (m_templateEntities[i] != nullptr)
            DestroyTemplateEntity(m_templateEntities[i]);
    m_templateEntities.Clear();

    const char* name = nullptr;
    SceneTemplate* record = nullptr;
    m_templateMap.ResetIterator();
    while (m_templateMap.Next(&name, &record)) {
        // The record was constructed in place inside the template's buffer, so deleting the
        // template does not destroy it and its destructor must be called first.
        if (EntityData* data = record->GetData())
            data->~EntityData();
        delete record;
    }
    m_templateMap.RemoveAll();
}

#pragma once

#include "anim/AnimatedModelEntity.h"
#include "anim/AnimatedModelEntityData.h"
#include "core/Array.h"
#include "core/EntityID.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"

#include <cstdint>

class ChannelDefinition;
class EntityHandle;
class RegistryValue;

// "CollectibleEntityChannel" under "AnimatedModelEntityChannel", with "Completed" and
// "Consume"; the class channel's "Consume" handler consumes the collectible.
class CollectibleEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// "CollectionEntityChannel" under "EntityChannel", with "Updated", "Completed", "Status" and
// "RequestStatus"; the class channel's "RequestStatus" handler answers "Status".
class CollectionEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

struct CollectibleEntityData : AnimatedModelEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.CollectibleEntityData";
};

// A model a script consumes with "Consume": it queues "Completed", tells every collection
// with "SetCollectionFlags" and disables itself. Its animation runs only while it is in view.
class CollectibleEntity final : public AnimatedModelEntity {
public:
    // IsA: its own descriptor, else the animated model's answer.
    VR_ENTITY_TYPE_MEMBERS();
    const ChannelDefinition* GetChannelDefinition() const override;
    void Tick(float dt) override;

    // The class channel's "Consume" handler.
    static void OnConsume(EntityHandle* collectible);
};

struct CollectionEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.CollectionEntityData";
    static constexpr uint32_t DescriptionSize = 64;
    static constexpr uint32_t TypeSize = 32;
    static constexpr int32_t NodeCapacity = 25;

    EntityIDArray m_nodes;
    char m_description[DescriptionSize] = {};
    int32_t m_goalPoints = 0;
    // "GoalRequiredTotal", read only when "GoalRequired" is "Partial" (any case).
    int32_t m_required = 0;
    uint32_t m_reactivateIfComplete = 0;
    char m_collectionType[TypeSize] = "None";
    uint32_t m_shared = 0;
    uint32_t m_exposeToFlash = 0;

    CollectionEntityData();
    void Reset() override;
    void Read(DataReader& reader) override;
};

// A goal over a list of nodes (collectibles or other collections): node i is collected when
// bit i mod 32 of the Registry word "Data<i / 32>" under its key is set. It hears
// "SetCollectionFlags" from every entity, sets the node's bit and reports "Updated", then
// "Completed" once the required count is reached, announcing itself in turn so that the
// collections listing it count it.
class CollectionEntity final : public Entity {
public:
    VR_ENTITY_TYPE_MEMBERS();

    ~CollectionEntity() override;

    void Initialize(const EntityData& data) override;
    // Fixes the required count (1 .. node count, else the node count) and subscribes at the
    // head of the root channel's "SetCollectionFlags".
    void PostInitialize(const EntityData* data) override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;

    // Adds the collected nodes to the hidden list, or, when the collection is complete and
    // reactivates, to the reactivated list (taking them out of the hidden one).
    virtual void GatherCollectedNodes(EntityIDArray& hidden, EntityIDArray& reactivated);
    virtual void OnSetCollectionFlags(EntityHandle* entity);
    // GatherCollectedNodes of every initialised collection.
    static void GatherAllCollectedNodes(EntityIDArray& hidden, EntityIDArray& reactivated);
    // The class channel's "RequestStatus" handler: "Status" with the current counts.
    static void OnRequestStatus(EntityHandle* collection);

    // "SaveData\Shared\Collections\<id>" when shared, else "SaveData\Chapter0\Collections\<id>".
    void GetKeyPath(char* buffer, uint32_t size) const;
    bool IsCollected(int32_t node) const;
    int32_t GetCollected() const { return m_collected; }
    int32_t GetRequired() const { return m_required; }
    int32_t GetWordCount() const { return m_wordCount; }
    int32_t GetNodeCount() const { return m_nodes.GetSize(); }
    const char* GetDescription() const { return m_description; }
    const char* GetCollectionType() const { return m_collectionType; }

private:
    void Recount();
    void Fire(const char* event, bool counts, bool complete);

    EntityIDArray m_nodes;
    char m_description[CollectionEntityData::DescriptionSize] = {};
    int32_t m_goalPoints = 0;
    int32_t m_collected = 0;
    int32_t m_required = 0;
    int32_t m_wordCount = 0;
    Array<RegistryValue*> m_words;
    uint32_t m_reactivateIfComplete = 0;
    char m_collectionType[CollectionEntityData::TypeSize] = {};
    uint32_t m_shared = 0;
    uint32_t m_exposeToFlash = 0;
    bool m_subscribed = false;
};

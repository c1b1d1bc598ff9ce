/*
 * Keeps track of which nodes of a collection have been collected, as bits in Registry words that
 * stay set when the entity goes away. A consumed collectible sends "SetCollectionFlags"; a
 * collection that lists the sender sets its bit, recounts and reports progress. On reaching its
 * goal it sends the same event for itself, so collections can be nested. Initialize must come
 * first, since it copies the nodes and obtains the words; PostInitialize then settles the goal,
 * subscribes and enters the collection in the live list. Uninitialize undoes this, and the
 * destructor repeats the parts that must not be missed.
 */
#include "gameplay/CollectionEntity.h"

#include "core/FieldReader.h"
#include "core/HeapScope.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "gameplay/InViewAnimation.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr int32_t BitsPerWord = 32;

// The collections between their PostInitialize and Uninitialize, for the game's activation.
Array<CollectionEntity*>& LiveCollections()
{
    // The list is created on first use and never deleted, so a collection destroyed late can still
    // take itself out of it.
    static Array<CollectionEntity*>* s_live = [] {
        HeapScope scope("Engine");
        auto* list = new Array<CollectionEntity*>();
        list->Init(CollectionEntityData::NodeCapacity, CollectionEntityData::NodeCapacity);
        return list;
    }();
    return *s_live;
}

void ForgetCollection(CollectionEntity* collection)
{
    // The last entry fills the gap, so the order of the list is not kept. A collection that is not
    // listed is ignored, which lets both Uninitialize and the destructor call this.
    Array<CollectionEntity*>& live = LiveCollections();
    const int32_t index = live.FindFrom(0, collection);
    if (index >= 0) {
        live[index] = live[live.GetSize() - 1];
        live.RemoveAt(live.GetSize() - 1);
    }
}

// The bits of a word: only an unsigned value counts; any other type reads as none.
uint32_t WordBits(const RegistryValue* value)
{
    return value != nullptr && value->GetType() == RegistryValue::TypeUInt ? value->GetUInt() : 0u;
}

void SetUpCollectibleChannel()
{
    CollectibleEntityChannel::Instance();
}

void SetUpCollectionChannel()
{
    CollectionEntityChannel::Instance();
}

// Removes the id from the list, the last entry moving into its place.
void RemoveBySwap(EntityIDArray& list, int32_t index)
{
    // The index must be valid. For the last entry the copy is onto itself and the removal alone
    // does the work.
    list[index] = list[list.GetSize() - 1];
    list.RemoveAt(list.GetSize() - 1);
}

} // namespace

const ChannelDefinition* CollectibleEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        auto* definition = new ChannelDefinition("CollectibleEntityChannel", AnimatedModelEntityChannel::Instance());
        if (EventChannel* channel = definition->GetChannel()) {
            channel->AddEvent("Completed");
            channel->AddEvent("Consume");
            channel->Subscribe("Consume", &CollectibleEntity::OnConsume);
        }
        return definition;
    });
}

const ChannelDefinition* CollectionEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        auto* definition = new ChannelDefinition("CollectionEntityChannel", EntityChannel::Instance());
        if (EventChannel* channel = definition->GetChannel()) {
            for (const char* name : {"Updated", "Completed", "Status", "RequestStatus"})
                channel->AddEvent(name);
            channel->Subscribe("RequestStatus", &CollectionEntity::OnRequestStatus);
        }
        return definition;
    });
}

VR_ENTITY_DESCRIPTOR(CollectibleEntity, CollectibleEntityData, CollectibleEntityData::TypeName, Engine,
                     &SetUpCollectibleChannel)
VR_ENTITY_DATA_RECORD(CollectibleEntity, CollectibleEntityData)

const EntityTypeFactory* CollectibleEntity::GetType() const
{
    return TypeDescriptor();
}

bool CollectibleEntity::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor() || AnimatedModelEntity::IsA(type);
}

const ChannelDefinition* CollectibleEntity::GetChannelDefinition() const
{
    return CollectibleEntityChannel::Instance();
}

void CollectibleEntity::Tick(float dt)
{
    TickAnimationInView(*this, dt);
}

// "Completed" is queued, while "SetCollectionFlags" is sent directly so that the collections
// record the node. Disabling comes last, after both events have been given the collectible's
// handle.
void CollectibleEntity::OnConsume(EntityHandle* collectible)
{
    Entity* entity = collectible != nullptr ? collectible->GetEntity() : nullptr;
    if (entity == nullptr || entity->GetChannel() == nullptr)
        return;
    entity->GetChannel()->QueueEventEntity("Completed", collectible);
    entity->GetChannel()->SendEventEntity("SetCollectionFlags", collectible);
    entity->Enable(false);
}

CollectionEntityData::CollectionEntityData()
{
    m_nodes.Init(NodeCapacity);
}

void CollectionEntityData::Reset()
{
    // The node list is emptied rather than replaced, so the record can be read into again.
    EntityData::Reset();
    m_nodes.Clear();
    std::memset(m_description, 0, sizeof(m_description));
    m_goalPoints = 0;
    m_required = 0;
    m_reactivateIfComplete = 0;
    StringCopy(m_collectionType, "None", sizeof(m_collectionType));
    m_shared = 0;
    m_exposeToFlash = 0;
}

void CollectionEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    fields.ReadEntityIDList("Nodes", m_nodes);
    fields.ReadString("Description", m_description, sizeof(m_description));
    fields.ReadInt("GoalPoints", m_goalPoints, 0);
    const char* goal = fields.ReadEnum("GoalRequired", "All");
    // Zero stands for "all nodes": PostInitialize replaces it with the node count. A total in the
    // data therefore has no effect unless the goal is "Partial".
    m_required = 0;
    if (goal != nullptr && strcasecmp(goal, "Partial") == 0)
        fields.ReadInt("GoalRequiredTotal", m_required, 0);
    fields.ReadBool("ReactivateIfComplete", m_reactivateIfComplete, 0);
    StringCopy(m_collectionType, fields.ReadEnum("CollectionType", "None"), sizeof(m_collectionType));
    fields.ReadBool("Shared", m_shared, 0);
    fields.ReadBool("ExposeToFlash", m_exposeToFlash, 0);
}

VR_ENTITY_CLASS(CollectionEntity, CollectionEntityData, CollectionEntityData::TypeName, Engine, &SetUpCollectionChannel)

CollectionEntity::~CollectionEntity()
{
    // Covers a collection destroyed without Uninitialize. The subscription holds a raw pointer to
    // this object, so it must not outlive it; the flag prevents a second unsubscribe.
    if (m_subscribed)
        EntityChannel::Instance()->GetChannel()->Unsubscribe("SetCollectionFlags", this,
                                                             &CollectionEntity::OnSetCollectionFlags);
    ForgetCollection(this);
}

void CollectionEntity::Initialize(const EntityData& data)
{
    HeapScope scope("Engine");
    Entity::Initialize(data);
    // Data of another record type gives a null here, and the collection is then set up with no
    // nodes and default values.
    const auto* record = dynamic_cast<const CollectionEntityData*>(&data);
    const CollectionEntityData empty;
    const CollectionEntityData& collection = record != nullptr ? *record : empty;
    // The capacity is at least 1, even for a record without nodes.
    m_nodes.Init(std::max(collection.m_nodes.GetSize(), 1));
    for (int32_t i = 0; i < collection.m_nodes.GetSize(); ++i)
        m_nodes.Add(collection.m_nodes[i]);
    StringCopy(m_description, collection.m_description, sizeof(m_description));
    m_goalPoints = collection.m_goalPoints;
    m_required = collection.m_required;
    m_reactivateIfComplete = collection.m_reactivateIfComplete != 0 ? 1 : 0;
    // "None" in any case is stored as an empty string, so GetCollectionType returns empty text for
    // a collection without a type.
    if (strcasecmp(collection.m_collectionType, "None") == 0)
        m_collectionType[0] = '\0';
    else
        StringCopy(m_collectionType, collection.m_collectionType, sizeof(m_collectionType));
    m_shared = collection.m_shared != 0 ? 1 : 0;
    m_exposeToFlash = collection.m_exposeToFlash != 0 ? 1 : 0;
    // Bits saved earlier are not counted here. The count stays 0 until Recount runs, either from
    // GatherCollectedNodes or after a newly set bit.
    m_collected = 0;

    // Rounds up to whole words: 25 nodes need (25 + 31) / 32 = 1 word, 33 nodes need 2, and no
    // nodes need none.
    m_wordCount = (m_nodes.GetSize() + BitsPerWord - 1) / BitsPerWord;
    m_words.Init(m_wordCount);
    char keyPath[Registry::MaxPathLength + 1];
    GetKeyPath(keyPath, sizeof(keyPath));
    for (int32_t w = 0; w < m_wordCount; ++w) {
        char name[16];
        FormatString(name, sizeof(name), "Data%d", w);
        // The collection holds a reference until Uninitialize; a word it creates gets one more
        // that is never given back, so the flags outlive the entity.
        Registry& registry = GetRegistry();
        RegistryValue* value = registry.FindOrCreateValue(keyPath, name);
        // Only a value that has no type yet is set to zero. One that already holds flags is left
        // alone, so earlier progress is kept.
        if (value != nullptr && value->GetType() == RegistryValue::TypeUnset) {
            value->SetUInt(0);
            registry.AddRef(value);
        }
        // A null is stored as well, so that index w in the array still matches "Data<w>". The code
        // that uses the words checks for it.
        m_words.Add(value);
    }
}

void CollectionEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    // With 5 nodes, a total of 3 stays 3, while 0 or 9 becomes 5. A larger goal could never be
    // reached. This relies on the node list filled by Initialize.
    if (m_required <= 0 || m_required > m_nodes.GetSize())
        m_required = m_nodes.GetSize();
    // The flag keeps a repeated call from subscribing twice or listing the collection twice.
    if (!m_subscribed) {
        EntityChannel::Instance()->GetChannel()->Subscribe("SetCollectionFlags", this,
                                                           &CollectionEntity::OnSetCollectionFlags);
        m_subscribed = true;
        LiveCollections().Add(this);
    }
}

int32_t CollectionEntity::Uninitialize()
{
    // Gives back the references taken in Initialize. Once the array is freed, IsCollected answers
    // false for any node.
    for (int32_t w = 0; w < m_words.GetSize(); ++w)
        if (m_words[w] != nullptr)
            GetRegistry().ReleaseValue(m_words[w]);
    m_words.Free();
    m_wordCount = 0;
    if (m_subscribed) {
        EntityChannel::Instance()->GetChannel()->Unsubscribe("SetCollectionFlags", this,
                                                             &CollectionEntity::OnSetCollectionFlags);
        // Cleared so that the destructor does not unsubscribe again.
        m_subscribed = false;
    }
    ForgetCollection(this);
    return Entity::Uninitialize();
}

const ChannelDefinition* CollectionEntity::GetChannelDefinition() const
{
    return CollectionEntityChannel::Instance();
}

void CollectionEntity::GetKeyPath(char* buffer, uint32_t size) const
{
    // The entity's id is part of the path, so saved flags are found again only while the id and
    // the shared setting stay the same.
    char id[EntityID::TextSize];
    GetEntityID().GetString(id);
    if (m_shared != 0)
        FormatString(buffer, size, "SaveData\\Shared\\Collections\\%s", id);
    else
        FormatString(buffer, size, "SaveData\\Chapter%d\\Collections\\%s", 0, id);
}

bool CollectionEntity::IsCollected(int32_t node) const
{
    // Node 40 is bit 8 of word 1. The separate test for a negative node is needed because -1 / 32
    // is 0, which would pass as word 0.
    const int32_t word = node / BitsPerWord;
    if (node < 0 || word >= m_words.GetSize())
        return false;
    return (WordBits(m_words[word]) & (1u << (node % BitsPerWord))) != 0;
}

// Counts the bits afresh and caps the result at the goal: 7 collected nodes with a goal of 5 give
// 5. The handler's test for equality depends on this cap.
void CollectionEntity::Recount()
{
    int32_t count = 0;
    for (int32_t i = 0; i < m_nodes.GetSize(); ++i)
        if (IsCollected(i))
            ++count;
    m_collected = std::min(count, m_required);
}

void CollectionEntity::OnSetCollectionFlags(EntityHandle* entity)
{
    if (entity == nullptr)
        return;
    const int32_t node = m_nodes.Find(entity->GetID());
    // Senders that are not in the list are ignored, and so are nodes already collected, so a
    // repeated announcement fires no events.
    if (node < 0 || IsCollected(node))
        return;
    RegistryValue* word = m_words.GetSize() > node / BitsPerWord ? m_words[node / BitsPerWord] : nullptr;
    if (word == nullptr)
        return;
    // The bit is set before the goal is checked, so nodes collected beyond a partial goal are
    // still recorded, though without further events.
    word->SetUInt(WordBits(word) | (1u << (node % BitsPerWord)));
    if (m_collected >= m_required)
        return;
    Recount();
    Fire("Updated", true, false);
    // The early return above lets this be reached only from below the goal, so the step that
    // reaches it reports "Completed" once.
    if (m_collected == m_required) {
        Fire("Completed", false, false);
        // Collections that list this one now set its bit and may complete in turn. Each further
        // announcement needs a newly set bit, so collections that list each other cannot go round
        // forever.
        if (m_channel != nullptr)
            m_channel->SendEventEntity("SetCollectionFlags", GetOwnHandle());
    }
}

// Both lists may already hold ids from other collections. Reactivation wins whichever collection
// comes first: it removes an id from the hidden list, and an id already reactivated is not hidden
// again.
void CollectionEntity::GatherCollectedNodes(EntityIDArray& hidden, EntityIDArray& reactivated)
{
    // Brings the count up to date with the Registry first, as the completeness test below depends
    // on it.
    Recount();
    const bool reactivate = m_reactivateIfComplete != 0 && m_collected >= m_required;
    for (int32_t i = 0; i < m_nodes.GetSize(); ++i) {
        if (!IsCollected(i))
            continue;
        const EntityID& id = m_nodes[i];
        if (reactivate) {
            if (reactivated.Contains(id))
                continue;
            reactivated.Add(id);
            const int32_t index = hidden.Find(id);
            if (index >= 0)
                RemoveBySwap(hidden, index);
        } else if (!hidden.Contains(id) && !reactivated.Contains(id)) {
            hidden.Add(id);
        }
    }
}

// The same two lists pass through all live collections, so a node shared by several of them is
// entered once. The order of the live list does not change which list an id ends in.
void CollectionEntity::GatherAllCollectedNodes(EntityIDArray& hidden, EntityIDArray& reactivated)
{
    Array<CollectionEntity*>& live = LiveCollections();
    for (int32_t i = 0; i < live.GetSize(); ++i)
        live[i]->GatherCollectedNodes(hidden, reactivated);
}

// "Updated" carries the counts, "Completed" only the goal, "Status" the counts and whether the
// collection is complete; each starts with the collection and its description.
void CollectionEntity::Fire(const char* event, bool counts, bool complete)
{
    if (m_channel == nullptr)
        return;
    // The arguments have no names, so their order is the contract with receivers. For 3 of 5 nodes
    // and 100 goal points, "Status" ends with 3, 5, 100, 0 and "Updated" with 3, 5, 100.
    alignas(16) uint8_t block[EventChannel::SendBufferSize] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackPointer(writer, GetOwnHandle());
    EventArgs::PackString(writer, m_description);
    if (counts) {
        EventArgs::PackInt(writer, m_collected);
        EventArgs::PackInt(writer, m_required);
    }
    EventArgs::PackInt(writer, m_goalPoints);
    if (complete)
        EventArgs::PackInt(writer, m_collected >= m_required ? 1 : 0);
    m_channel->SendEvent(event, block, sizeof(block));
}

void CollectionEntity::OnRequestStatus(EntityHandle* collection)
{
    Entity* entity = collection != nullptr ? collection->GetEntity() : nullptr;
    // The handle may belong to another kind of entity, so the type is checked before the cast.
    if (entity != nullptr && entity->IsA(TypeDescriptor()))
        static_cast<CollectionEntity*>(entity)->Fire("Status", true, true);
}

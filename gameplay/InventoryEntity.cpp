/*
 * Keeps what a player owns and has fitted: an item list, named weapon sets, the current engine,
 * shield and droid, and credits. PostInitialize and Load both turn stored ids into handles through
 * the scene, so the items must already be there; ids that are not found become empty slots or are
 * left out of the list. Slots hold plain handles, and the getters check the entity's class each
 * time they are asked, so an item that leaves the scene reads as null. Bonuses are worked out on
 * demand from the fitted equipment and are not stored. Save and Load share one fixed layout and
 * must change together.
 */
#include "gameplay/InventoryEntity.h"

#include "core/DataReader.h"
#include "core/FieldReader.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneTemplate.h"
#include "gameplay/InventoryItemEntity.h"

#include <cstring>
#include <strings.h>

static_assert(sizeof(InventoryEntityData) <= SceneDataSlotSize, "a scene builds the record in a slot of its own");

namespace {

// The handle of an id whose entity is in the scene; null for the null id or an id the scene
// does not hold.
EntityHandle* HandleInScene(const EntityID& id)
{
    if (id.IsNull())
        return nullptr;
    EntityHandle* handle = SceneManager::Instance().GetEntity(id);
    return handle != nullptr && handle->GetEntity() != nullptr ? handle : nullptr;
}

// Gives null for no handle, for a handle whose entity has left and for an entity of another class,
// so callers need only one null test.
template <typename Kind> Kind* KindOf(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return entity != nullptr && entity->IsA(Kind::TypeDescriptor()) ? static_cast<Kind*>(entity) : nullptr;
}

EntityHandle* HandleOf(const Entity* entity)
{
    return entity != nullptr ? EntityHandle::Get(entity->GetEntityID()) : nullptr;
}

// Little-endian fields of the save blob.
void PutWord(uint8_t* blob, uint32_t offset, uint32_t value)
{
    // Written byte by byte, so the result does not depend on the machine's byte order or on
    // alignment: 0x00000102 is stored as 02 01 00 00.
    for (uint32_t i = 0; i < 4; ++i)
        blob[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetWord(const uint8_t* blob, uint32_t offset)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(blob[offset + i]) << (8 * i);
    return value;
}

// A slot's id: the null id for no handle; a handle whose entity has left keeps its id.
void PutID(uint8_t* blob, uint32_t offset, const EntityHandle* handle)
{
    const EntityID id = handle != nullptr ? handle->GetID() : EntityID();
    for (uint32_t i = 0; i < 4; ++i)
        PutWord(blob, offset + 4 * i, id.m_words[i]);
}

EntityID GetID(const uint8_t* blob, uint32_t offset)
{
    // The words must be taken in the order PutID writes them, 16 bytes in all.
    return EntityID(GetWord(blob, offset), GetWord(blob, offset + 4), GetWord(blob, offset + 8),
                    GetWord(blob, offset + 12));
}

// A new summed field needs a line here, and also in the zeroing and the copying out in
// GetCurrentFlightCharacteristicsBonus.
void AddBonus(FlightCharacteristics& sum, const FlightCharacteristics& entry)
{
    sum.m_IdleSpeed += entry.m_IdleSpeed;
    sum.m_TopSpeed += entry.m_TopSpeed;
    sum.m_AccelRate += entry.m_AccelRate;
    sum.m_BrakeRate += entry.m_BrakeRate;
    sum.m_DecelRate += entry.m_DecelRate;
    sum.m_TurnRate.x += entry.m_TurnRate.x;
    sum.m_TurnRate.y += entry.m_TurnRate.y;
    sum.m_TurnRate.z += entry.m_TurnRate.z;
    sum.m_TurnRate.w += entry.m_TurnRate.w;
}

} // namespace

const ChannelDefinition* InventoryEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        // Asking for the parent's definition here makes sure that the entity channel exists before
        // this one is built on it.
        auto* definition = new ChannelDefinition("InventoryEntityChannel", EntityChannel::Instance());
        definition->GetChannel()->AddEvent(AddCreditsEvent);
        return definition;
    });
}

namespace {

// Gives the class registration a plain function to call at set-up, so the channel exists before
// anything first asks for it.
void SetUpInventoryEntityChannel()
{
    InventoryEntityChannel::Instance();
}

} // namespace

// The record.

void InventoryEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    // Each weapon set moves the reader to its own node, so the record's node is kept and put back
    // after every set.
    const DocumentNode* node = reader.GetCurrentNode();
    const int32_t sets = fields.CountObjectsByName("CurrentWeaponSet");
    m_numWeaponSets = 0;
    // Sets beyond MaxWeaponSets are dropped. The count starts again from 0, so reading a second
    // time replaces the sets.
    for (int32_t i = 0; i < sets && m_numWeaponSets < MaxWeaponSets; ++i) {
        const DocumentNode* setNode = fields.FindObjectByName("CurrentWeaponSet", i);
        if (setNode == nullptr)
            break;
        WeaponSet& set = m_weaponSets[m_numWeaponSets++];
        reader.SetCurrentNode(setNode);
        FieldReader setFields(reader);
        setFields.ReadString("SetName", set.m_name, sizeof(set.m_name));
        setFields.ReadGuid("LightShot", set.m_lightShot);
        setFields.ReadGuid("HeavyShot", set.m_heavyShot);
        setFields.ReadGuid("ExplosiveShot", set.m_explosiveShot);
        reader.SetCurrentNode(node);
    }
    fields.ReadEntityIDList("InventoryItemEntities", m_items);
    fields.ReadGuid("CurrentFlightEngineEntity", m_currentFlightEngine);
    fields.ReadGuid("CurrentShieldEntity", m_currentShield);
    fields.ReadGuid("CurrentDroidEntity", m_currentDroid);
    fields.ReadInt("Credits", m_credits, 0);
}

// The entity.

VR_ENTITY_CLASS(InventoryEntity, InventoryEntityData, InventoryEntityData::TypeName, Engine,
                &SetUpInventoryEntityChannel)

const ChannelDefinition* InventoryEntity::GetChannelDefinition() const
{
    return InventoryEntityChannel::Instance();
}

void InventoryEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    // The cast gives null for a missing record as well as for one of another type; the inventory
    // then keeps its defaults.
    const auto* record = dynamic_cast<const InventoryEntityData*>(data);
    if (record == nullptr)
        return;
    m_numItems = 0;
    // Ids the scene does not hold are skipped, so an item's index here can be lower than its index
    // in the record: with the second of three missing, the third lands at index 1.
    for (int32_t i = 0; i < record->m_items.GetSize(); ++i)
        if (EntityHandle* handle = HandleInScene(record->m_items[i]))
            AppendItem(handle);
    m_numWeaponSets = 0;
    for (int32_t i = 0; i < record->m_numWeaponSets && i < MaxWeaponSets; ++i) {
        const InventoryEntityData::WeaponSet& from = record->m_weaponSets[i];
        WeaponSet& set = m_weaponSets[m_numWeaponSets++];
        StringCopy(set.m_name, from.m_name, sizeof(set.m_name));
        // A weapon that is not found only empties its slot; the set itself stays and can still be
        // looked up by name.
        set.m_lightShot = HandleInScene(from.m_lightShot);
        set.m_heavyShot = HandleInScene(from.m_heavyShot);
        set.m_explosiveShot = HandleInScene(from.m_explosiveShot);
    }
    m_currentFlightEngine = HandleInScene(record->m_currentFlightEngine);
    m_currentShield = HandleInScene(record->m_currentShield);
    m_currentDroid = HandleInScene(record->m_currentDroid);
    m_credits = record->m_credits;
    // The highest credits start level with the opening credits and follow them upwards from there.
    m_maxCredits = record->m_credits;
}

int32_t InventoryEntity::Uninitialize()
{
    ClearWeaponSets();
    // ClearWeaponSets leaves the number of sets alone, so it is reset separately here.
    m_numWeaponSets = 0;
    return Entity::Uninitialize();
}

// Items.

int32_t InventoryEntity::IndexOf(const EntityHandle* item) const
{
    for (int32_t i = 0; i < m_numItems; ++i)
        if (m_items[i] == item)
            return i;
    return -1;
}

// Used when restoring a stored list: unlike Add it makes no search for duplicates, and it silently
// drops what does not fit.
void InventoryEntity::AppendItem(EntityHandle* item)
{
    if (m_numItems < MaxItems)
        m_items[m_numItems++] = item;
}

// Returns the item's index, whether it is new or was already held, so adding twice is harmless.
// The result is -1 for null or when the list is full.
int32_t InventoryEntity::Add(EntityHandle* item)
{
    if (item == nullptr)
        return -1;
    const int32_t index = IndexOf(item);
    if (index >= 0)
        return index;
    if (m_numItems >= MaxItems)
        return -1;
    m_items[m_numItems] = item;
    return m_numItems++;
}

void InventoryEntity::Remove(EntityHandle* item)
{
    const int32_t index = IndexOf(item);
    if (index < 0)
        return;
    // The last item fills the gap, so the order is not kept and an index held by a caller may go
    // stale: removing B from A, B, C, D leaves A, D, C. Weapon slots and fitted equipment are
    // separate and keep their handles.
    m_items[index] = m_items[m_numItems - 1];
    m_items[--m_numItems] = nullptr;
}

EntityHandle* InventoryEntity::GetItemHandle(int32_t index) const
{
    return index >= 0 && index < m_numItems ? m_items[index] : nullptr;
}

// Weapon sets.

InventoryEntity::WeaponSet* InventoryEntity::FindSet(const char* name)
{
    // Reuses the const search. Casting the const away is valid because this overload is only
    // called on a non-const inventory.
    return const_cast<WeaponSet*>(static_cast<const InventoryEntity*>(this)->FindSet(name));
}

const InventoryEntity::WeaponSet* InventoryEntity::FindSet(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // Case is ignored and the first match wins, so of two sets with the same name only the earlier
    // one can be reached by name.
    for (int32_t i = 0; i < m_numWeaponSets; ++i)
        if (strcasecmp(m_weaponSets[i].m_name, name) == 0)
            return &m_weaponSets[i];
    return nullptr;
}

const InventoryEntity::WeaponSet* InventoryEntity::GetWeaponSet(int32_t index) const
{
    return index >= 0 && index < m_numWeaponSets ? &m_weaponSets[index] : nullptr;
}

WeaponInventoryItemEntity* InventoryEntity::GetCurrentWeapon(const char* setName, int32_t shotType) const
{
    const WeaponSet* set = FindSet(setName);
    if (set == nullptr)
        return nullptr;
    // Only the light and heavy slots are served; every other shot type gives null, the explosive
    // slot included.
    if (shotType == ProjectileShotType_LightShot)
        return KindOf<WeaponInventoryItemEntity>(set->m_lightShot);
    if (shotType == ProjectileShotType_HeavyShot)
        return KindOf<WeaponInventoryItemEntity>(set->m_heavyShot);
    return nullptr;
}

// A null weapon empties the slot. The weapon it replaces stays among the items, since only the
// slot changes hands.
void InventoryEntity::SetCurrentWeapon(const char* setName, int32_t shotType, const WeaponInventoryItemEntity* weapon)
{
    WeaponSet* set = FindSet(setName);
    if (set == nullptr)
        return;
    EntityHandle* handle = HandleOf(weapon);
    if (shotType == ProjectileShotType_LightShot)
        set->m_lightShot = handle;
    else if (shotType == ProjectileShotType_HeavyShot)
        set->m_heavyShot = handle;
    // Whatever is fitted is also owned. Add ignores an item already held, so fitting the same
    // weapon in several sets lists it once.
    if (handle != nullptr)
        Add(handle);
}

// Takes the slot by number, 0 for light and 1 for heavy, and does not check the item's class;
// GetCurrentWeapon does that when it reads the slot.
void InventoryEntity::SetWeaponSetSlot(const char* setName, int32_t slot, EntityHandle* item)
{
    WeaponSet* set = FindSet(setName);
    if (set == nullptr)
        return;
    if (slot == 0)
        set->m_lightShot = item;
    else if (slot == 1)
        set->m_heavyShot = item;
    if (item != nullptr)
        Add(item);
}

// Reaches further than the sets: the items, the fitted equipment and the credits go too. The names
// and the number of sets stay, so the emptied sets can be filled again by name.
void InventoryEntity::ClearWeaponSets()
{
    for (WeaponSet& set : m_weaponSets) {
        set.m_lightShot = nullptr;
        set.m_heavyShot = nullptr;
        set.m_explosiveShot = nullptr;
    }
    for (EntityHandle*& item : m_items)
        item = nullptr;
    m_numItems = 0;
    m_currentFlightEngine = nullptr;
    m_currentShield = nullptr;
    m_currentDroid = nullptr;
    m_credits = 0;
    m_maxCredits = 0;
}

// Fitted equipment.

FlightEngineInventoryItemEntity* InventoryEntity::GetCurrentEngine() const
{
    return KindOf<FlightEngineInventoryItemEntity>(m_currentFlightEngine);
}

ShieldInventoryItemEntity* InventoryEntity::GetCurrentShield() const
{
    return KindOf<ShieldInventoryItemEntity>(m_currentShield);
}

DroidInventoryItemEntity* InventoryEntity::GetCurrentDroid() const
{
    return KindOf<DroidInventoryItemEntity>(m_currentDroid);
}

// Null takes the engine off, and the one fitted before stays among the items. The shield and droid
// setters work the same way.
void InventoryEntity::SetCurrentEngine(const FlightEngineInventoryItemEntity* engine)
{
    m_currentFlightEngine = HandleOf(engine);
    if (m_currentFlightEngine != nullptr)
        Add(m_currentFlightEngine);
}

void InventoryEntity::SetCurrentShield(const ShieldInventoryItemEntity* shield)
{
    m_currentShield = HandleOf(shield);
    if (m_currentShield != nullptr)
        Add(m_currentShield);
}

void InventoryEntity::SetCurrentDroid(const DroidInventoryItemEntity* droid)
{
    m_currentDroid = HandleOf(droid);
    if (m_currentDroid != nullptr)
        Add(m_currentDroid);
}

// Credits.

void InventoryEntity::SetCredits(int32_t n)
{
    m_credits = n;
    // The maximum only ever rises here. Starting from 100 of 100, setting 250 gives 250 of 250,
    // and subtracting 200 then leaves 50 of 250.
    if (n > m_maxCredits)
        m_maxCredits = n;
}

void InventoryEntity::AddCredits(int32_t n)
{
    // Added as unsigned, because signed overflow would be undefined behaviour. A negative amount
    // works as well and lowers the credits without touching the maximum.
    m_credits = static_cast<int32_t>(static_cast<uint32_t>(m_credits) + static_cast<uint32_t>(n));
    if (m_credits > m_maxCredits)
        m_maxCredits = m_credits;
}

void InventoryEntity::SubtractCredits(int32_t n)
{
    // There is no floor at 0: taking 80 from 50 gives -30, so the caller must check first that the
    // credits suffice.
    m_credits = static_cast<int32_t>(static_cast<uint32_t>(m_credits) - static_cast<uint32_t>(n));
}

// Bonuses.

bool InventoryEntity::GetCurrentFlightCharacteristicsBonus(const char* name, FlightCharacteristics& out) const
{
    // Summed apart and copied last: out may be one of the very entries added up.
    FlightCharacteristics sum;
    sum.m_IdleSpeed = 0.0f;
    sum.m_TopSpeed = 0.0f;
    sum.m_AccelRate = 0.0f;
    sum.m_BrakeRate = 0.0f;
    sum.m_DecelRate = 0.0f;
    // All four components are cleared, w included, because AddBonus sums w as well.
    sum.m_TurnRate = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    bool found = false;
    // The engine and the droid count independently, and one matching entry is enough for true. An
    // engine entry with a top speed of 10 and a droid entry with 5 give 15; with neither, out is
    // filled with zeros and the result is false.
    if (FlightEngineInventoryItemEntity* engine = GetCurrentEngine()) {
        if (const FlightCharacteristics* entry = engine->GetFlightEngineItem()->FindFlightCharacteristics(name)) {
            AddBonus(sum, *entry);
            found = true;
        }
    }
    if (DroidInventoryItemEntity* droid = GetCurrentDroid()) {
        if (const FlightCharacteristics* entry = droid->GetDroidItem()->FindFlightCharacteristics(name)) {
            AddBonus(sum, *entry);
            found = true;
        }
    }
    // Copied field by field, so anything else that out holds stays as the caller had it.
    out.m_IdleSpeed = sum.m_IdleSpeed;
    out.m_TopSpeed = sum.m_TopSpeed;
    out.m_AccelRate = sum.m_AccelRate;
    out.m_BrakeRate = sum.m_BrakeRate;
    out.m_DecelRate = sum.m_DecelRate;
    out.m_TurnRate = sum.m_TurnRate;
    return found;
}

// This bonus comes from the droid alone; without one it is 0, which leaves a sum unchanged.
float InventoryEntity::GetCurrentEnergyBonus() const
{
    DroidInventoryItemEntity* droid = GetCurrentDroid();
    return droid != nullptr ? droid->GetDroidItem()->m_energyBonus : 0.0f;
}

float InventoryEntity::GetCurrentShieldBonus() const
{
    ShieldInventoryItemEntity* shield = GetCurrentShield();
    DroidInventoryItemEntity* droid = GetCurrentDroid();
    // Each part counts as 0 when its item is not fitted: a shield bonus of 20 and a droid bonus of
    // 5 give 25, and the droid alone gives 5.
    return (shield != nullptr ? shield->GetShieldItem()->m_shieldBonus : 0.0f) +
        (droid != nullptr ? droid->GetDroidItem()->m_shieldBonus : 0.0f);
}

float InventoryEntity::GetCurrentDamageBonus() const
{
    DroidInventoryItemEntity* droid = GetCurrentDroid();
    return droid != nullptr ? droid->GetDroidItem()->m_damageBonus : 0.0f;
}

float InventoryEntity::GetCurrentLockOnTimeBonus() const
{
    DroidInventoryItemEntity* droid = GetCurrentDroid();
    return droid != nullptr ? droid->GetDroidItem()->m_lockOnTimeBonus : 0.0f;
}

float InventoryEntity::GetCurrentLockOnTimePenalty() const
{
    DroidInventoryItemEntity* droid = GetCurrentDroid();
    return droid != nullptr ? droid->GetDroidItem()->m_lockOnTimePenalty : 0.0f;
}

// Hands out the item's own text without copying it, so it should not be kept once the droid may
// have left. Null means that no droid is fitted.
const char* InventoryEntity::GetCurrentSpecialAbility() const
{
    DroidInventoryItemEntity* droid = GetCurrentDroid();
    return droid != nullptr ? droid->GetDroidItem()->m_specialAbility : nullptr;
}

const char* InventoryEntity::GetCurrentSpecialAbilityDescription() const
{
    DroidInventoryItemEntity* droid = GetCurrentDroid();
    return droid != nullptr ? droid->GetDroidItem()->m_specialAbilityDescription : nullptr;
}

// A result of 0 can also mean that no droid is fitted; GetCurrentSpecialAbility tells the two
// apart by giving null.
float InventoryEntity::GetCurrentSpecialAbilityCost() const
{
    DroidInventoryItemEntity* droid = GetCurrentDroid();
    return droid != nullptr ? droid->GetDroidItem()->m_specialAbilityCost : 0.0f;
}

float InventoryEntity::GetCurrentSpecialAbilityRateOfFire() const
{
    DroidInventoryItemEntity* droid = GetCurrentDroid();
    return droid != nullptr ? droid->GetDroidItem()->m_specialAbilityRateOfFire : 0.0f;
}

InventoryItemEntity* InventoryEntity::FindOwnedItem(const char* name, InventoryItemType type) const
{
    if (name == nullptr)
        return nullptr;
    for (int32_t i = 0; i < m_numItems; ++i) {
        InventoryItemEntity* item = InventoryItemEntityOfHandle(m_items[i]);
        // Skips items whose entity has left the scene. The type is compared before the names, so
        // items of different kinds may share a name.
        if (item == nullptr || item->GetItemType() != type)
            continue;
        const InventoryItem* record = item->GetItem();
        // Either the entity's name or the display name may match, in any case. The first hit in
        // list order wins, and Remove can change that order.
        if (strcasecmp(item->GetName(), name) == 0 ||
            (record != nullptr && strcasecmp(record->m_displayName, name) == 0))
            return item;
    }
    return nullptr;
}

// The save blob.

uint32_t InventoryEntity::Save(uint8_t*& cursor, uint32_t available) const
{
    // All or nothing: with too little room, nothing is written and the cursor does not move.
    if (cursor == nullptr || available < SaveSize)
        return 0;
    // Starting from zeros gives unused set and item records fixed contents, so no leftover memory
    // reaches the save.
    uint8_t blob[SaveSize] = {};
    PutWord(blob, 0, static_cast<uint32_t>(m_numWeaponSets));
    for (int32_t k = 0; k < m_numWeaponSets; ++k) {
        const WeaponSet& set = m_weaponSets[k];
        // Within a set's record the name has the first 64 bytes, and the three ids follow at 64,
        // 80 and 96, ending at byte 112. Load reads the same offsets.
        const uint32_t record = SaveSetsOffset + SaveSetRecordSize * static_cast<uint32_t>(k);
        // The name's terminator and the bytes after it stay zero.
        std::memcpy(blob + record, set.m_name, strnlen(set.m_name, SetNameSize - 1));
        PutID(blob, record + 64, set.m_lightShot);
        PutID(blob, record + 80, set.m_heavyShot);
        PutID(blob, record + 96, set.m_explosiveShot);
    }
    PutWord(blob, SaveItemCountOffset, static_cast<uint32_t>(m_numItems));
    // An id takes 16 bytes, so item 3 starts 48 bytes after SaveItemsOffset.
    for (int32_t i = 0; i < m_numItems; ++i)
        PutID(blob, SaveItemsOffset + 16 * static_cast<uint32_t>(i), m_items[i]);
    PutID(blob, SaveEngineOffset, m_currentFlightEngine);
    PutID(blob, SaveShieldOffset, m_currentShield);
    PutID(blob, SaveDroidOffset, m_currentDroid);
    PutWord(blob, SaveMaxCreditsOffset, static_cast<uint32_t>(m_maxCredits));
    PutWord(blob, SaveCreditsOffset, static_cast<uint32_t>(m_credits));
    std::memcpy(cursor, blob, SaveSize);
    // Moves the caller's cursor past the blob, so that whatever is saved next follows directly.
    cursor += SaveSize;
    return SaveSize;
}

uint32_t InventoryEntity::Load(const uint8_t*& cursor, uint32_t available)
{
    if (cursor == nullptr || available < SaveSize)
        return 0;
    const uint8_t* blob = cursor;
    // Counts a blob cannot hold make it damaged: nothing changes.
    const auto sets = static_cast<int32_t>(GetWord(blob, 0));
    const auto items = static_cast<int32_t>(GetWord(blob, SaveItemCountOffset));
    // The counts were cast to signed, so a word of 0xFFFFFFFF arrives as -1 and is caught by the
    // lower test. Passing this check keeps the loops below within the arrays.
    if (sets < 0 || sets > MaxWeaponSets || items < 0 || items > MaxItems)
        return 0;

    m_numWeaponSets = 0;
    for (int32_t k = 0; k < sets; ++k) {
        const uint32_t record = SaveSetsOffset + SaveSetRecordSize * static_cast<uint32_t>(k);
        WeaponSet& set = m_weaponSets[m_numWeaponSets++];
        // The clearing supplies the terminator. The length is capped at SetNameSize - 1, so a
        // stored name without one cannot be read past its field.
        std::memset(set.m_name, 0, sizeof(set.m_name));
        std::memcpy(set.m_name, blob + record, strnlen(reinterpret_cast<const char*>(blob + record), SetNameSize - 1));
        set.m_lightShot = HandleInScene(GetID(blob, record + 64));
        set.m_heavyShot = HandleInScene(GetID(blob, record + 80));
        set.m_explosiveShot = HandleInScene(GetID(blob, record + 96));
    }
    // Sets beyond the loaded count are reset, so no names or handles from before the load linger
    // in them.
    for (int32_t k = sets; k < MaxWeaponSets; ++k)
        m_weaponSets[k] = WeaponSet();
    for (EntityHandle*& item : m_items)
        item = nullptr;
    m_numItems = 0;
    // Items no longer in the scene are left out and the rest close up, so fewer may be held than
    // the blob's count says.
    for (int32_t i = 0; i < items; ++i)
        if (EntityHandle* handle = HandleInScene(GetID(blob, SaveItemsOffset + 16 * static_cast<uint32_t>(i))))
            AppendItem(handle);
    m_currentFlightEngine = HandleInScene(GetID(blob, SaveEngineOffset));
    m_currentShield = HandleInScene(GetID(blob, SaveShieldOffset));
    m_currentDroid = HandleInScene(GetID(blob, SaveDroidOffset));
    // Both amounts are assigned directly, which restores a maximum above the current credits
    // exactly as saved.
    m_maxCredits = static_cast<int32_t>(GetWord(blob, SaveMaxCreditsOffset));
    m_credits = static_cast<int32_t>(GetWord(blob, SaveCreditsOffset));
    // The cursor moves by the full size even when some ids were not found; only a refused blob
    // leaves it in place.
    cursor += SaveSize;
    return SaveSize;
}

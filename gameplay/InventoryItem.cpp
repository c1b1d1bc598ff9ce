/*
 * Fills, copies, clears and searches the shop's item records, which keep their text and lists in
 * fixed arrays inside the object. A kind's Read first runs the common one, which resets the whole
 * object and reads the shared fields from the "BaseClass" child, then reads its own fields from
 * the kind node. Both passes share one DataReader, so code that moves its current node has to put
 * it back before the next step. Lists are cut to their array size on reading and copying, and
 * their counts tell the lookups which entries hold data.
 */
#include "gameplay/InventoryItem.h"

#include "core/DataReader.h"
#include "core/FieldReader.h"
#include "core/StringUtil.h"

#include <algorithm>
#include <strings.h>

namespace {

// Runs read on each of the first max child objects of the name, in document order, with the
// reader standing on the child; the reader's node is put back.
template <typename Read> int32_t ReadChildren(FieldReader& fields, const char* name, int32_t max, Read read)
{
    // The callbacks index a fixed array with the number they are given, so max has to be no larger
    // than that array. With six matching children and a max of 4, count is 4, the callback gets 0
    // to 3, and 4 is returned as the new list length.
    DataReader& reader = fields.GetReader();
    const DocumentNode* parent = reader.GetCurrentNode();
    const int32_t count = std::min(fields.CountObjectsByName(name), max);
    int32_t done = 0;
    for (int32_t i = 0; i < count; ++i) {
        const DocumentNode* node = fields.FindObjectByName(name, i);
        if (node == nullptr)
            break;
        reader.SetCurrentNode(node);
        FieldReader child(reader);
        read(child, done++);
        // Back on the parent before the next lookup; the early break happens before the reader is
        // moved, so on that path too the caller gets its node back.
        reader.SetCurrentNode(parent);
    }
    return done;
}

// Writes only the entries found and leaves the rest of the list alone; the kinds' Read calls rely
// on the reset at their start for clean remaining entries.
int32_t ReadCharacteristics(FieldReader& fields, FlightCharacteristics* list)
{
    return ReadChildren(fields, "FlightCharacteristics", MaxItemFlightCharacteristics,
                        [list](FieldReader& child, int32_t i) { list[i].Read(child); });
}

void CopyCharacteristics(int32_t count, const FlightCharacteristics* from, int32_t& outCount, FlightCharacteristics* to)
{
    // The count is a public field, so it is limited here before it drives the loop: 7 becomes 4,
    // -1 becomes 0. Target entries past the new count keep their old values, which the lookup by
    // name does not reach.
    outCount = std::clamp(count, 0, MaxItemFlightCharacteristics);
    for (int32_t i = 0; i < outCount; ++i)
        to[i].Copy(from[i]);
}

void ResetCharacteristics(int32_t& count, FlightCharacteristics* list)
{
    // Clears the full array, not just the first count entries, since a shorter copy may have left
    // old values behind the count.
    count = 0;
    for (int32_t i = 0; i < MaxItemFlightCharacteristics; ++i)
        list[i] = FlightCharacteristics();
}

const FlightCharacteristics* FindCharacteristics(int32_t count, const FlightCharacteristics* list, const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The smaller of count and array size keeps the search inside the array even if the public
    // count was set too high. With duplicate names the lowest index wins.
    for (int32_t i = 0; i < std::min(count, MaxItemFlightCharacteristics); ++i)
        if (strcasecmp(list[i].m_characteristicsName, name) == 0)
            return &list[i];
    return nullptr;
}

// N is deduced from both arrays, so a pair of different sizes does not compile, and the copy is
// bounded by the real buffer size.
template <size_t N> void CopyText(char (&to)[N], const char (&from)[N])
{
    StringCopy(to, from, N);
}

} // namespace

InventoryItemPreRequisiteType InventoryItemPreRequisiteTypeFromName(const char* text)
{
    // The order has to follow the enum, whose None takes 0: "Weapon" at index 3 gives 4,
    // InventoryItemPreRequisiteType_Weapon. In InventoryItemType 4 is the droid, so the two enums
    // can't be cast into each other. A new name also needs the loop bound raised.
    static const char* const names[] = {"FlightEngine", "Shield", "Droid", "Weapon", "Rank", "Mission"};
    if (text != nullptr)
        for (int32_t i = 0; i < 6; ++i)
            if (strcasecmp(text, names[i]) == 0)
                return static_cast<InventoryItemPreRequisiteType>(i + 1);
    return InventoryItemPreRequisiteType_None;
}

// Common item.

void InventoryItem::Read(DataReader& reader)
{
    // A virtual call: it runs the Reset of the object's own kind, so the subclass fields are at
    // their defaults too before the subclass goes on reading.
    Reset();
    const DocumentNode* kind = reader.GetCurrentNode();
    FieldReader fields(reader);
    const DocumentNode* base = fields.FindObject("BaseClass", BaseTypeName);
    // Without a base object the common fields stay at their reset values, and the subclass still
    // reads its own fields, as the reader has not moved.
    if (base == nullptr)
        return;
    reader.SetCurrentNode(base);
    FieldReader common(reader);
    ReadCommon(common);
    // The subclass builds its FieldReader from the current node right after this returns, so it
    // has to be the kind node again.
    reader.SetCurrentNode(kind);
}

void InventoryItem::ReadCommon(FieldReader& fields)
{
    fields.ReadString("Description", m_description, sizeof(m_description));
    fields.ReadString("DisplayName", m_displayName, sizeof(m_displayName));
    m_disabled2DIconAsset = fields.ReadAssetReference("Disabled2DIconAsset");
    m_enabled2DIconAsset = fields.ReadAssetReference("Enabled2DIconAsset");
    fields.ReadInt("Cost", m_cost, 0);
    m_numPreRequisites =
        ReadChildren(fields, "InventoryItemPreRequisite", MaxPreRequisites, [this](FieldReader& child, int32_t i) {
            InventoryItemPreRequisite& condition = m_preRequisites[i];
            // Text that matches no known kind, or null, still takes up an entry, with type None,
            // and counts towards the four.
            condition.m_preRequisiteType =
                InventoryItemPreRequisiteTypeFromName(child.ReadEnum("PreRequisite", nullptr));
            child.ReadString("Description", condition.m_description, sizeof(condition.m_description));
        });
}

void InventoryItem::CopyFrom(const InventoryItem& other)
{
    // Copying onto itself would hand StringCopy the same buffer as source and target.
    if (&other == this)
        return;
    CopyText(m_description, other.m_description);
    m_numPreRequisites = std::clamp(other.m_numPreRequisites, 0, MaxPreRequisites);
    for (int32_t i = 0; i < m_numPreRequisites; ++i) {
        m_preRequisites[i].m_preRequisiteType = other.m_preRequisites[i].m_preRequisiteType;
        CopyText(m_preRequisites[i].m_description, other.m_preRequisites[i].m_description);
    }
    CopyText(m_displayName, other.m_displayName);
    m_disabled2DIconAsset = other.m_disabled2DIconAsset;
    m_enabled2DIconAsset = other.m_enabled2DIconAsset;
    m_cost = other.m_cost;
}

void InventoryItem::Reset()
{
    // Ending the text at its first character is enough to empty it; the bytes behind it stay.
    m_description[0] = '\0';
    m_numPreRequisites = 0;
    for (InventoryItemPreRequisite& condition : m_preRequisites)
        condition = InventoryItemPreRequisite();
    m_displayName[0] = '\0';
    m_disabled2DIconAsset = nullptr;
    m_enabled2DIconAsset = nullptr;
    m_cost = 0;
}

const InventoryItemPreRequisite* InventoryItem::GetPreRequisiteAtIndex(int32_t index) const
{
    // The count is public and could exceed the array, so the index is checked against both.
    if (index < 0 || index >= m_numPreRequisites || index >= MaxPreRequisites)
        return nullptr;
    return &m_preRequisites[index];
}

// Flight engine.

void FlightEngineInventoryItem::Read(DataReader& reader)
{
    InventoryItem::Read(reader);
    FieldReader fields(reader);
    m_numFlightCharacteristics = ReadCharacteristics(fields, m_flightCharacteristics);
}

void FlightEngineInventoryItem::CopyFrom(const InventoryItem& other)
{
    InventoryItem::CopyFrom(other);
    // By now the common fields are copied, so a source of another kind still passes those on while
    // the bonus entries here stay as they were. The matching type is also what makes the cast
    // below valid.
    if (&other == this || other.GetItemType() != GetItemType())
        return;
    const auto& source = static_cast<const FlightEngineInventoryItem&>(other);
    CopyCharacteristics(source.m_numFlightCharacteristics, source.m_flightCharacteristics, m_numFlightCharacteristics,
                        m_flightCharacteristics);
}

void FlightEngineInventoryItem::Reset()
{
    InventoryItem::Reset();
    ResetCharacteristics(m_numFlightCharacteristics, m_flightCharacteristics);
}

const FlightCharacteristics* FlightEngineInventoryItem::FindFlightCharacteristics(const char* name) const
{
    return FindCharacteristics(m_numFlightCharacteristics, m_flightCharacteristics, name);
}

// Shield.

void ShieldInventoryItem::Read(DataReader& reader)
{
    InventoryItem::Read(reader);
    FieldReader fields(reader);
    fields.ReadFloat("ShieldBonus", m_shieldBonus, 0.0f);
}

void ShieldInventoryItem::CopyFrom(const InventoryItem& other)
{
    InventoryItem::CopyFrom(other);
    // No self check is needed here: the common copy has its own, and assigning the float to itself
    // changes nothing.
    if (other.GetItemType() == GetItemType())
        m_shieldBonus = static_cast<const ShieldInventoryItem&>(other).m_shieldBonus;
}

void ShieldInventoryItem::Reset()
{
    InventoryItem::Reset();
    m_shieldBonus = 0.0f;
}

// Weapon.

void WeaponInventoryItem::Read(DataReader& reader)
{
    InventoryItem::Read(reader);
    const DocumentNode* kind = reader.GetCurrentNode();
    FieldReader fields(reader);
    // When the object is absent the description stays as the reset left it.
    if (const DocumentNode* type = fields.FindObjectByName("ProjectileType", 0)) {
        reader.SetCurrentNode(type);
        m_projectileTypeDesc.Read(reader);
        // The shot type and the restrictions belong to the kind node, not to the projectile node
        // just read.
        reader.SetCurrentNode(kind);
    }
    m_shotType = ProjectileShotTypeFromName(fields.ReadEnum("ShotType", nullptr));
    m_numRestrictions =
        ReadChildren(fields, "WeaponSlotRestriction", MaxRestrictions, [this](FieldReader& child, int32_t i) {
            WeaponSlotRestriction& restriction = m_restrictions[i];
            child.ReadString("RestrictionName", restriction.m_restrictionName, sizeof(restriction.m_restrictionName));
            uint32_t status = 0;
            child.ReadBool("Status", status, 0);
            // Stored as exactly 0 or 1, whatever non-zero value was read.
            restriction.m_status = status != 0 ? 1 : 0;
        });
}

void WeaponInventoryItem::CopyFrom(const InventoryItem& other)
{
    InventoryItem::CopyFrom(other);
    if (&other == this || other.GetItemType() != GetItemType())
        return;
    const auto& source = static_cast<const WeaponInventoryItem&>(other);
    m_projectileTypeDesc.CopyFrom(source.m_projectileTypeDesc);
    m_shotType = source.m_shotType;
    // Restrictions past the copied count keep their old contents; GetRestriction and
    // FindRestriction stop at the count, so they don't return them.
    m_numRestrictions = std::clamp(source.m_numRestrictions, 0, MaxRestrictions);
    for (int32_t i = 0; i < m_numRestrictions; ++i) {
        CopyText(m_restrictions[i].m_restrictionName, source.m_restrictions[i].m_restrictionName);
        m_restrictions[i].m_status = source.m_restrictions[i].m_status;
    }
}

void WeaponInventoryItem::Reset()
{
    InventoryItem::Reset();
    m_projectileTypeDesc.Reset();
    m_numRestrictions = 0;
    for (WeaponSlotRestriction& restriction : m_restrictions)
        restriction = WeaponSlotRestriction();
    m_shotType = ProjectileShotType_LightShot;
}

const WeaponSlotRestriction* WeaponInventoryItem::GetRestriction(int32_t index) const
{
    if (index < 0 || index >= m_numRestrictions || index >= MaxRestrictions)
        return nullptr;
    return &m_restrictions[index];
}

const WeaponSlotRestriction* WeaponInventoryItem::FindRestriction(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (int32_t i = 0; i < std::min(m_numRestrictions, MaxRestrictions); ++i)
        if (strcasecmp(m_restrictions[i].m_restrictionName, name) == 0)
            return &m_restrictions[i];
    return nullptr;
}

// Droid.

void DroidInventoryItem::Read(DataReader& reader)
{
    InventoryItem::Read(reader);
    FieldReader fields(reader);
    fields.ReadString("SpecialAbility", m_specialAbility, sizeof(m_specialAbility));
    fields.ReadString("SpecialAbilityDescription", m_specialAbilityDescription, sizeof(m_specialAbilityDescription));
    fields.ReadFloat("EnergyBonus", m_energyBonus, 0.0f);
    fields.ReadFloat("ShieldBonus", m_shieldBonus, 0.0f);
    fields.ReadFloat("DamageBonus", m_damageBonus, 0.0f);
    fields.ReadFloat("LockOnTimeBonus", m_lockOnTimeBonus, 0.0f);
    fields.ReadFloat("LockOnTimePenalty", m_lockOnTimePenalty, 0.0f);
    fields.ReadFloat("SpecialAbilityCost", m_specialAbilityCost, 0.0f);
    fields.ReadFloat("SpecialAbilityRateOfFire", m_specialAbilityRateOfFire, 0.0f);
    // Same child objects and same limit of four as for the engine, so both kinds can be searched
    // by the same characteristics name.
    m_numFlightCharacteristics = ReadCharacteristics(fields, m_flightCharacteristics);
}

void DroidInventoryItem::CopyFrom(const InventoryItem& other)
{
    InventoryItem::CopyFrom(other);
    // As with the engine, another kind of source has already given its common fields; the
    // abilities, bonuses and entries here then remain unchanged rather than being cleared.
    if (&other == this || other.GetItemType() != GetItemType())
        return;
    const auto& source = static_cast<const DroidInventoryItem&>(other);
    CopyCharacteristics(source.m_numFlightCharacteristics, source.m_flightCharacteristics, m_numFlightCharacteristics,
                        m_flightCharacteristics);
    CopyText(m_specialAbility, source.m_specialAbility);
    CopyText(m_specialAbilityDescription, source.m_specialAbilityDescription);
    m_energyBonus = source.m_energyBonus;
    m_shieldBonus = source.m_shieldBonus;
    m_damageBonus = source.m_damageBonus;
    m_lockOnTimeBonus = source.m_lockOnTimeBonus;
    m_lockOnTimePenalty = source.m_lockOnTimePenalty;
    m_specialAbilityCost = source.m_specialAbilityCost;
    m_specialAbilityRateOfFire = source.m_specialAbilityRateOfFire;
}

void DroidInventoryItem::Reset()
{
    InventoryItem::Reset();
    ResetCharacteristics(m_numFlightCharacteristics, m_flightCharacteristics);
    m_specialAbility[0] = '\0';
    m_specialAbilityDescription[0] = '\0';
    m_energyBonus = 0.0f;
    m_shieldBonus = 0.0f;
    m_damageBonus = 0.0f;
    m_lockOnTimeBonus = 0.0f;
    m_lockOnTimePenalty = 0.0f;
    m_specialAbilityCost = 0.0f;
    m_specialAbilityRateOfFire = 0.0f;
}

const FlightCharacteristics* DroidInventoryItem::FindFlightCharacteristics(const char* name) const
{
    return FindCharacteristics(m_numFlightCharacteristics, m_flightCharacteristics, name);
}

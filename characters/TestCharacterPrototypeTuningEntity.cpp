/*
 * Binds the prototype's own tuning values to registry entries, fills them from the level data and
 * remembers which tuning is the default. The constructor holds one registry value per name,
 * Initialize writes the record into them, and the destructor drops them. The default is one id
 * shared by the whole program, which GetDefaultTuning turns into a handle.
 */
#include "characters/TestCharacterPrototypeTuningEntity.h"

#include "characters/CharacterTuningEntityData.h"
#include "core/RegistryValue.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityHandle.h"

namespace {

// Kept by id: a handle is looked up again when asked for.
EntityID g_testCharacterPrototypeTuningEntityDefaultTuning;

} // namespace

TestCharacterPrototypeTuningEntity::TestCharacterPrototypeTuningEntity() : CharacterTuningEntity(KindName)
{
    // Slot i belongs to OwnValueNames[i], and Initialize writes m_ownValues[i] of the record into
    // it, so names and record values must keep the same order.
    for (int32_t i = 0; i < TestCharacterPrototypeTuningEntityData::OwnValueCount; ++i)
        m_ownValues[i] = HoldValue(TestCharacterPrototypeTuningEntityData::OwnValueNames[i]);
}

TestCharacterPrototypeTuningEntity::~TestCharacterPrototypeTuningEntity()
{
    for (RegistryValue*& value : m_ownValues)
        DropValue(value);
}

VR_ENTITY_CLASS(TestCharacterPrototypeTuningEntity, TestCharacterPrototypeTuningEntityData,
                TestCharacterPrototypeTuningEntityData::TypeName, Game, nullptr, CharacterTuningEntity)

void TestCharacterPrototypeTuningEntity::Initialize(const EntityData& data)
{
    CharacterTuningEntity::Initialize(data);
    // A record of another type gives null here: the own values stay as they are, but the default
    // tuning step below still runs.
    const auto* record = dynamic_cast<const TestCharacterPrototypeTuningEntityData*>(&data);
    if (record != nullptr) {
        for (int32_t i = 0; i < TestCharacterPrototypeTuningEntityData::OwnValueCount; ++i) {
            if (m_ownValues[i] == nullptr)
                continue;
            // The stationary slot is a flag written as an integer, so any non-zero m_isStationary
            // becomes 1; the other slots are floats.
            if (i == TestCharacterPrototypeTuningEntityData::StationaryIndex)
                m_ownValues[i]->SetInt(record->m_isStationary != 0 ? 1 : 0);
            else
                m_ownValues[i]->SetFloat(record->m_ownValues[i]);
        }
    }
    if (HasDefaultTunings())
        g_testCharacterPrototypeTuningEntityDefaultTuning = GetEntityID();
}

EntityHandle* TestCharacterPrototypeTuningEntity::GetDefaultTuning()
{
    return g_testCharacterPrototypeTuningEntityDefaultTuning.IsNull()
        ? nullptr
        : EntityHandle::Get(g_testCharacterPrototypeTuningEntityDefaultTuning);
}

void TestCharacterPrototypeTuningEntity::ResetDefaultTuningForTests()
{
    g_testCharacterPrototypeTuningEntityDefaultTuning = EntityID();
}

#pragma once

#include "characters/CharacterTuningEntityData.h"
#include "core/Vector.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"

#include <cstdint>

class RegistryValue;

// The tuned values of a character kind, placed in the level. Each tuning mirrors its record's
// values into the global Registry under its own key "CharacterTunings\<kind>_<n>", where n
// counts every tuning entity constructed in the process, so scripts and debug tools read and
// change them by name.
class CharacterTuningEntity : public Entity {
public:
    static constexpr const char* KindName = "CharacterTuning";
    static constexpr uint32_t KeyPathSize = 64;

    CharacterTuningEntity() : CharacterTuningEntity(KindName) { }
    // Takes the next instance number and finds or creates the 54 Registry values (an existing
    // value of that key and name is shared).
    explicit CharacterTuningEntity(const char* kindName);
    // Releases the Registry values.
    ~CharacterTuningEntity() override;

    // The entity part, then every mirrored value written from the record.
    void Initialize(const EntityData& data) override;
    // "JX.Data.Level.CharacterTuningEntityData".
    // IsA: true for the character tuning descriptor.
    VR_ENTITY_TYPE_MEMBERS();

    // The Registry value of that name under this tuning's key, or null; creates nothing.
    RegistryValue* GetTuningVarHandle(const char* name) const;
    // Typed reads of GetTuningVarHandle: 0, 0.0, false, null and the zero vector without a
    // value or for a value of another type (the int and bool getters read every integer value).
    int32_t GetTuningVarInt(const char* name) const;
    float GetTuningVarFloat(const char* name) const;
    bool GetTuningVarBool(const char* name) const;
    const char* GetTuningVarString(const char* name) const;
    Vector GetTuningVarVector(const char* name) const;

    const char* GetKeyPath() const { return m_keyPath; }
    int32_t GetInstanceNumber() const { return m_instanceNumber; }
    const char* GetKindName() const { return m_kindName; }
    bool HasDefaultTunings() const { return m_defaultTunings != 0; }

    // Tests only: the next tuning entity is number 0 again.
    static void ResetInstanceCounterForTests();

protected:
    // Finds or creates a value under the key (one reference held), or null.
    RegistryValue* HoldValue(const char* name) const;
    // Drops a reference taken by HoldValue; null does nothing.
    static void DropValue(RegistryValue*& value);

private:
    RegistryValue* m_values[CharacterTuningEntityData::ValueCount] = {};
    int32_t m_defaultTunings = 0;
    int32_t m_instanceNumber = 0;
    const char* m_kindName = KindName;
    char m_keyPath[KeyPathSize] = {};
    // False when the tuning name and id do not fit the key path: the tuning then has no values.
    bool m_keyPathFits = true;
};

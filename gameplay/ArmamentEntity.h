#pragma once

#include "anim/AnimatedModelEntity.h"
#include "anim/AnimatedModelEntityData.h"
#include "core/AssetReference.h"
#include "engine/entity/EntityClass.h"

#include <cstdint>

class ChannelDefinition;
class EntityHandle;

// "ArmamentEntityChannel" and "ArmorEntityChannel" under "AnimatedModelEntityChannel", each
// with "Pickup" and "Drop", handled on the class channel, and "OnPickup" and "OnDrop", which
// the handlers queue.
class ArmamentEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

class ArmorEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// The animated model record, then the equipment's names, icons, effect and the character
// classes that may use it.
struct ArmamentEntityData : AnimatedModelEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.ArmamentEntityData";
    static constexpr uint32_t TextSize = 64;
    static constexpr int32_t ClassCount = 6;

    char m_displayName[TextSize] = {};
    AssetHandle m_enabledIcon = nullptr;
    AssetHandle m_disabledIcon = nullptr;
    char m_attachmentNode[TextSize] = {};
    char m_attacheeNode[TextSize] = {};
    AssetHandle m_effectAsset = nullptr;
    char m_effectAttachNode[TextSize] = {};
    int32_t m_levelRequirement = 0;
    uint32_t m_enabledForAllClasses = 0;
    // Brawler, Ranger, Trapper, Naturalist, Beastmaster, Stalker.
    uint32_t m_enabledForClass[ClassCount] = {};

    void Reset() override;
    void Read(DataReader& reader) override;
};

// The armament record, then one resistance per damage type.
struct ArmorEntityData : ArmamentEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.ArmorEntityData";
    static constexpr int32_t DamageTypeCount = 9;
    // The resistances' keys in record order.
    static const char* const DamageTypeNames[DamageTypeCount];

    float m_resistances[DamageTypeCount] = {};

    void Reset() override;
    void Read(DataReader& reader) override;
};

// Equipment placed in a level: "Pickup" takes it out of play (disabled) and "Drop" brings it
// back, each first queueing "OnPickup" or "OnDrop" on the entity's own channel. Its animation
// only runs while it is in view.
class ArmamentEntity : public AnimatedModelEntity {
public:
    // IsA: its own descriptor, else the animated model's answer.
    VR_ENTITY_TYPE_MEMBERS();
    const ChannelDefinition* GetChannelDefinition() const override;

    void Initialize(const EntityData& data) override;
    void Tick(float dt) override;
    // The proposed world matrix to the render instance.
    virtual void ApplyWorldMatrix();

    const ArmamentEntityData& GetArmamentData() const { return m_armament; }

    // The class channels' handlers (the argument is the entity's handle).
    static void OnPickup(EntityHandle* handle);
    static void OnDrop(EntityHandle* handle);

private:
    ArmamentEntityData m_armament;
};

class ArmorEntity final : public ArmamentEntity {
public:
    // IsA: its own descriptor, else the armament's answer.
    VR_ENTITY_TYPE_MEMBERS();
    const ChannelDefinition* GetChannelDefinition() const override;

    void Initialize(const EntityData& data) override;
    void Tick(float dt) override;
    // The drawn model and the physics bodies (when there are any) onto the entity's matrix.
    virtual void SnapRigidBodyToMatrix();

    const ArmorEntityData& GetArmorData() const { return m_armor; }
    float GetResistance(int32_t damageType) const
    {
        return damageType >= 0 && damageType < ArmorEntityData::DamageTypeCount ? m_armor.m_resistances[damageType]
                                                                                : 0.0f;
    }

private:
    ArmorEntityData m_armor;
};

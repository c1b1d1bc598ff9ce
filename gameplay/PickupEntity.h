#pragma once

#include "engine/entity/EntityClass.h"
#include "script/ScriptedAnimatedModelEntity.h"

#include <cstdint>

class ChannelDefinition;
class EntityHandle;

// "PickupEntityChannel" under "ScriptedAnimatedModelEntityChannel", with "PickupSpawned" and
// "PickedUp"; both pickup classes use it.
class PickupEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

struct PickupEntityData : ScriptedAnimatedModelEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.PickupEntityData";

    float m_respawnTime = 0.0f;

    void Reset() override;
    void Read(DataReader& reader) override;
};

struct HealthPickupEntityData : PickupEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.HealthPickupEntityData";

    float m_healthPoints = 0.0f;

    void Reset() override;
    void Read(DataReader& reader) override;
};

// A scripted model a character collects by touching it: it hides, fires "PickedUp"
// {pickup, character} and shows again on the first tick past its respawn time (never with a
// respawn time of 0). It hears the collisions of every character.
class PickupEntity : public ScriptedAnimatedModelEntity {
public:
    // IsA: its own descriptor, the scripted animated model's and the entity's.
    VR_ENTITY_TYPE_MEMBERS();
    ~PickupEntity() override;

    void Initialize(const EntityData& data) override;
    int32_t Uninitialize() override;
    void Tick(float dt) override;
    const ChannelDefinition* GetChannelDefinition() const override;

    virtual void PickedUp(EntityHandle* character);
    virtual void Respawn();
    // The "OnModelCollisionDetected" handler; true when the character collected this pickup.
    virtual bool OnModelCollision(EntityHandle* character, EntityHandle* model);

    float GetRespawnTime() const { return m_respawnTime; }
    float GetRespawnCountdown() const { return m_countdown; }

private:
    void OnCollisionEvent(EntityHandle* character, EntityHandle* model);
    void Unsubscribe();

    float m_respawnTime = 0.0f;
    float m_countdown = 0.0f;
    bool m_counting = false;
    bool m_subscribed = false;
};

// A pickup that also sends "ApplyHealth" {character, health points} to the character who took
// it, when the points are above 0 and this machine applies it.
class HealthPickupEntity final : public PickupEntity {
public:
    VR_ENTITY_TYPE_MEMBERS();

    void Initialize(const EntityData& data) override;
    bool OnModelCollision(EntityHandle* character, EntityHandle* model) override;

    float GetHealthPoints() const { return m_healthPoints; }

private:
    float m_healthPoints = 0.0f;
};

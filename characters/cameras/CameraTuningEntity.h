#pragma once

#include "characters/cameras/CameraBehavior.h"
#include "characters/cameras/CameraTuningEntityData.h"
#include "core/Array.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"

#include <cfloat>
#include <cstdint>

class EntityHandle;

// "FollowCamera3DTuningEntityChannel" and "TargetCameraTuningEntityChannel" under
// "EntityChannel", each with "Interpolate" (handle, duration, value, name).
class FollowCamera3DTuningEntityChannel {
public:
    static const ChannelDefinition* Instance();
};
class TargetCameraTuningEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// A level entity carrying the settings of one camera behaviour: it hands its handle to the
// behaviour of its slot in "MainCamera", which reads the settings through GetTuningData.
class CameraTuningEntity : public Entity {
public:
    void Initialize(const EntityData& data) override;
    void PostInitialize(const EntityData* data) override;
    // Enabling hands the entity over; disabling clears the slot's tuning for the kinds that
    // say so; then the plain enable steps on a change.
    void Enable(bool on) override;
    VR_ENTITY_TYPE_MEMBERS();

    // The record the behaviour reads; null for the base.
    virtual const void* GetTuningData() { return nullptr; }

    bool HasDefaultTunings() const { return m_defaultTunings != 0; }

    // The slot the kind serves, or -1.
    virtual int32_t GetCameraSlot() const { return -1; }
    virtual bool ClearsSlotOnDisable() const { return false; }

protected:
    // The slot's behaviour in "MainCamera" takes this entity's handle.
    void HandOver();

    uint32_t m_defaultTunings = 0;
};

// A kind with its own copy of its record.
template <typename Data> class CameraTuningKind : public CameraTuningEntity {
public:
    void Initialize(const EntityData& data) override
    {
        CameraTuningEntity::Initialize(data);
        m_data = static_cast<const Data&>(data);
    }
    const void* GetTuningData() override { return &m_data; }
    const Data& GetData() const { return m_data; }
    Data& GetData() { return m_data; }

protected:
    Data m_data;
};

#define VR_CAMERA_TUNING_KIND(Class, Data, slot, clears)                                                               \
    class Class final : public CameraTuningKind<Data> {                                                                \
    public:                                                                                                            \
        VR_ENTITY_TYPE_MEMBERS();                                                                                      \
        int32_t GetCameraSlot() const override { return static_cast<int32_t>(slot); }                                  \
        bool ClearsSlotOnDisable() const override { return clears; }                                                   \
    }

VR_CAMERA_TUNING_KIND(AimingCameraTuningEntity, AimingCameraTuningEntityData, CameraType::Aiming, true);
VR_CAMERA_TUNING_KIND(ClimbCameraTuningEntity, ClimbCameraTuningEntityData, CameraType::Climb, true);
VR_CAMERA_TUNING_KIND(CombatCameraTuningEntity, CombatCameraTuningEntityData, CameraType::Combat, false);
VR_CAMERA_TUNING_KIND(CombatCamera2TuningEntity, CombatCamera2TuningEntityData, CameraType::Combat2, false);
VR_CAMERA_TUNING_KIND(FlightCameraTuningEntity, FlightCameraTuningEntityData, CameraType::Flight, false);
VR_CAMERA_TUNING_KIND(FlyCameraTuningEntity, FlyCameraTuningEntityData, CameraType::Fly, false);

// The timed kinds keep an interpolation clock and a pointer array nothing adds to.
class TimedCameraTuning {
public:
    static constexpr int32_t ArrayRoom = 8;

    float GetElapsed() const { return m_elapsed; }
    float GetDuration() const { return m_duration; }

protected:
    PointerArray m_pointers;
    float m_elapsed = FLT_MAX;
    float m_duration = FLT_MAX;
};

// Three copies of its record (start, target, current); "Interpolate" moves the current far
// field of view from the start's to the target's over the duration.
class FollowCamera3DTuningEntity final : public CameraTuningEntity, public TimedCameraTuning {
public:
    void Tick(float dt) override;
    void Initialize(const EntityData& data) override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;
    VR_ENTITY_TYPE_MEMBERS();
    int32_t GetCameraSlot() const override { return static_cast<int32_t>(CameraType::Follow3D); }
    // The current copy, its near and far settings first taken from the entities its
    // references name when they exist.
    const void* GetTuningData() override;

    // Subscribed on the class channel by the class's channel set-up.
    static void OnInterpolate(EntityHandle* handle, float duration, float value, const char* name);

    const FollowCamera3DTuningEntityData& GetStart() const { return m_start; }
    const FollowCamera3DTuningEntityData& GetTarget() const { return m_target; }
    const FollowCamera3DTuningEntityData& GetCurrent() const { return m_current; }

private:
    FollowCamera3DTuningEntityData m_start;
    FollowCamera3DTuningEntityData m_target;
    FollowCamera3DTuningEntityData m_current;
};

// "Interpolate" sets its field of view at once and restarts a clock nothing reads.
class TargetCameraTuningEntity final : public CameraTuningKind<TargetCameraTuningEntityData>, public TimedCameraTuning {
public:
    void Tick(float dt) override;
    void Initialize(const EntityData& data) override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;
    VR_ENTITY_TYPE_MEMBERS();
    int32_t GetCameraSlot() const override { return static_cast<int32_t>(CameraType::Target); }

    static void OnInterpolate(EntityHandle* handle, float duration, float value, const char* name);
};

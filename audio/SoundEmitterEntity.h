#pragma once

#include "core/Matrix.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "engine/services/AudioServices.h"

#include <cstdint>

struct SoundEmitterEntityData : public EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.SoundEmitterEntityData";
    // The child object the sound record is read from.
    static constexpr const char* SoundObjectName = "SoundEmitterData";

    SoundEmitterData m_sound;

    void Reset() override;
    void Read(DataReader& reader) override;
};

// A positional sound of the level: it plays its asset at its own position while the camera
// is inside its activation radius (the outer radius) and stops it when the camera leaves.
// Scripts may start, stop and pause it at any time.
class SoundEmitterEntity : public Entity {
public:
    SoundEmitterEntity() = default;
    ~SoundEmitterEntity() override;

    VR_ENTITY_TYPE_MEMBERS();

    void Tick(float dt) override;
    void Initialize(const EntityData& data) override;
    int32_t Uninitialize() override;
    // Disabling stops the sound.
    void Enable(bool on) override;
    // Pauses or resumes the playing sound; the entity's own flags stay as they are.
    void DisableTick(bool disable) override;
    Matrix& GetProposedWorldMatrix(Matrix& out) const override;
    Matrix& GetWorldMatrix(Matrix& out) const override;
    // Moves the playing sound with the entity.
    void SetProposedWorldMatrix(const Matrix& matrix) override;
    void UpdateFromAttachPoint(const BoneAttachment* attachment) override;

    // Plays the asset now (a handle already held is overwritten); the new handle or 0.
    uint32_t Start();
    // Stops the sound and leaves the in-range state, so a camera still inside restarts it.
    void Stop();
    uint32_t GetSoundHandle() const { return m_handle; }
    bool IsInRange() const { return m_inRange; }
    float GetActivationRadiusSquared() const { return m_activationRadiusSquared; }
    const SoundPlayParams& GetPlayParams() const { return m_params; }

private:
    static void OnFinished(uint32_t handle, uintptr_t emitter);
    void StopHeld();

    const void* m_asset = nullptr;
    // The event's name, kept here since the entity's data need not outlive its start-up.
    char m_eventName[SoundEmitterData::EventNameSize] = {};
    SoundPlayParams m_params;
    Matrix m_worldMatrix;
    // -1: never started by distance.
    float m_activationRadiusSquared = -1.0f;
    bool m_inRange = false;
    uint32_t m_handle = 0;
};

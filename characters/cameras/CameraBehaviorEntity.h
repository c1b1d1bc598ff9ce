#pragma once

#include "characters/cameras/CameraBehavior.h"
#include "characters/cameras/CameraPhantom.h"
#include "characters/cameras/CameraShake.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"

#include <cstdint>
#include <memory>

class View;

// "CameraBehaviorEntityChannel" under "EntityChannel", with "RegionCameraIndexChanged",
// "CameraBehaviorDone", "EndCameraCut" and "CameraBehaviorChanged". Every sender and
// listener uses the class channel itself.
class CameraBehaviorEntityChannel {
public:
    static const ChannelDefinition* Instance();
    static EventChannel* Get();
};

// The manager's record: the plain entity record and the view it drives, built in code by
// the level start.
struct CameraBehaviorEntityData : EntityData
{
    View* m_view = nullptr;
};

// The camera manager "MainCamera": one behaviour per camera type, the current one and the
// one to return to, driving one view through the current behaviour after each physics step.
class CameraBehaviorEntity : public Entity {
public:
    static constexpr const char* MainCameraName = "MainCamera";
    static constexpr float ResetBlendRate = 0.3f;
    static constexpr uint32_t EventBufferSize = 256;

    // Builds the behaviour of a slot whose kind lives in a higher library.
    using BehaviorFactory = CameraBehavior* (*)();
    static void SetBehaviorFactory(CameraType type, BehaviorFactory factory);

    CameraBehaviorEntity();
    ~CameraBehaviorEntity() override;

    // The tick hook only; the behaviours run after the physics step.
    void Tick(float dt) override;
    void Initialize(const EntityData& data) override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;
    // "CameraBehaviorEntity"; IsA is true for it only.
    VR_ENTITY_TYPE_MEMBERS();
    // In a frame paused by the debug timing controls only: the tick hook, then the current
    // behaviour's Tick.
    void TickPaused(float dt) override;
    // After the physics step: the current behaviour's Update with the frame delta.
    void PostTickPhysics() override;

    using Entity::GetWorldMatrix;
    // The view's camera matrix (the identity without a view).
    virtual Matrix GetWorldMatrix() const;
    virtual void SetTargetEntity(EntityHandle* target) { m_targetEntity = target; }
    virtual EntityHandle* GetTargetEntity() const { return m_targetEntity; }
    // Stops the current behaviour, starts the slot's and sends "CameraBehaviorChanged"; 0 and
    // nothing else for an index above 12 or an empty slot.
    virtual int32_t SetCurrentBehavior(int32_t index, bool restore, CameraBlendType type, float rate);
    virtual int32_t RestorePreviousBehavior(bool restore, CameraBlendType type, float rate);
    virtual int32_t GetCurrentBehavior() const { return m_currentIndex; }
    // The behaviours keep the view they were given at Initialize.
    virtual void SetView(View* view) { m_view = view; }
    virtual View* GetView() const { return m_view; }
    virtual CameraBehavior* GetBehavior(int32_t index) const;
    // Restarts the current behaviour without a blend and stops both shakes.
    virtual void Reset();
    virtual void TickHook() { }
    virtual Vector GetCameraPosition() const;
    // The rigid inverse of the view's camera matrix.
    virtual Matrix GetViewMatrix() const;
    // The view's camera matrix becomes a x b; the current behaviour rebases its matrices.
    virtual void ApplyTransform(const Matrix& a, const Matrix& b);

    // The level start's switch: the previous index is left at Fly.
    int32_t ActivateBehavior(int32_t index);
    void IgnoreInputs(bool ignore);
    void EnableSoftLock(bool enable);
    bool IsSoftLockEnabled(int32_t type) const;
    bool IsSoftLockInRadius(int32_t type) const;
    bool IsSoftLockOnTarget(int32_t type) const;
    EntityHandle* GetSoftLockedTarget(int32_t type) const;
    void SwitchTuningEntity(int32_t type, EntityHandle* tuning);
    void GetLookAtPoint(Vector& out) const;
    void NotifyTargetChanged();

    int32_t GetPreviousBehavior() const { return m_previousIndex; }
    CameraBehavior* GetCurrentCamera() const { return m_current; }
    bool IsBehaviorPresent(int32_t index) const;
    PerlinCameraShake* GetPerlinShake() const { return m_perlinShake.get(); }
    ScreenShake* GetScreenShake() const { return m_screenShake.get(); }
    const CameraPhantom& GetPhantom() const { return m_phantom; }

    // The level start's manager: the record built in code (name "MainCamera", a dynamic id,
    // the view of the viewport "MainViewport", made when the scene has none), the entity
    // initialised and added to the scene. The caller owns it; null when no viewport can be
    // made.
    static CameraBehaviorEntity* CreateMainCamera();

    // "CameraBehaviorDone" on the class channel: the behaviour's token, restore flag, blend.
    static void SendBehaviorDone(const CameraBehavior* behavior, bool restore, CameraBlendType type, float rate);
    // The manager while one is initialised, else null.
    static CameraBehaviorEntity* GetMainCamera();

private:
    class ScriptLink;

    void OnCameraBehaviorDone(uint32_t behavior, int32_t restore, int32_t type, float rate);
    CameraBehavior* SlotBehavior(int32_t type) const;
    void SendBehaviorChanged(int32_t previous, int32_t current);
    void BuildBehavior(CameraType type, CameraBehavior* behavior, bool present);

    std::unique_ptr<CameraBehavior> m_behaviors[CameraTypeCount];
    CameraBehavior* m_current = nullptr;
    std::unique_ptr<PerlinCameraShake> m_perlinShake;
    std::unique_ptr<ScreenShake> m_screenShake;
    int32_t m_present[CameraTypeCount] = {};
    int32_t m_currentIndex = 0;
    int32_t m_previousIndex = 0;
    View* m_view = nullptr;
    CameraPhantom m_phantom;
    EntityHandle* m_targetEntity = nullptr;
    std::unique_ptr<ScriptLink> m_scriptLink;
};

// The region camera's target point, one for the process.
namespace RegionCamera {
// The translation of the entity's world matrix becomes the target point; nothing for null.
void SetTargetFromEntity(EntityHandle* handle);
const Vector& GetTargetPoint();
} // namespace RegionCamera

#pragma once

#include "characters/cameras/CameraSmoothing.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "script/ScriptCamera.h"

#include <cstdint>
#include <vector>

class Entity;
class EntityHandle;
class EntityTypeFactory;
class View;

// The slots of the camera manager, one behaviour each.
enum class CameraType : int32_t {
    Fly = 0,
    Fixed = 1,
    Follow3D = 2,
    Region = 3,
    Cut = 4,
    Combat = 5,
    Combat2 = 6,
    Aiming = 7,
    Climb = 8,
    Target = 9,
    Editor = 10,
    Flight = 11,
    FlightAI = 12,
};
constexpr int32_t CameraTypeCount = 13;

// Something that changes the view before every behaviour update (a spline path).
class CameraModifier {
public:
    virtual ~CameraModifier() = default;
    virtual void Apply(float dt, View* view) = 0;
};

// The base of every camera behaviour: it blends from the camera the view showed when the
// behaviour started to the camera the behaviour writes, runs the modifiers first, and keeps
// the tuning entity, the ignore-inputs flag and the soft-lock fields. On its own it is the
// Editor camera, which computes nothing and only blends towards what the view holds.
class CameraBehavior {
public:
    static constexpr float InitialBlendTime = 0.3f;
    static constexpr float DefaultBlendTime = 0.1f;
    static constexpr float BlendEnd = 0.99999f;
    static constexpr float InitialFieldOfView = 1.5707964f;

    CameraBehavior();
    virtual ~CameraBehavior();
    CameraBehavior(const CameraBehavior&) = delete;
    CameraBehavior& operator=(const CameraBehavior&) = delete;

    // Keeps the view and resets the blend filter; true when the view is not null.
    virtual bool Initialize(View* view);
    virtual void Shutdown() { }
    virtual void OnTargetChanged() { }
    // Modifiers, then the blend of the view towards what the behaviour wrote into it.
    virtual void Update(float dt);
    // The update of a frame paused by the debug timing controls.
    virtual void Tick(float dt) { Update(dt); }
    // Begins a blend; returns 1. The restore flag is for the behaviour that ends.
    virtual int32_t Start(bool restore, CameraBlendType type, float rate);
    virtual void Stop() { }
    virtual void BeginBlend(CameraBlendType type, float rate);
    virtual void EndBlend() { m_blendFilter.m_value = 1.0f; }
    virtual float GetBlendFactor(float dt);
    // The entity the behaviour follows; null for the Editor camera.
    virtual EntityHandle* GetTarget() const { return nullptr; }
    // Makes an entity the one the behaviour follows; the plain behaviour follows nothing.
    virtual void SetTarget(EntityHandle* target) { (void)target; }
    // Moves the kept matrices with the world: each becomes itself x a x b.
    virtual void Rebase(const Matrix& a, const Matrix& b);
    virtual void GetLookAtPoint(Vector& out) const { (void)out; }
    virtual void SetSoftLockEnabled(bool enabled) { m_softLockEnabled = enabled; }
    virtual bool IsSoftLockEnabled() const { return m_softLockEnabled; }
    virtual bool IsSoftLockInRadius() const { return m_softLockInRadius; }
    virtual bool IsSoftLockOnTarget() const { return m_softLockOnTarget; }
    virtual EntityHandle* GetSoftLockedTarget() const { return m_softLockedTarget; }
    virtual void BindPhantomOwner() { }

    // Appends the modifier unless it is in the list already.
    void AddModifier(CameraModifier* modifier);
    // Moves the last modifier into the place of the first occurrence; nothing when absent.
    void RemoveModifier(CameraModifier* modifier);
    bool HasModifier(const CameraModifier* modifier) const;

    void SetTuningEntity(EntityHandle* tuning) { m_tuningEntity = tuning; }
    EntityHandle* GetTuningEntity() const { return m_tuningEntity; }
    // The attached tuning entity when it exists and is of the type, else null.
    Entity* GetTuningEntityOfType(const EntityTypeFactory* type) const;
    void SetIgnoreInputs(bool ignore) { m_ignoreInputs = ignore ? 1 : 0; }
    bool GetIgnoreInputs() const { return m_ignoreInputs != 0; }

    View* GetView() const { return m_view; }
    const Matrix& GetCurrentMatrix() const { return m_currentMatrix; }
    const Matrix& GetBlendFromMatrix() const { return m_blendFromMatrix; }
    float GetBlendProgress() const { return m_blendProgress; }
    CameraBlendType GetBlendType() const { return m_blendType; }
    float GetBlendRate() const { return m_blendRate; }
    const SmoothedFloat& GetBlendFilter() const { return m_blendFilter; }

    // The token that stands for the behaviour in event payloads (0 once destroyed).
    uint32_t GetToken() const { return m_token; }
    static CameraBehavior* FromToken(uint32_t token);

protected:
    SmoothedFloat m_blendFilter{1.0f, InitialBlendTime};
    Matrix m_currentMatrix = Matrix::Identity;
    Matrix m_blendFromMatrix = Matrix::Identity;
    float m_startFieldOfView = InitialFieldOfView;
    float m_blendProgress = 0.0f;
    CameraBlendType m_blendType = CameraBlendNone;
    float m_blendRate = 0.0f;
    std::vector<CameraModifier*> m_modifiers;
    EntityHandle* m_tuningEntity = nullptr;
    int32_t m_ignoreInputs = 0;
    bool m_softLockEnabled = false;
    bool m_softLockInRadius = false;
    bool m_softLockOnTarget = false;
    EntityHandle* m_softLockedTarget = nullptr;
    View* m_view = nullptr;
    uint32_t m_token = 0;
};

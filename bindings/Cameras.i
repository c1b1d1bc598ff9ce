// The camera manager "MainCamera" and the camera splines a script starts.

%{
#include "characters/cameras/CameraBehaviorEntity.h"
#include "characters/cameras/CameraSplineEntity.h"
%}

// The camera types reach the wrappers as numbers; the constants are CameraType_*.
enum CameraType { };

// The manager's record is declared with the entities; its methods are added here. Switching
// to a type outside 0..12 or to an empty slot gives false and changes nothing.
%extend CameraBehaviorEntity {
    bool SetCurrentBehavior(int type, bool flag, CameraBlendType blend, float blendTime)
    {
        return $self->SetCurrentBehavior(type, flag, blend, blendTime) != 0;
    }
    bool SetCurrentBehavior(int type, bool flag, CameraBlendType blend)
    {
        return $self->SetCurrentBehavior(type, flag, blend, CameraBehaviorEntity::ResetBlendRate) != 0;
    }
    bool SetCurrentBehavior(int type, bool flag)
    {
        return $self->SetCurrentBehavior(type, flag, CameraBlendNone, CameraBehaviorEntity::ResetBlendRate) != 0;
    }
    bool SetCurrentBehavior(int type)
    {
        return $self->SetCurrentBehavior(type, true, CameraBlendNone, CameraBehaviorEntity::ResetBlendRate) != 0;
    }
    bool RestorePreviousBehavior(bool flag, CameraBlendType blend, float blendTime)
    {
        return $self->RestorePreviousBehavior(flag, blend, blendTime) != 0;
    }
    bool RestorePreviousBehavior(bool flag, CameraBlendType blend)
    {
        return $self->RestorePreviousBehavior(flag, blend, CameraBehaviorEntity::ResetBlendRate) != 0;
    }
    bool RestorePreviousBehavior(bool flag)
    {
        return $self->RestorePreviousBehavior(flag, CameraBlendNone, CameraBehaviorEntity::ResetBlendRate) != 0;
    }
    bool RestorePreviousBehavior()
    {
        return $self->RestorePreviousBehavior(true, CameraBlendNone, CameraBehaviorEntity::ResetBlendRate) != 0;
    }
    int GetCurrentBehavior() { return $self->GetCurrentBehavior(); }
    void Reset() { $self->Reset(); }
    // A nil matrix is not written.
    void GetWorldMatrix(Matrix* matrix)
    {
        if (matrix != nullptr)
            *matrix = $self->GetWorldMatrix();
    }
    void IgnoreInputs(bool ignore) { $self->IgnoreInputs(ignore); }
    void GetLookAtPoint(Vector& point) { $self->GetLookAtPoint(point); }
    void EnableSoftLock(bool enable) { $self->EnableSoftLock(enable); }
    bool IsSoftLockEnabled(int type) { return $self->IsSoftLockEnabled(type); }
    bool IsSoftLockInRadius(int type) { return $self->IsSoftLockInRadius(type); }
    bool IsSoftLockOnTarget(int type) { return $self->IsSoftLockOnTarget(type); }
    EntityHandle* GetSoftLockedTarget(int type) { return $self->GetSoftLockedTarget(type); }
    void SwitchTuningEntity(CameraType type, EntityHandle* tuning)
    {
        $self->SwitchTuningEntity(static_cast<int32_t>(type), tuning);
    }
}

%newobject CameraSplineEntity::GetLookAtPoint;

class CameraSplineEntity : public MarkerEntity {
public:
    ~CameraSplineEntity();
    %extend {
        // True when the spline was already running (the call then changes nothing); false when
        // this call started it, or when no camera behaviour is current to start it on.
        bool StartPathing()
        {
            const bool running = $self->IsPathing();
            $self->StartPathing();
            return running;
        }
    }
    void SetLookAtType(int type);
    int GetLookAtType();
    void SetSpeed(float speed);
    float GetSpeed() const;
    void SetFOV(float fov);
    float GetFOV() const;
    void SetLookLerpRate(float rate);
    float GetLookLerpRate() const;
    void SetLookAtEntity(EntityHandle* entity);
    EntityHandle* GetLookAtEntity() const;
    void SetLookAtPostion(Vector const& point);
    %extend {
        Vector* GetLookAtPoint() const { return BindingNewCopy($self->GetLookAtPoint()); }
    }
};

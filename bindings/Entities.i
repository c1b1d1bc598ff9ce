// The root of the scripted entity hierarchy and the entity classes that exist so far. Scripts
// never make or free these objects: the engine owns them.

%{
#include "anim/AnimatedModelEntity.h"
#include "anim/ModelEntity.h"
#include "characters/CharacterEntity.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/NetworkObject.h"
#include "audio/SoundEmitterEntity.h"
#include "characters/cameras/MarkerEntity.h"
#include "characters/CharacterTuningEntity.h"
#include "characters/FlightCharacterEntity.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "game/ProgressionManager.h"
#include "game/StatsManager.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/InventoryItemEntity.h"
#include "gameplay/PathAttachEmitterEntities.h"
#include "gameplay/PlacementEntities.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "physics/CollisionEntity.h"
#include "render/BeamEffect.h"
#include "render/LightEntities.h"
#include "render/TrailEffect.h"
%}

class EntityHandle;
// The out handle of the scene's ray casts: listed in the type table, not used by a wrapper.
%types(EntityHandle**);

%newobject Entity::GetEntityID;

%include "NetworkObject.i"

class Entity : public NetworkObject {
public:
    ~Entity();
    %extend {
        // A new script-owned copy of the id.
        EntityID* GetEntityID()
        {
            EntityID* id = NewScriptValue<EntityID>();
            if (id != nullptr)
                *id = $self->GetEntityID();
            return id;
        }
    }
    char const* GetName();
    %extend {
        char const* GetLuaObjectName(char const* name) const { return $self->GetLuaObjectName(name); }
        char const* GetLuaObjectName() const { return $self->GetLuaObjectName(nullptr); }
    }
    char const* GetChannelName();
    %extend {
        void Show(int visible) { $self->Show(visible != 0); }
    }
    float GetTickInterval();
    float GetTickOrder();
    void SetTickOrder(float order);
    float GetLastTickTimestamp();
    void Enable(bool enable);
    void EnableHierarchy(bool enable);
    bool IsEnabled();
    void EnablePhysics(bool enable);
    bool IsPhysicsEnabled();
    void EnableInteractable(bool enable);
    bool IsInteractable();
    void DrawBoundingBoxes();
    %extend {
        // Vectors and matrices given as nil are neither read nor written.
        void GetPosition(Vector* position)
        {
            if (position != nullptr)
                *position = $self->GetPosition();
        }
        void SetProposedWorldMatrix(Matrix const* matrix)
        {
            if (matrix != nullptr)
                $self->SetProposedWorldMatrix(*matrix);
        }
        void SetScaleOnProposedMatrix(Vector const* scale)
        {
            if (scale != nullptr)
                $self->SetScaleOnProposedMatrix(scale->x, scale->y, scale->z);
        }
        void GetProposedPosition(Vector* position)
        {
            if (position != nullptr)
                *position = $self->GetProposedPosition();
        }
        void GetWorldMatrix(Matrix* matrix)
        {
            if (matrix != nullptr)
                $self->GetWorldMatrix(*matrix);
        }
        void GetProposedWorldMatrix(Matrix* matrix)
        {
            if (matrix != nullptr)
                $self->GetProposedWorldMatrix(*matrix);
        }
    }
    bool isAttachedToParent() const;
    bool CanTickWhilePaused();
    %extend {
        void SetCanTickWhilePaused(int canTick) { $self->SetCanTickWhilePaused(canTick != 0); }
        void SetProposedPosition(Vector const* position)
        {
            if (position != nullptr)
                $self->SetProposedPosition(position->x, position->y, position->z);
        }
        void SetProposedPosition(float x, float y, float z) { $self->SetProposedPosition(x, y, z); }
    }
};

%newobject ModelEntity::GetBoneLocalMatrix;

%header %{
// A bone or parameter name from a script: nil reads as a name nothing has.
static inline const char* BindingName(const char* name)
{
    return name != nullptr ? name : "";
}

// A new script-owned copy of a value result; null when the allocator refuses.
template <typename T> static T* BindingNewCopy(const T& value)
{
    T* copy = NewScriptValue<T>();
    if (copy != nullptr)
        *copy = value;
    return copy;
}
%}

class ModelEntity : public Entity {
public:
    ~ModelEntity();
    void Enable(bool enable);
    bool IsEnabled();
    void EnablePhysics(bool enable);
    bool IsPhysicsEnabled();
    %extend {
        void Show(int visible) { $self->Show(visible != 0); }
        // The object's bone comes first here, the model's first in the engine.
        bool AttachObject(EntityHandle* object, char const* objectBone, char const* modelBone)
        {
            return $self->AttachObject(object, modelBone, objectBone);
        }
    }
    bool ChangeAttachPoint(EntityHandle* object, char const* modelBone, char const* objectBone);
    %extend {
        bool DetachObject(EntityHandle* object)
        {
            if (object == nullptr || !$self->DetachObject(object))
                return false;
            if (Entity* entity = object->GetEntity())
                entity->SetParentHandle(nullptr);
            return true;
        }
    }
    int GetTraversableType();
    float GetMass();
    %extend {
        // Vectors and matrices given as nil are neither read nor written.
        void GetLinearVelocity(Vector* velocity) const
        {
            if (velocity != nullptr)
                *velocity = $self->GetLinearVelocity();
        }
        void GetAngularVelocity(Vector* velocity)
        {
            if (velocity != nullptr)
                *velocity = $self->GetAngularVelocity();
        }
    }
    void SetGravity(Vector gravity);
    %extend {
        void GetGravity(Vector& gravity) { gravity = $self->GetGravity(); }
    }
    void SetFade(float fade);
    %extend {
        void SetColor0(float red, float green, float blue, float alpha) { $self->SetColor0(red, green, blue, alpha); }
        void SetColor0(float red, float green, float blue) { $self->SetColor0(red, green, blue, 1.0f); }
        void SetColor1(float red, float green, float blue, float alpha) { $self->SetColor1(red, green, blue, alpha); }
        void SetColor1(float red, float green, float blue) { $self->SetColor1(red, green, blue, 1.0f); }
    }
    int GetCollisionSurfaceMaterial() const;
    float GetCollisionDamageModifier() const;
    %extend {
        float GetBoundingBox(Vector* centre, Vector* extents)
        {
            Vector boxCentre = Vector::ZeroVector;
            Vector boxExtents = Vector::ZeroVector;
            const float length = $self->GetBoundingBox(boxCentre, boxExtents);
            if (centre != nullptr)
                *centre = boxCentre;
            if (extents != nullptr)
                *extents = boxExtents;
            return length;
        }
    }
    void SwapMaterial(char const* oldMaterial, char const* newMaterial);
    %extend {
        Matrix* GetBoneLocalMatrix(char const* bone, int inWorld)
        {
            return BindingNewCopy($self->GetBoneLocalMatrix(BindingName(bone), inWorld != 0));
        }
        void SetBoneLocalMatrix(char const* bone, Matrix* matrix)
        {
            if (matrix != nullptr)
                $self->SetBoneLocalMatrix(BindingName(bone), *matrix);
        }
        bool IsFacingMe(ModelEntity* other, float maxAngle, float maxDistance)
        {
            return $self->IsFacingMe(other, maxAngle, maxDistance);
        }
        bool IsFacingMe(ModelEntity* other, float maxAngle) { return $self->IsFacingMe(other, maxAngle, 0.0f); }
        void SetLinearVelocity(Vector velocity) { $self->SetLinearVelocity(velocity.x, velocity.y, velocity.z); }
        void SetLinearVelocity(float x, float y, float z) { $self->SetLinearVelocity(x, y, z); }
        void SetAngularVelocity(Vector velocity) { $self->SetAngularVelocity(velocity.x, velocity.y, velocity.z); }
        void SetAngularVelocity(float x, float y, float z) { $self->SetAngularVelocity(x, y, z); }
    }
};

%newobject AnimatedModelEntity::GetAnimTreeVector;
%newobject AnimatedModelEntity::GetAnimTreeMatrix;
%newobject AnimatedModelEntity::GetBoneMatrix;
%newobject AnimatedModelEntity::GetProposedBoneMatrix;

class AnimatedModelEntity : public ModelEntity {
public:
    ~AnimatedModelEntity();
    %extend {
        EntityHandle* CopyInstanceAndInit(bool enable, bool dynamic) const
        {
            return const_cast<AnimatedModelEntity*>($self)->CopyInstanceAndInit(enable, dynamic);
        }
        EntityHandle* CopyInstanceAndInit(bool enable) const
        {
            return const_cast<AnimatedModelEntity*>($self)->CopyInstanceAndInit(enable, true);
        }
        EntityHandle* CopyInstanceAndInit() const
        {
            return const_cast<AnimatedModelEntity*>($self)->CopyInstanceAndInit(true, true);
        }
    }
    void Enable(bool enable);
    bool IsEnabled();
    void EnablePhysics(bool enable);
    bool IsPhysicsEnabled();
    void ResetAnimTree();
    float GetAnimTreeDuration();
    float GetAnimTreeCurrentTime();
    %extend {
        bool GetAnimTreeDeltaFrame(float fromTime, float toTime, Matrix& delta)
        {
            if ($self->GetAnimTreeInstance() == nullptr)
                return false;
            delta = $self->GetAnimTreeDeltaFrame(fromTime, toTime);
            return true;
        }
    }
    bool IsAnimTreePlaying();
    void Pause();
    void Unpause();
    %extend {
        int GetAnimTreeInt(char const* name) { return $self->GetAnimTreeInt(BindingName(name)); }
        float GetAnimTreeFloat(char const* name) { return $self->GetAnimTreeFloat(BindingName(name)); }
        bool GetAnimTreeBool(char const* name) { return $self->GetAnimTreeBool(BindingName(name)); }
        // A name no node knows gives the zero vector and the identity.
        Vector* GetAnimTreeVector(char const* name)
        {
            Vector value = Vector::ZeroVector;
            $self->GetAnimTreeVector(BindingName(name), value);
            return BindingNewCopy(value);
        }
        Matrix* GetAnimTreeMatrix(char const* name)
        {
            Matrix value = Matrix::Identity;
            $self->GetAnimTreeMatrix(BindingName(name), value);
            return BindingNewCopy(value);
        }
        char const* GetAnimTreeString(char const* name) { return $self->GetAnimTreeString(BindingName(name)); }
        void SetAnimTreeInt(char const* name, int value) { $self->SetAnimTreeInt(BindingName(name), value); }
        void SetAnimTreeFloat(char const* name, float value) { $self->SetAnimTreeFloat(BindingName(name), value); }
        void SetAnimTreeBool(char const* name, bool value) { $self->SetAnimTreeBool(BindingName(name), value); }
        void SetAnimTreeVector(char const* name, Vector const* value)
        {
            if (value != nullptr)
                $self->SetAnimTreeVector(BindingName(name), *value);
        }
        void SetAnimTreeMatrix(char const* name, Matrix const* value)
        {
            if (value != nullptr)
                $self->SetAnimTreeMatrix(BindingName(name), *value);
        }
        void SetAnimTreeString(char const* name, char const* value)
        {
            $self->SetAnimTreeString(BindingName(name), BindingName(value));
        }
        Matrix* GetBoneMatrix(char const* bone) { return BindingNewCopy($self->GetBoneMatrix(BindingName(bone), true)); }
        Matrix* GetProposedBoneMatrix(char const* bone)
        {
            return BindingNewCopy($self->GetProposedBoneMatrix(BindingName(bone)));
        }
        bool HasBone(char const* bone) const { return $self->HasBone(BindingName(bone)); }
    }
    bool HasPhysicsBone(char const* body);
    char const* GetModelBoneName(char const* body);
    void SetPhysicsRootBone(char const* bone);
    AnimatedModelEntityLookAtIKDesc* CreateLookAtIKDesc(char const* bone);
    void EnableLookAtIK(Vector target);
    void DisableLookAtIK();
    bool UpdateLookAtIK(float timeStep, bool commit);
    void SetLookAtIKLimitAxisRotateBoneIndex(AnimatedModelEntityLookAtIKDesc* descriptor, char const* bone);
};

// Owned only when a script made one, which it cannot: the plain free, no destructor.
class AnimatedModelEntityLookAtIKDesc {
public:
    %extend {
        ~AnimatedModelEntityLookAtIKDesc() { ScriptValueAllocator::Instance().Free($self); }
    }
    void SetEyePosition(float x, float y, float z);
    void SetLimitAngle(float angle);
    void SetRangeLimits(float verticalMax, float verticalMin, float horizontalMax, float horizontalMin);
};

class ParticleEmitterEntity : public Entity {
public:
    ~ParticleEmitterEntity();
    void Start();
    void Stop();
    void TurnOff(float time);
    void SetObjectAlpha(float alpha);
    void SetGravity(Vector gravity);
    %extend {
        // A nil bone follows the entity itself; a nil entity stops the following.
        void SetTrackingData(EntityHandle* entity, char const* bone) { $self->SetTrackingData(entity, BindingName(bone)); }
    }
    bool IsEmitterOn();
};

class GravityEntity : public Entity {
public:
    ~GravityEntity();
    float GetGravity();
    float GetOrbitalRadius();
    void SetGravity(float gravity);
    void SetOrbitalRadius(float radius);
};

class BeamEffect {
public:
    ~BeamEffect();
    void SetDuration(float fadeDelay, float fadeTime);
    void SetEffectParams(char const* texture, float scrollSpeed, float tileLength, int colour, float intensity);
    void SetSegmentEffect(float spacing, char const* effect);
};

class TrailEffect {
public:
    ~TrailEffect();
    void SetDuration(float fadeDelay, float fadeTime);
    void SetSegmentLength(float length);
    void SetEffectParams(char const* texture, float scrollSpeed, float textureSpan, int colour, float intensity);
};

class CharacterEntity : public ModelEntity {
public:
    ~CharacterEntity();
};

// Classes the casts hand out; their methods come later.
class FlightCharacterEntity : public CharacterEntity {
public:
    ~FlightCharacterEntity();
};
class CollisionEntity : public Entity {
public:
    ~CollisionEntity();
    int GetTraversableType();
};
class AttachEntity : public Entity {
public:
    ~AttachEntity();
};
class MarkerEntity : public Entity {
public:
    ~MarkerEntity();
};
class CameraBehaviorEntity : public Entity {
public:
    ~CameraBehaviorEntity();
};

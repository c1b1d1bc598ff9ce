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
#include "characters/CharacterTuningEntity.h"
#include "characters/FlightCharacterEntity.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "game/ProgressionManager.h"
#include "game/StatsManager.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/InventoryItemEntity.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "physics/CollisionEntity.h"
#include "render/LightEntities.h"
%}

class EntityHandle;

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

class ModelEntity : public Entity {
public:
    ~ModelEntity();
};

class AnimatedModelEntity : public ModelEntity {
public:
    ~AnimatedModelEntity();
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
};
class CameraBehaviorEntity : public Entity {
public:
    ~CameraBehaviorEntity();
};
class ProjectileManagerEntity : public Entity {
public:
    ~ProjectileManagerEntity();
};
class DirectionalLightEntity : public Entity {
public:
    ~DirectionalLightEntity();
};
class PointLightEntity : public Entity {
public:
    ~PointLightEntity();
};
class KeyFillLightEntity : public Entity {
public:
    ~KeyFillLightEntity();
};
class InventoryItemEntity : public Entity {
public:
    ~InventoryItemEntity();
};
class FlightEngineInventoryItemEntity : public InventoryItemEntity {
public:
    ~FlightEngineInventoryItemEntity();
};
class ShieldInventoryItemEntity : public InventoryItemEntity {
public:
    ~ShieldInventoryItemEntity();
};
class WeaponInventoryItemEntity : public InventoryItemEntity {
public:
    ~WeaponInventoryItemEntity();
};
class DroidInventoryItemEntity : public InventoryItemEntity {
public:
    ~DroidInventoryItemEntity();
};
class InventoryEntity : public Entity {
public:
    ~InventoryEntity();
};
class SoundEmitterEntity : public Entity {
public:
    ~SoundEmitterEntity();
};
class CharacterTuningEntity : public Entity {
public:
    ~CharacterTuningEntity();
};
class ProgressionManager : public Entity {
public:
    ~ProgressionManager();
};
class StatsManager : public Entity {
public:
    ~StatsManager();
};

// The scene manager: entities by name or id, the character list, pausing and tick order.

%{
#include "engine/scene/SceneManager.h"
%}

class SceneManager {
public:
    ~SceneManager();
    EntityHandle* GetEntityFromLookup(char const* name);
    %extend {
        EntityHandle* GetEntity(EntityID id) { return $self->GetEntity(id); }
        int GetNumCharacterEntities() const { return $self->GetNumCharacterEntities(); }
        EntityHandle* GetCharacterEntityHandleByIndex(int index) const
        {
            return $self->GetCharacterEntityHandleByIndex(index);
        }
        // The entry's handle, as GetCharacterEntityHandleByIndex gives it, while its entity exists.
        EntityHandle* GetCharacterEntityByIndex(int index) const
        {
            EntityHandle* handle = $self->GetCharacterEntityHandleByIndex(index);
            return handle != nullptr && handle->GetEntity() != nullptr ? handle : nullptr;
        }
        void Pause(bool pause, bool interfaceLevel, bool fullLevel) { $self->Pause(pause, interfaceLevel, fullLevel); }
        void Pause(bool pause, bool interfaceLevel) { $self->Pause(pause, interfaceLevel, false); }
        void Pause(bool pause) { $self->Pause(pause, false, false); }
        bool IsPaused() { return $self->IsPaused(); }
        bool IsUIPaused() { return $self->IsUIPaused(); }
    }
    void CreateDependency(EntityHandle* first, EntityHandle* second);
    %extend {
        void RemoveDependency(EntityHandle* first, EntityHandle* second) { (void)first, (void)second; }
        EntityHandle* CreateEntityFromTemplate(char const* templateName, char const* newName, Matrix const* placement)
        {
            return $self->CreateEntityFromTemplate(templateName, newName, placement);
        }
        EntityHandle* CreateEntityFromTemplate(char const* templateName, char const* newName)
        {
            return $self->CreateEntityFromTemplate(templateName, newName, nullptr);
        }
    }
};

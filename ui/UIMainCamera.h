#pragma once

class CameraBehaviorEntity;
class EntityHandle;
class Entity;

// The scene's camera manager "MainCamera" when it is one and drives a view; null otherwise.
CameraBehaviorEntity* FindMainCamera();

// The entity a handle token names, or null once the handle or its entity is gone.
Entity* EntityOfToken(unsigned token);
// The token of a handle; 0 for null.
unsigned TokenOfHandle(const EntityHandle* handle);

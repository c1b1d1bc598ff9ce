// The light entities whose colour scripts change, and the character tuning entity whose
// values scripts read by name.

%{
#include "characters/CharacterTuningEntity.h"
#include "render/LightEntities.h"
%}

class KeyFillLightEntity : public Entity {
public:
    ~KeyFillLightEntity();
    void SetKeyColorAndIntensity(float red, float green, float blue, float intensity);
    void SetFillColorAndIntensity(float red, float green, float blue, float intensity);
};

class DirectionalLightEntity : public Entity {
public:
    ~DirectionalLightEntity();
    void SetColorAndIntensity(float red, float green, float blue, float intensity);
};

class PointLightEntity : public Entity {
public:
    ~PointLightEntity();
    void SetColorAndIntensity(float red, float green, float blue, float intensity);
};

%newobject CharacterTuningEntity::GetTuningVarVector;

// Missing values and values of another type read as 0, 0.0, false, nil and the zero vector.
class CharacterTuningEntity : public Entity {
public:
    ~CharacterTuningEntity();
    RegistryHandle* GetTuningVarHandle(char const* name);
    int GetTuningVarInt(char const* name);
    float GetTuningVarFloat(char const* name);
    bool GetTuningVarBool(char const* name);
    char const* GetTuningVarString(char const* name);
    %extend {
        Vector* GetTuningVarVector(char const* name) { return BindingNewCopy($self->GetTuningVarVector(name)); }
    }
};

#pragma once

#include "engine/app/GameApplication.h"
#include "engine/entity/EntityClass.h"

// The game object. It keeps the neutral answers of its base for now; its set-up enters the
// entity types of the folders above the engine and the game's own.
class KTGame : public GameApplication {
public:
    KTGame();
    ~KTGame() override;

    // The descriptor "None" of the game object.
    // IsA: true for its own and the game application descriptors.
    VR_ENTITY_IDENTITY_MEMBERS();

    // The types of the model and character folders, the engine's set-up, then the game's types.
    void Setup() override;
    // The physics world first (before any database loads), then the base's step.
    void PostInitialize(const EntityData* data) override;
    // The base's step, then the physics world goes.
    int32_t Uninitialize() override;

    // The game object, or null while none exists.
    static KTGame* Instance();

protected:
    void CreateManagers() override;
};

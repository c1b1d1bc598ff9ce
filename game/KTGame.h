#pragma once

#include "engine/app/GameApplication.h"
#include "engine/entity/EntityClass.h"

// The game object. It keeps the neutral answers of its base for now; its set-up enters the
// entity types of the folders above the engine and the game's own. Until the level flow
// exists it shows the scene of the engine database: it turns the pending scene assets into
// entities once the engine has started and draws the HUD line over every frame.
class KTGame : public GameApplication {
public:
    KTGame();
    ~KTGame() override;

    // The descriptor "None" of the game object.
    // IsA: true for its own and the game application descriptors.
    VR_ENTITY_IDENTITY_MEMBERS();

    // The types of the model, character and gameplay folders, the engine's set-up, then the game's types.
    void Setup() override;
    static constexpr const char* MainViewportName = "MainViewport";
    // The HUD line: white "UI_Font" text at the top left of the safe rectangle.
    static constexpr const char* HudLine = "VOIDRUNNERS";

    // The base's step, then the scene's viewport "MainViewport".
    void Initialize(const EntityData& data) override;
    // The physics world first (before any database loads), then the base's step, then the
    // entities of the scene assets loaded so far.
    void PostInitialize(const EntityData* data) override;
    // The HUD line, written to the overlay of the next frame.
    void EndFrame() override;
    // The base's step, then the physics world goes.
    int32_t Uninitialize() override;

    // The game object, or null while none exists.
    static KTGame* Instance();

protected:
    void CreateManagers() override;
};

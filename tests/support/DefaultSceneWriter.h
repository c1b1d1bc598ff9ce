#pragma once

#include "support/SceneWriter.h"

#include <array>
#include <cstdint>
#include <vector>

class DatabaseWriter;

// The small scene of the front end, in a sector of a database: a lit, textured box ("Hull",
// a model entity), the sun (a key light with a fill from the other side) and the ambient
// light of the level info, a
// point light "Sparks" beside the box and the fixed-camera checkpoint "Checkpoint" looking at
// both. The assets come first, in the order their references need them, the "Scene" asset
// "DefaultScene" last.
class DefaultSceneWriter {
public:
    static constexpr const char* SceneName = "DefaultScene";
    static constexpr const char* CameraName = "Checkpoint";
    static constexpr const char* EffectName = "Sparks";
    // The particle system of a craft destroyed: a flash and a burst of sparks, over in 1.4 s.
    static constexpr const char* ExplosionName = "Explosion";
    // A heavy shot's particle systems: the glow riding it (a bright head leaving a short fading
    // tail) and the blast where it strikes (a blue-white flash and a ring of sparks, 1.2 s).
    static constexpr const char* HeavyGlowName = "HeavyGlow";
    static constexpr const char* HeavyBlastName = "HeavyBlast";
    static constexpr const char* LightHitName = "LightHit";
    // The light of the scenes AddLitHull writes, display colours (A8R8G8B8) that the data holds
    // in linear light: the level info's ambient colour, and the sun "Sun", a key/fill light
    // shining along the direction with its key colour and, on the faces turned away from it,
    // a cool fill, so that a craft seen from any side shows its shape.
    static constexpr uint32_t AmbientColor = 0xFF6A7282u;
    static constexpr const char* SunName = "Sun";
    static constexpr float SunDirection[3] = {-0.6f, -0.8f, 0.5f};
    static constexpr uint32_t SunColor = 0xFFFFF4E0u;
    static constexpr float SunIntensity = 1.1f;
    static constexpr uint32_t FillColor = 0xFF98A8C8u;
    static constexpr float FillIntensity = 0.8f;

    static void Add(DatabaseWriter& database, int32_t sector);

    // The scene's assets: the hull's texture, materials and model "Hull", and the particle
    // systems "Sparks", "Explosion", "HeavyGlow" and "HeavyBlast".
    static void AddAssets(DatabaseWriter& database, int32_t sector);
    // A box of the half extent in the hull's material, as a "Model" asset of that name.
    static void AddBoxModel(DatabaseWriter& database, int32_t sector, const char* name, float halfExtent = 1.0f);
    // A bone of a box model: its name and bind position (no rotation, no parent).
    struct Bone
    {
        const char* name;
        float x, y, z;
    };
    // The same box with the bones, the first the root.
    static void AddBoxModelWithBones(DatabaseWriter& database, int32_t sector, const char* name, float halfExtent,
                                     const std::vector<Bone>& bones);
    // A fighter craft (nose along +z, swept wings, twin tail fins) within the box of the half
    // extent, in the hull's material, with the bones.
    static void AddFighterModel(DatabaseWriter& database, int32_t sector, const char* name, float halfExtent,
                                const std::vector<Bone>& bones);
    // Space around a level's fight: the model entities "Dust" (DustMotes grey motes in the box
    // of DustHalfExtents about SpaceCentre, to show the craft's motion) and "Stars" (Stars
    // points StarDistance from it), unlit, and their assets.
    static constexpr float SpaceCentre[3] = {0.0f, 0.0f, 300.0f};
    static constexpr float DustHalfExtents[3] = {300.0f, 150.0f, 450.0f};
    static constexpr int32_t DustMotes = 7500;
    static constexpr float StarDistance = 5000.0f;
    static constexpr int32_t Stars = 1500;
    static void AddSpace(DatabaseWriter& database, int32_t sector, SceneWriter& scene, uint32_t& serial, uint16_t page);
    // The level info, the sun and the hull model entity (ids serial, serial + 1, ... of the
    // page's id family); returns the hull's element.
    static DocumentWriter::NodeId AddLitHull(SceneWriter& scene, uint32_t& serial, uint16_t page);
    // The fields of a scene entity found by its name.
    static SceneWriter::EntityFields Fields(const char* name, std::vector<float> world, uint32_t serial, uint16_t page);
    // Rows right, up, look, position of a frame at the point looking along the direction.
    static std::vector<float> LookingAlong(const std::array<float, 3>& position, const std::array<float, 3>& direction);
};

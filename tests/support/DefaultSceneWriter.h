#pragma once

#include <cstdint>

class DatabaseWriter;

// The small scene of the default data, in a sector of a database: a lit, textured box
// ("Hull", a model entity), the sun (a directional light) and the ambient light of the level
// info, a stream of sparks (the particle system "Sparks", shown at the point light "Sparks"
// beside the box) and the camera "Checkpoint" looking at both. The assets come first, in the
// order their references need them, the "Scene" asset "DefaultScene" last.
class DefaultSceneWriter {
public:
    static constexpr const char* SceneName = "DefaultScene";
    static constexpr const char* CameraName = "Checkpoint";
    static constexpr const char* EffectName = "Sparks";

    static void Add(DatabaseWriter& database, int32_t sector);
};

#pragma once

#include "core/Vector.h"

#include <cstdint>

class EntityHandle;

// The game's overlay, drawn at the end of each frame: the version line for a while after F8,
// and, as the Registry's debug switches ask, the screen's safe area, the camera and frame
// figures and the memory bars.
class GameOverlay {
public:
    static constexpr uint32_t VersionSize = 64;
    // F8 shows the version for this long.
    static constexpr float VersionDisplaySeconds = 3.0f;
    static constexpr uint32_t VersionKeyScanCode = 0x42;

    // The version line of this build.
    void SetUpVersionText();
    // The version timer runs down; once it has run out, F8 starts it again.
    void Tick(float dt);
    // The camera lines come from the camera manager's camera (none without one).
    void Draw(EntityHandle* cameraManager);

    float GetVersionTimer() const { return m_versionTimer; }
    const char* GetVersionText() const { return m_versionText; }

private:
    char m_versionText[VersionSize] = {};
    float m_versionTimer = 0.0f;
    // The camera's position at the last "ShowInfo" overlay, for its movement line.
    Vector m_cameraPosition = Vector::ZeroVector;
};

#pragma once

#include "ui/UISprite.h"

#include <cstdint>

class EntityHandle;
class FlightCharacterEntity;
struct Matrix;

// The HUD's aiming reticle. It slews onto the local player's soft-lock target, and its draw
// paints the target markers over the 3-D view: lock brackets, distance and energy readouts,
// and arrows at the screen edge toward lock targets and objectives that are off screen. The
// HUD hangs its own readouts (the lock's text and bar) under the reticle's frame: a target's
// distance and energy go above its bracket rather than over one of them.
class UIReticle : public UIComponent {
public:
    static constexpr float SlewSpeed = 350.0f;
    static constexpr float SpriteWidth = 76.0f;
    static constexpr float SpriteHeight = 64.0f;
    static constexpr ColorRGBA PrimaryTint{255, 204, 204, 255};
    static constexpr ColorRGBA SecondaryTint{168, 135, 168, 255};
    static constexpr uint32_t NameSize = 20;
    // Markers of entities that are neither locked nor next in line end this far away.
    static constexpr float MarkerRange = 4000.0f;
    // ... and, unless they are flight craft, outside this cosine of the camera's axis.
    static constexpr float MarkerCone = 0.93f;
    // Width of the information line under a bracket.
    static constexpr int32_t InfoWidth = 48;
    static constexpr int32_t ArrowAlpha = 32;

    UIReticle();
    void Clear() override;
    void Shutdown() override;
    void Update(float dt) override;
    void Draw() override;

    // The primary sprite at the origin with the texture, its tint and 76 x 64; the screen
    // centre becomes the middle of the back buffer.
    void SetTexture(const char* name);
    void SetTextureSecondary(const char* name);
    void SetColor(const ColorRGBA& color) { m_primary.SetColor(color); }
    const ColorRGBA& GetColor() const { return m_primary.GetColor(); }
    void SetColorSecondary(const ColorRGBA& color) { m_secondary.SetColor(color); }
    const ColorRGBA& GetColorSecondary() const { return m_secondary.GetColor(); }

    // The flag and the names of the projectile manager entity and type whose aim decides the
    // soft lock (each cut to 19 characters; null gives an empty name).
    void EnableSoftLock(bool enabled, const char* managerName, const char* typeName);
    bool IsSoftLockEnabled() const { return m_softLock; }
    // True while the reticle holds a target.
    bool IsSoftLockOnTarget() const { return m_lockedTarget != 0; }
    EntityHandle* GetLockedTarget() const;
    const char* GetProjectileManagerName() const { return m_managerName; }
    const char* GetProjectileTypeName() const { return m_typeName; }

    // Where the reticle is, in screen pixels.
    float GetReticleX() const { return m_reticleX; }
    float GetReticleY() const { return m_reticleY; }
    UISprite& GetPrimarySprite() { return m_primary; }
    UISprite& GetSecondarySprite() { return m_secondary; }

    // The distance text of the information ("%.0fm" up to 1100, else "%.1fkm").
    static void FormatDistance(float distance, char* out, uint32_t size);

private:
    // The reticle back at the screen centre, holding nothing.
    void Recentre();
    // Whether the soft lock keeps aiming at the player's lock target (then the point on screen).
    bool AimAtLockTarget(FlightCharacterEntity& player, EntityHandle* target, float& px, float& py) const;
    void DrawMarkers(FlightCharacterEntity& player, EntityHandle* playerHandle);

    UISprite m_primary;
    UISprite m_secondary;
    bool m_softLock = false;
    char m_managerName[NameSize] = {};
    char m_typeName[NameSize] = {};
    float m_centreX = 0.0f;
    float m_centreY = 0.0f;
    // Kept in floats: whole pixels would make the slew speed depend on its direction.
    float m_reticleX = 0.0f;
    float m_reticleY = 0.0f;
    // The held target's handle token (0: none).
    uint32_t m_lockedTarget = 0;
    float m_slewSpeed = SlewSpeed;
};

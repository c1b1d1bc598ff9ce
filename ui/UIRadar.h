#pragma once

#include "ui/UISprite.h"

#include <cstdint>

class EntityHandle;
class View;

// What every blip of a radar reads when it places itself: the camera's field of view, the
// layout sizes of the background and its origin on screen.
struct UIRadarParameters
{
    float m_sinHalfHorizontalFov = 0.0f;
    float m_sinHalfVerticalFov = 0.0f;
    float m_viewWidth = 0.0f;
    float m_viewHeight = 0.0f;
    float m_innerWidth = 0.0f;
    float m_innerHeight = 0.0f;
    float m_width = 0.0f;
    float m_height = 0.0f;
    int32_t m_x = 0;
    int32_t m_y = 0;
    const View* m_view = nullptr;
};

// A radar blip: a world location drawn as a 4 x 4 point placed by the direction from the
// camera. A blip slot is free while its id is -1.
class UIRadarComponent : public UIComponent {
public:
    static constexpr int32_t BlipSize = 4;

    UIRadarComponent() : UIComponent(-1) { }
    void Clear() override;
    void Draw() override;

    void SetParameters(const UIRadarParameters* parameters) { m_parameters = parameters; }
    const Vector& GetLocation() const { return m_location; }
    bool IsInUse() const { return m_id != -1; }

    // The screen point (top-left of the 4 x 4 rectangle) of a world location; false while the
    // radar has no view or one of its layout sizes is 0 (nothing would be placed).
    static bool Place(const UIRadarParameters& parameters, const Vector& location, int32_t& x, int32_t& y);

protected:
    const UIRadarParameters* m_parameters = nullptr;
    Vector m_location = Vector::ZeroVector;
};

// A blip at a location a script chooses.
class UIVectorRadarComponent : public UIRadarComponent {
public:
    virtual void TrackLocation(const Vector& location) { m_location = location; }
    void TrackLocation(float x, float y, float z) { TrackLocation(Vector(x, y, z, 1.0f)); }
};

// A blip that follows an entity and is coloured by its kind.
class UIEntityRadarComponent : public UIVectorRadarComponent {
public:
    void Clear() override;
    void Update(float dt) override;
    void Draw() override;

    // Binds the blip to the entity's handle with the kind (0 draws nothing).
    void SetEntity(EntityHandle* handle, int32_t kind);
    // The handle while it still exists, else null.
    EntityHandle* GetEntityHandle() const;
    int32_t GetBlipKind() const { return m_kind; }
    void SetBlipKind(int32_t kind) { m_kind = kind; }

    // The colour of a kind (alpha 255); lockTarget: the entity is the local player's lock target.
    static ColorRGBA KindColor(int32_t kind, bool lockTarget);

protected:
    // The handle's token: it resolves to null once the handle is gone.
    uint32_t m_entity = 0;
    int32_t m_kind = 0;
};

// The radar's background: drawn by the radar before its blips, not by the frame tree.
class UIRadarBackground : public UISprite {
public:
    void Draw() override { }
    void DrawBackground() { UISprite::Draw(); }
};

// The north component: an entity blip with a direction value; the radar does not draw it.
class UIDirectionRadarComponent : public UIEntityRadarComponent {
public:
    void Clear() override;
    void Update(float dt) override;
    void SetDirection(float direction) { m_direction = direction; }
    float GetDirection() const { return m_direction; }

private:
    float m_direction = 0.0f;
};

// The HUD's direction radar: where entities and locations lie relative to the main camera's
// view, drawn over a background sprite.
class UIRadar : public UIComponent {
public:
    static constexpr int32_t EntityBlipCount = 48;
    static constexpr int32_t VectorBlipCount = 2;

    UIRadar();
    void Clear() override;
    void Shutdown() override;
    void Update(float dt) override;
    void Draw() override;

    // The background at (x, y, z) with the texture of that name, the tint and the size, and
    // the layout: inner and view rectangles (numbers a caller leaves out are 0).
    void SetupBGSprite(float x, float y, float z, const char* texture, int32_t r, int32_t g, int32_t b, int32_t a,
                       float width = 0.0f, float height = 0.0f, float innerWidth = 0.0f, float innerHeight = 0.0f,
                       float viewWidth = 0.0f, float viewHeight = 0.0f);
    void SetOwningEntity(EntityHandle* handle);
    // The first free vector blip with the id, attached under the radar; null when both are used.
    UIVectorRadarComponent* CreateVectorComponent(int32_t id);
    void ReleaseVectorComponent(int32_t id);
    UIDirectionRadarComponent* GetNorthRadarComponent() { return &m_north; }

    // The first free entity blip with the id, attached under the radar; null when all 48 are
    // used. The caller binds it with SetEntity.
    UIEntityRadarComponent* TrackEntity(int32_t id);
    // Frees the first used entity blip bound to the handle.
    void StopTrackingEntity(EntityHandle* handle);
    // Every used entity blip bound to the handle takes the kind.
    void SetEntityKind(EntityHandle* handle, int32_t kind);

    UISprite& GetBackground() { return m_background; }
    const UIRadarParameters& GetParameters() const { return m_parameters; }
    UIEntityRadarComponent& GetEntityBlip(int32_t i) { return m_entityBlips[i]; }
    UIVectorRadarComponent& GetVectorBlip(int32_t i) { return m_vectorBlips[i]; }

private:
    // Cleared, id -1, its frame's owner, inactive; its frame stays where it is.
    static void FreeBlip(UIRadarComponent& blip);
    void TakeBlip(UIRadarComponent& blip, int32_t id);

    UIEntityRadarComponent m_entityBlips[EntityBlipCount];
    UIVectorRadarComponent m_vectorBlips[VectorBlipCount];
    UIDirectionRadarComponent m_north;
    UIRadarBackground m_background;
    uint32_t m_owningEntity = 0;
    UIRadarParameters m_parameters;
};

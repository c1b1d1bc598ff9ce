#pragma once

#include "core/AssetReference.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "render/RenderEffect.h"

#include <cstdint>

class EntityHandle;

// One point of a trail, from the pool all trails share.
struct TrailNode
{
    float x, y, z;
    float age;
    TrailNode* next;
};

// A camera-facing ribbon behind a moving point (an entity, one of its bones, or the
// transform the effect list gives a free trail): a node is dropped each time the head has
// moved a segment length, nodes age and fade, and those too old are cut.
class TrailEffect : public RenderEffect {
public:
    static constexpr int32_t NodeCapacity = 2048;
    static constexpr uint32_t VertexStride = 24;
    static constexpr uint32_t PixelIntensityRegister = 16;

    TrailEffect();
    ~TrailEffect() override = default;

    // Follows the entity's bone of that name (its own world matrix for an empty or unknown
    // name) starting with one node at the head; without an entity the trail is free and
    // starts without nodes. False when the first node cannot be had (the caller deletes the
    // trail).
    bool Attach(const char* boneName, EntityHandle* entity, float halfWidth);
    // Colour and alpha from the packed A8R8G8B8 colour, the intensity for the pixel shader,
    // scroll speed, texture by name ("Texture"; none for a null or empty name), the texture
    // coordinate span over the whole trail.
    void SetEffectParams(const char* textureName, float scrollSpeed, float textureRepeat, int32_t color,
                         float intensity);
    // Each at least 0.01 seconds.
    void SetDuration(float fadeDelay, float fadeTime);
    void SetSegmentLength(float length) { m_segmentLength = length; }

    // Effect.
    // Ages the nodes and cuts the old ones, follows the head and grows while not stopped.
    void Update(float dt) override;
    bool IsFinished() const override { return m_stopped != 0 && m_nodeCount < 2; }
    // Stops growing; finishes once the nodes have aged out.
    void Stop() override { m_stopped = 1; }
    // Places a free trail's head (a trail following an entity ignores it).
    void SetTransform(const Matrix& transform) override;
    void Sweep() override { }
    // Gives the nodes back, then as the base.
    void Release() override;

    // RenderInstance.
    void Submit() override;
    void Draw() override;

    // Locks and writes two vertices per node of the draw count, newest first; the offset,
    // negative when the lock failed.
    int32_t BuildVertices(const Vector& cameraPosition);

    // Nodes still free in the shared pool.
    static int32_t GetFreeNodes();
    // Tests only: the pool back to its state at start.
    static void ResetPoolForTests();

    Vector m_head{0.0f, 0.0f, 0.0f, 1.0f};
    Vector m_color{0.0f, 0.0f, 0.0f, 0.0f};
    Vector m_alphaTerm{0.0f, 0.0f, 0.0f, 1.0f};
    Vector m_intensityTerm{1.0f, 0.0f, 0.0f, 0.0f};
    float m_fadeDelay = 1.0f;
    float m_fadeTime = 1.0f;
    float m_segmentLength = 3.5f;
    // The followed entity's handle token; 0 for a free trail.
    uint32_t m_followedEntity = 0;
    // -1 follows the entity's own world matrix.
    int32_t m_boneIndex = -1;
    float m_halfWidth = 0.0f;
    // When positive, a node's half width is at most this much per unit of its distance from
    // the camera, so that a ribbon passing next to the camera stays a line on the screen.
    float m_widthPerDistance = 0.0f;
    float m_scrollSpeed = 0.0f;
    AssetHandle m_texture = nullptr;
    float m_textureRepeat = 1.0f;
    float m_elapsed = 0.0f;
    uint32_t m_stopped = 0;
    int32_t m_nodeCount = 0;
    int32_t m_drawCount = 0;
    // Newest first.
    TrailNode* m_nodes = nullptr;
    int32_t m_vertexOffset = -1;

private:
    // A node at the head with age 0 in front of the list; false when the pool is empty.
    bool PushNode();
    // The followed point now; false when the entity is gone.
    bool FollowedPoint(Vector& out) const;
    // Gives the node and every one after it back to the pool.
    static void FreeNodes(TrailNode* node);
};

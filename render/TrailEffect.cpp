/*
 * Keeps a trail as a linked list of ageing points, newest first, and draws it as a triangle strip
 * turned towards the camera. Attach resets the trail and enters it in the octree; a trail with a
 * live entity gets its first node there, a free one from SetTransform. Update ages the list, cuts
 * its tail and moves the front node with the head. Submit fixes the draw count and writes the
 * vertices, and Draw relies on that count and offset, so it must follow a Submit that succeeded.
 * Nodes come from one fixed pool shared by all trails, so a push can fail because of other trails.
 */
#include "render/TrailEffect.h"

#include "core/PackColor.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "platform/gpu/Types.h"
#include "render/EffectList.h"
#include "render/EffectVertices.h"
#include "render/GraphicsDevice.h"
#include "render/Renderer.h"

#include <algorithm>
#include <new>

namespace {

FixedPool<TrailNode, TrailEffect::NodeCapacity>& TrailNodes()
{
    static FixedPool<TrailNode, TrailEffect::NodeCapacity> pool;
    return pool;
}

Vector PositionOf(const TrailNode& node)
{
    return {node.x, node.y, node.z, 1.0f};
}

// Widens the box by the point plus and minus the half width on each axis.
void Widen(Vector& minimum, Vector& maximum, const Vector& point, float halfWidth)
{
    const Vector reach(halfWidth, halfWidth, halfWidth, 0.0f);
    minimum = Vector::Min(minimum, Vector::Subtract(point, reach));
    maximum = Vector::Max(maximum, Vector::Sum(point, reach));
}

} // namespace

TrailEffect::TrailEffect() : RenderEffect(RenderTypeDynamic)
{ }

int32_t TrailEffect::GetFreeNodes()
{
    return TrailNodes().GetFreeCount();
}

void TrailEffect::ResetPoolForTests()
{
    TrailNodes().ResetForTests();
}

bool TrailEffect::Attach(const char* boneName, EntityHandle* entity, float halfWidth)
{
    // A token is kept instead of the entity pointer, so FollowedPoint looks the entity up afresh
    // on each call and can notice that it is gone.
    m_followedEntity = entity != nullptr ? entity->GetToken() : 0;
    m_boneIndex = -1;
    m_nodes = nullptr;
    m_nodeCount = 0;
    if (Entity* followed = entity != nullptr ? entity->GetEntity() : nullptr) {
        EffectBoneSource* bones = EffectList::Instance().GetBoneSource();
        if (bones != nullptr && boneName != nullptr && boneName[0] != '\0')
            m_boneIndex = bones->FindBoneIndex(*followed, boneName);
        // Needs the token and bone index set above. The node pushed next copies m_head, so the
        // head has to be found first.
        FollowedPoint(m_head);
        SetBounds(m_head, m_head);
        // Leaves before AddRenderable, so the octree does not get a trail that the caller is about
        // to delete.
        if (!PushNode())
            return false;
    }
    m_segmentLength = 3.5f;
    m_halfWidth = halfWidth;
    m_elapsed = 0.0f;
    m_textureRepeat = 1.0f;
    m_color = Vector::ZeroVector;
    m_alphaTerm = Vector(0.0f, 0.0f, 0.0f, 1.0f);
    m_intensityTerm = Vector(1.0f, 0.0f, 0.0f, 0.0f);
    m_scrollSpeed = 0.0f;
    m_texture = nullptr;
    m_stopped = 0;
    m_fadeDelay = 1.0f;
    m_fadeTime = 1.0f;
    m_vertexOffset = -1;
    m_renderType = RenderTypeDynamic;
    m_castShadow = 0;
    SceneManager::Instance().GetOctree().AddRenderable(this);
    return true;
}

void TrailEffect::SetEffectParams(const char* textureName, float scrollSpeed, float textureRepeat, int32_t color,
                                  float intensity)
{
    // Colour and alpha are kept in separate vectors so that BuildVertices can scale the alpha by a
    // node's fade and leave the colour as it is.
    const Vector unit = Vector::FromColor(static_cast<uint32_t>(color), 1.0f);
    m_color = Vector(unit.x, unit.y, unit.z, 0.0f);
    m_alphaTerm = Vector(0.0f, 0.0f, 0.0f, unit.w);
    m_intensityTerm = Vector(intensity, 0.0f, 0.0f, 0.0f);
    m_scrollSpeed = scrollSpeed;
    m_texture = textureName != nullptr && textureName[0] != '\0'
        ? AssetDatabase::Instance().FindAsset(textureName, AssetTypeTable::TypeTexture)
        : nullptr;
    m_textureRepeat = textureRepeat;
}

void TrailEffect::SetDuration(float fadeDelay, float fadeTime)
{
    // The lower limit also keeps the fade time from being zero where BuildVertices divides by it.
    m_fadeDelay = std::max(fadeDelay, 0.01f);
    m_fadeTime = std::max(fadeTime, 0.01f);
}

void TrailEffect::Update(float dt)
{
    // A free trail has no nodes until SetTransform places it; the code below reads the front node
    // without a check.
    if (m_nodes == nullptr)
        return;
    m_elapsed += dt;

    Vector minimum = PositionOf(*m_nodes);
    Vector maximum = minimum;
    for (TrailNode* node = m_nodes; node != nullptr; node = node->next) {
        Widen(minimum, maximum, PositionOf(*node), m_halfWidth);
        node->age += dt;
        // Nodes are pushed at the front with age 0 and age together, so every node behind this one
        // is at least as old. This one stays as the end of the ribbon and those behind it are
        // freed: with a delay and fade of 1 each and ages 0.5, 1.4, 2.1 and 2.8, only the last
        // goes. The list therefore never empties here, and a stopped trail counts as finished at
        // one node.
        if (node->age > m_fadeDelay + m_fadeTime) {
            TrailNode* older = node->next;
            node->next = nullptr;
            for (TrailNode* n = older; n != nullptr; n = n->next)
                --m_nodeCount;
            FreeNodes(older);
            break;
        }
    }

    // When the entity is gone m_head is left untouched, so the trail stays at the last known
    // point.
    if (m_followedEntity != 0)
        FollowedPoint(m_head);
    if (m_stopped == 0) {
        const float moved = Vector::Subtract(m_head, PositionOf(*m_nodes)).Length();
        if (m_nodeCount < 2 || moved >= m_segmentLength)
            PushNode();
    }
    // The front node is placed on the head whether or not a node was pushed, which keeps the
    // ribbon joined to the moving point even when the pool is empty. The box is widened again
    // because the loop above saw the node's old place.
    m_nodes->x = m_head.x;
    m_nodes->y = m_head.y;
    m_nodes->z = m_head.z;
    Widen(minimum, maximum, m_head, m_halfWidth);
    SetBounds(minimum, maximum);
}

void TrailEffect::SetTransform(const Matrix& transform)
{
    if (m_followedEntity != 0)
        return;
    m_head = transform.GetTranslation();
    // Only the first transform of a free trail starts the list; later ones just move the head, and
    // the next Update carries the front node there.
    if (m_stopped != 0 || m_nodes != nullptr)
        return;
    SetBounds(m_head, m_head);
    // With no node to start from, stopping the trail makes IsFinished true at once, as the count
    // is 0.
    if (!PushNode())
        m_stopped = 1;
}

void TrailEffect::Release()
{
    // Clearing the pointer and count after the nodes go back keeps a later call from freeing them
    // twice.
    FreeNodes(m_nodes);
    m_nodes = nullptr;
    m_nodeCount = 0;
    RenderEffect::Release();
}

void TrailEffect::Submit()
{
    if (m_nodeCount < 2)
        return;
    // Draw works from this copy, so its triangle count matches the vertices written here even if
    // the node count changes in between.
    m_drawCount = m_nodeCount;
    const Matrix& camera = effect_drawing::CameraMatrix();
    if (BuildVertices(camera.GetTranslation()) < 0)
        return;
    Renderer::Instance()
        .GetList(Renderer::ListBlended)
        .AddByDistance(this, effect_drawing::LookDistanceSquared(m_bounds.m_centre, camera));
}

int32_t TrailEffect::BuildVertices(const Vector& cameraPosition)
{
    m_vertexOffset = -1;
    const int32_t n = m_drawCount;
    if (n < 2)
        return m_vertexOffset;
    void* memory = nullptr;
    m_vertexOffset = effect_drawing::LockVertices(static_cast<uint32_t>(n) * 2 * VertexStride, &memory);
    if (m_vertexOffset < 0)
        return m_vertexOffset;

    VertexOut out{static_cast<unsigned char*>(memory)};
    // The texture coordinate falls from the newest node to the oldest. With 5 nodes, a repeat of 2
    // and no scroll it runs 2, 1.5, 1, 0.5, 0; scrolling shifts all of them by the same amount.
    // The divisor is at least 1 because n is at least 2.
    float u = m_textureRepeat - m_elapsed * m_scrollSpeed;
    const float du = m_textureRepeat / static_cast<float>(n - 1);
    const TrailNode* previous = nullptr;
    const TrailNode* node = m_nodes;
    for (int32_t i = 0; i < n && node != nullptr; ++i, previous = node, node = node->next) {
        const Vector p = PositionOf(*node);
        // Full until the delay has passed, then linear: with a delay of 1 and a fade time of 2,
        // age 2 gives 0.5 and age 3 or more gives 0.
        const float fade = 1.0f - std::clamp((node->age - m_fadeDelay) / m_fadeTime, 0.0f, 1.0f);
        Vector direction;
        Vector toCamera;
        // The first node has no predecessor and looks ahead to the next one. Both branches point
        // from newer to older, so the sides keep their order and the strip does not twist; the
        // first two nodes even share the same direction and camera vector.
        if (previous == nullptr) {
            direction = node->next != nullptr ? Vector::Subtract(PositionOf(*node->next), p) : Vector::ZeroVector;
            toCamera = Vector::Subtract(cameraPosition, p);
        } else {
            direction = Vector::Subtract(p, PositionOf(*previous));
            toCamera = Vector::Subtract(cameraPosition, PositionOf(*previous));
        }
        float halfWidth = m_halfWidth;
        // With 0.01 per unit, a node 20 units away is held to 0.2 even if m_halfWidth is 0.5. The
        // default of 0 turns the limit off.
        if (m_widthPerDistance > 0.0f)
            halfWidth = std::min(halfWidth, m_widthPerDistance * Vector::Subtract(cameraPosition, p).Length());
        // The cross product is perpendicular to both the trail and the line of sight, which turns
        // the ribbon's flat side to the camera.
        const Vector side = Vector::Scale(Vector::Normalize(Vector::Cross(direction, toCamera)), halfWidth);
        const uint32_t color = PackColorARGB(Vector::Sum(m_color, Vector::Scale(m_alphaTerm, fade)));
        out.Position(Vector::Subtract(p, side));
        out.Float(u);
        out.Float(0.0f);
        out.Word(color);
        out.Position(Vector::Sum(p, side));
        out.Float(u);
        out.Float(1.0f);
        out.Word(color);
        u -= du;
    }
    effect_drawing::UnlockVertices();
    return m_vertexOffset;
}

void TrailEffect::Draw()
{
    const bool textured = effect_drawing::BindTexture(m_texture, true);
    EffectList::Instance().BindShaders(EffectList::PositionTexcoordColor, textured);
    GraphicsDevice::SetPixelShaderConstantF(PixelIntensityRegister, &m_intensityTerm.x, 1);
    // A strip of 2n vertices makes 2n - 2 triangles: 5 nodes give 10 vertices and 8 triangles.
    effect_drawing::DrawDynamic(EffectList::PositionTexcoordColor, m_vertexOffset, VertexStride,
                                platform::GPU_PT_TRIANGLESTRIP, static_cast<uint32_t>(2 * m_drawCount - 2));
}

bool TrailEffect::PushNode()
{
    void* storage = TrailNodes().Allocate();
    if (storage == nullptr)
        return false;
    // Built in place in the pool's storage, with the old front as its next. TrailNode has no
    // destructor to run, so FreeNodes can hand the storage straight back.
    auto* node = new (storage) TrailNode{m_head.x, m_head.y, m_head.z, 0.0f, m_nodes};
    m_nodes = node;
    ++m_nodeCount;
    return true;
}

bool TrailEffect::FollowedPoint(Vector& out) const
{
    EntityHandle* handle = EntityHandle::FromToken(m_followedEntity);
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    if (entity == nullptr)
        return false;
    Matrix world;
    EffectBoneSource* bones = EffectList::Instance().GetBoneSource();
    // Falls back to the entity's own matrix when no bone was found, there is no bone source, or
    // the source cannot give the matrix.
    if (m_boneIndex < 0 || bones == nullptr || !bones->GetBoneMatrixByIndex(*entity, m_boneIndex, world))
        entity->GetWorldMatrix(world);
    out = world.GetTranslation();
    return true;
}

void TrailEffect::FreeNodes(TrailNode* node)
{
    while (node != nullptr) {
        // The link is read before Free, since the pool may reuse the node's storage from then on.
        TrailNode* next = node->next;
        TrailNodes().Free(node);
        node = next;
    }
}

/*
 * Keeps the live visual effects in a singly linked list whose nodes come from a fixed pool. A
 * spawn takes a node, makes the effect and links the two at the head under a new handle. Update
 * moves finished effects to a second list, places the tracked ones and updates them; EndFrame then
 * releases that second list and sweeps what is still live. Init makes the vertex declarations and
 * looks up the shader that drawing relies on, so it comes before the first draw.
 */
#include "render/EffectList.h"

#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/services/ServiceTable.h"
#include "platform/gpu/Types.h"
#include "render/BeamEffect.h"
#include "render/FogEffect.h"
#include "render/GraphicsDevice.h"
#include "render/ParticleAssets.h"
#include "render/ParticleEffect.h"
#include "render/Shader.h"
#include "render/TrailEffect.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

using platform::VertexElement;

constexpr uint8_t Float2 = platform::GPU_DECLTYPE_FLOAT2;
constexpr uint8_t Float3 = platform::GPU_DECLTYPE_FLOAT3;
constexpr uint8_t Color = platform::GPU_DECLTYPE_COLOR;
constexpr uint8_t Position = platform::GPU_DECLUSAGE_POSITION;
constexpr uint8_t Normal = platform::GPU_DECLUSAGE_NORMAL;
constexpr uint8_t Texcoord = platform::GPU_DECLUSAGE_TEXCOORD;
constexpr uint8_t ColorUsage = platform::GPU_DECLUSAGE_COLOR;

// Stream 0 and usage index 0 throughout, so a vertex holds at most one element of each usage.
constexpr VertexElement Element(uint16_t offset, uint8_t type, uint8_t usage)
{
    return {0, offset, type, platform::GPU_DECLMETHOD_DEFAULT, usage, 0};
}

constexpr VertexElement PositionColorElements[] = {Element(0, Float3, Position), Element(12, Color, ColorUsage),
                                                   platform::GPU_DECL_END};
constexpr VertexElement PositionTexcoordElements[] = {Element(0, Float3, Position), Element(12, Float2, Texcoord),
                                                      platform::GPU_DECL_END};
// Each offset is the sum of the sizes before it: position 12 bytes, texcoord 8, so the colour sits
// at 20 and the vertex ends at 24.
constexpr VertexElement PositionTexcoordColorElements[] = {Element(0, Float3, Position), Element(12, Float2, Texcoord),
                                                           Element(20, Color, ColorUsage), platform::GPU_DECL_END};
constexpr VertexElement PositionTexcoord3ColorElements[] = {Element(0, Float3, Position), Element(12, Float3, Texcoord),
                                                            Element(24, Color, ColorUsage), platform::GPU_DECL_END};
constexpr VertexElement PositionNormalTexcoordElements[] = {Element(0, Float3, Position), Element(12, Float3, Normal),
                                                            Element(24, Float2, Texcoord), platform::GPU_DECL_END};
constexpr VertexElement PositionNormalTexcoordColorElements[] = {
    Element(0, Float3, Position), Element(12, Float3, Normal), Element(24, Float2, Texcoord),
    Element(32, Color, ColorUsage), platform::GPU_DECL_END};

// Indexed by EffectList::Declaration, so the order here must match that enum; Init copies the
// index straight into m_declarations.
constexpr const VertexElement* DeclarationElements[EffectList::DeclarationCount] = {
    PositionColorElements,          PositionTexcoordElements,       PositionTexcoordColorElements,
    PositionTexcoord3ColorElements, PositionNormalTexcoordElements, PositionNormalTexcoordColorElements,
};

FixedPool<EffectNode, EffectList::NodeCapacity> g_nodes;

EffectList*& Held()
{
    // Kept outside the service table so that ResetForTests can delete the list and the next
    // Instance call can make a new one.
    static EffectList* list = nullptr;
    return list;
}

} // namespace

EffectList& EffectList::Instance()
{
    return ServiceOf(&ServiceTable::m_effects, []() -> EffectList& {
        EffectList*& list = Held();
        if (list == nullptr)
            list = new EffectList();
        return *list;
    });
}

void EffectList::ResetForTests()
{
    EffectList*& list = Held();
    if (list != nullptr) {
        // Dropped from the service table before the delete, so that the table is not left holding
        // a deleted list.
        DropService(&ServiceTable::m_effects, list);
        // Clear has to come before the pool resets below: releasing nodes afterwards would put
        // slots on a free list that already counts them as free.
        list->Clear();
        list->Shutdown();
        delete list;
        list = nullptr;
    }
    g_nodes.ResetForTests();
    ParticleEffect::ResetPoolsForTests();
    TrailEffect::ResetPoolForTests();
}

void EffectList::Init()
{
    Clear();
    // The counter may restart only because Clear has just emptied both lists; otherwise a new
    // handle could equal one still in use.
    m_nextHandle = 1;
    // Releases the declarations of an earlier Init, whose pointers the loop below would overwrite.
    Shutdown();
    for (int32_t i = 0; i < DeclarationCount; ++i)
        GraphicsDevice::CreateVertexDeclaration(DeclarationElements[i], &m_declarations[i]);
    m_shader = AssetDatabase::Instance().FindAsset(ShaderName, AssetTypeTable::TypeShader);
}

void EffectList::Shutdown()
{
    for (platform::GpuVertexDeclaration*& declaration : m_declarations) {
        if (declaration != nullptr)
            GraphicsDevice::ReleaseVertexDeclaration(declaration);
        // Nulled so that a second Shutdown, or the one inside Init, does not release it again.
        declaration = nullptr;
    }
}

int32_t EffectList::Spawn(AssetHandle system, const Matrix& transform)
{
    const ParticleEmitterAsset* asset = ParticleEmitterAsset::Get(system);
    if (asset == nullptr)
        return 0;
    EffectNode* node = AllocateNode();
    if (node == nullptr)
        return 0;
    ParticleEffect* effect = ParticleEffect::Allocate();
    if (effect == nullptr || !effect->CreateEmitters(asset)) {
        FreeNode(node);
        return 0;
    }
    // Placed before it is linked, so the first Update already finds the effect at its transform.
    effect->SetTransform(transform);
    return Link(node, effect);
}

int32_t EffectList::SpawnFog()
{
    return SpawnWith([]() -> Effect* {
        // A failed allocation gives null here instead of throwing; SpawnWith then frees the node
        // and returns 0.
        auto* fog = new (std::nothrow) FogEffect();
        if (fog != nullptr)
            fog->Initialize();
        return fog;
    });
}

int32_t EffectList::SpawnBeam(const Vector& start, const Vector& end, float width)
{
    return SpawnWith([&]() -> Effect* {
        auto* beam = new (std::nothrow) BeamEffect();
        if (beam != nullptr)
            beam->Setup(start, end, width);
        return beam;
    });
}

int32_t EffectList::SpawnTrail(EntityHandle* entity, const char* boneName, float halfWidth)
{
    return SpawnWith([&]() -> Effect* {
        auto* trail = new (std::nothrow) TrailEffect();
        if (trail != nullptr && !trail->Attach(boneName, entity, halfWidth)) {
            // SpawnWith sees only the null result, so the trail that could not attach has to be
            // deleted here.
            delete trail;
            return nullptr;
        }
        return trail;
    });
}

bool EffectList::SetTracking(int32_t handle, EntityHandle* entity, const char* boneName)
{
    for (EffectNode* node = m_live; node != nullptr; node = node->m_next) {
        if (node->m_handle != handle)
            continue;
        // The token is kept rather than the pointer and is resolved again on each Update. A null
        // entity stores 0, which turns tracking off.
        node->m_trackedEntity = entity != nullptr ? entity->GetToken() : 0;
        node->m_trackPosition = 1;
        node->m_trackOrientation = 1;
        // Zeroing all 48 bytes and copying at most 47 keeps the name terminated: a 60-character
        // name is cut to its first 47.
        std::memset(node->m_boneName, 0, EffectNode::BoneNameSize);
        if (boneName != nullptr)
            std::strncpy(node->m_boneName, boneName, EffectNode::BoneNameSize - 1);
        return true;
    }
    return false;
}

Effect* EffectList::Find(int32_t handle) const
{
    for (EffectNode* node = m_live; node != nullptr; node = node->m_next)
        if (node->m_handle == handle)
            return node->m_effect;
    return nullptr;
}

void EffectList::Update(float dt)
{
    // link points at the pointer that leads to the current node, so the head needs no special
    // case. With C, B, A live and B finished, C's m_next is set to A and link stays put, so A is
    // looked at next.
    EffectNode** link = &m_live;
    while (EffectNode* node = *link) {
        if (node->m_effect->IsFinished()) {
            *link = node->m_next;
            // Find no longer sees the effect from here on, but its object lives until EndFrame or
            // Clear.
            node->m_next = m_finished;
            m_finished = node;
            continue;
        }
        if (node->m_trackedEntity != 0)
            ApplyTracking(*node);
        node->m_effect->Update(dt);
        link = &node->m_next;
    }
}

void EffectList::EndFrame()
{
    while (EffectNode* node = m_finished) {
        // The next node is read first, because ReleaseNode hands this slot back to the pool.
        m_finished = node->m_next;
        ReleaseNode(node);
    }
    EffectNode** link = &m_live;
    while (EffectNode* node = *link) {
        node->m_effect->Sweep();
        // An effect whose last parts go in this Sweep is released at once, without passing through
        // the finished list.
        if (node->m_effect->IsFinished()) {
            *link = node->m_next;
            ReleaseNode(node);
            continue;
        }
        link = &node->m_next;
    }
}

void EffectList::Clear()
{
    for (EffectNode** head : {&m_finished, &m_live}) {
        while (EffectNode* node = *head) {
            *head = node->m_next;
            ReleaseNode(node);
        }
    }
}

EffectBoneSource* EffectList::SetBoneSource(EffectBoneSource* source)
{
    EffectBoneSource* previous = m_boneSource;
    // Only the pointer is held and the list does not delete it, so a source must stay alive until
    // it is replaced or set to null.
    m_boneSource = source;
    return previous;
}

void EffectList::BindShaders(Declaration declaration, bool textured) const
{
    const Shader* shader = Shader::Find(m_shader);
    // Cells are laid out technique by technique. With a technique length of 2, declaration 4
    // textured gives 4 x 2 + 1 = 9.
    const uint64_t cell = shader != nullptr
        ? static_cast<uint64_t>(declaration) * shader->GetTechniqueLength() + (textured ? 1u : 0u)
        : 0;
    GraphicsDevice::SetVertexShader(shader != nullptr ? shader->GetVertexPermutation(cell) : nullptr);
    GraphicsDevice::SetPixelShader(shader != nullptr ? shader->GetPixelPermutation(cell) : nullptr);
}

int32_t EffectList::GetNodesInUse() const
{
    // A node moved to the finished list still counts until it is released: 3 live and 1 finished
    // leave 1020 free, giving 4.
    return NodeCapacity - g_nodes.GetFreeCount();
}

EffectNode* EffectList::AllocateNode()
{
    void* storage = g_nodes.Allocate();
    // The braces zero every field, so a reused slot starts with no tracked entity and an empty
    // bone name.
    return storage != nullptr ? new (storage) EffectNode{} : nullptr;
}

void EffectList::FreeNode(EffectNode* node)
{
    // Gives back the storage alone and leaves m_effect untouched, which suits a node that was
    // never linked; ReleaseNode is for linked ones.
    g_nodes.Free(node);
}

int32_t EffectList::Link(EffectNode* node, Effect* effect)
{
    node->m_effect = effect;
    // The counter starts at 1 and wraps to 1, so 0 is left to mean a failed spawn.
    node->m_handle = m_nextHandle;
    // Past the largest handle the counter starts again at 1 rather than overflow.
    m_nextHandle = m_nextHandle == INT32_MAX ? 1 : m_nextHandle + 1;
    // Linking at the head means that an effect spawned from within another's Update is not reached
    // by that pass and gets its first update in the next one.
    node->m_next = m_live;
    m_live = node;
    return node->m_handle;
}

void EffectList::ApplyTracking(EffectNode& node)
{
    EntityHandle* handle = EntityHandle::FromToken(node.m_trackedEntity);
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    // When the entity is gone the effect keeps its last transform and goes on living; tracking
    // does not stop it.
    if (entity == nullptr)
        return;
    Matrix transform;
    // Without a bone name or a bone source the answer counts as NoSkeleton, which leads to the
    // entity's world matrix below.
    const auto result = node.m_boneName[0] != '\0' && m_boneSource != nullptr
        ? m_boneSource->GetBoneMatrix(*entity, node.m_boneName, transform)
        : EffectBoneSource::Result::NoSkeleton;
    if (result == EffectBoneSource::Result::Missing)
        return;
    if (result == EffectBoneSource::Result::NoSkeleton)
        entity->GetWorldMatrix(transform);
    node.m_effect->SetTransform(transform);
}

// The caller must have unlinked the node already, since its slot can be handed out again right
// after this.
void EffectList::ReleaseNode(EffectNode* node)
{
    node->m_effect->Release();
    FreeNode(node);
}

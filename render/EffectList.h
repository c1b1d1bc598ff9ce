#pragma once

#include "core/AssetReference.h"
#include "core/HeapScope.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "render/Effect.h"

#include <cstdint>

class Entity;
class EntityHandle;

namespace platform {
class GpuVertexDeclaration;
}

// Where a tracked entity's bones are found. The layers that own skinned entities register
// one; without it every tracked entity is followed by its world matrix.
class EffectBoneSource {
public:
    enum class Result {
        // The entity has no skeleton: the effect follows its world matrix.
        NoSkeleton,
        // out holds the bone's matrix.
        Found,
        // The entity has a skeleton without that bone: the effect stays where it is.
        Missing,
    };
    virtual ~EffectBoneSource() = default;
    virtual Result GetBoneMatrix(Entity& entity, const char* bone, Matrix& out) = 0;
    // The index of the entity's model bone of that name (case-insensitive); -1 when the
    // entity has no model or no such bone.
    virtual int32_t FindBoneIndex(Entity& entity, const char* bone)
    {
        (void)entity;
        (void)bone;
        return -1;
    }
    // The world matrix of the entity's model bone by index; false (out untouched) when it
    // has none.
    virtual bool GetBoneMatrixByIndex(Entity& entity, int32_t index, Matrix& out)
    {
        (void)entity;
        (void)index;
        (void)out;
        return false;
    }
};

// One entry of the effect list.
struct EffectNode
{
    static constexpr uint32_t BoneNameSize = 48;

    Effect* m_effect;
    int32_t m_handle;
    EffectNode* m_next;
    // The token of the tracked entity's handle; 0 when not tracking.
    uint32_t m_trackedEntity;
    uint8_t m_trackPosition;
    uint8_t m_trackOrientation;
    char m_boneName[BoneNameSize];
};

// The one list of live visual effects: hands out integer handles (never reused while the
// counter runs), updates every effect once per frame, lets an effect follow an entity or one
// of its bones and releases finished effects at the end of the frame. It also owns the six
// vertex declarations and the "CodeEffects" shader the effects draw with. Main thread only.
class EffectList {
public:
    static constexpr int32_t NodeCapacity = 1024;
    static constexpr const char* ShaderName = "CodeEffects";

    enum Declaration : int32_t {
        PositionColor = 0, // 16 bytes
        PositionTexcoord = 1, // 20 bytes
        PositionTexcoordColor = 2, // 24 bytes
        PositionTexcoord3Color = 3, // 28 bytes
        PositionNormalTexcoord = 4, // 32 bytes
        PositionNormalTexcoordColor = 5, // 36 bytes
        DeclarationCount = 6,
    };

    static EffectList& Instance();
    // Tests only: releases every effect and starts afresh (pools, handles, declarations).
    static void ResetForTests();

    // Both lists empty, next handle 1, the declarations made (once a device exists) and the
    // "CodeEffects" shader looked up (null when no loaded database holds it).
    void Init();
    // Releases the declarations.
    void Shutdown();

    // A particle effect of the "PrtEmit" asset at the transform: its handle, or 0 when the
    // asset is null (no node used), no node or pooled effect is free, or its emitters do not
    // fit in their pool.
    int32_t Spawn(AssetHandle system, const Matrix& transform);
    // The spawn every kind of effect shares: takes a node, then calls make (with the heap
    // "Effects" current) for the effect; a null effect gives the node back. The new node
    // heads the live list. The handle, or 0 when no node is free or make failed.
    template <typename Make> int32_t SpawnWith(Make&& make)
    {
        EffectNode* node = AllocateNode();
        if (node == nullptr)
            return 0;
        Effect* effect = nullptr;
        {
            HeapScope scope("Effects");
            effect = make();
        }
        if (effect == nullptr) {
            FreeNode(node);
            return 0;
        }
        return Link(node, effect);
    }
    // The level's fog, with the fog's own defaults (the level info sets the rest).
    int32_t SpawnFog();
    // A beam from start to end, width to each side.
    int32_t SpawnBeam(const Vector& start, const Vector& end, float width);
    // A trail attached to the entity (null for a free trail that the effect's transform
    // places) or its bone; 0 when the trail cannot take its first node.
    int32_t SpawnTrail(EntityHandle* entity, const char* boneName, float halfWidth);
    // The live effect with the handle follows the entity (position and orientation), or its
    // bone when a non-empty name is given (at most 47 characters are kept). False when no
    // live effect has the handle.
    bool SetTracking(int32_t handle, EntityHandle* entity, const char* boneName);
    // The live effect with the handle; null when none (finished or never spawned).
    Effect* Find(int32_t handle) const;

    // Moves finished effects to the finished list and updates the others (newest first),
    // applying tracking first.
    void Update(float dt);
    // Releases the finished list, then sweeps every live effect and releases those that are
    // finished after it.
    void EndFrame();
    // Releases every effect of both lists; the handle counter goes on.
    void Clear();

    // The skeleton lookup of tracked entities; null for none. Returns the one replaced.
    EffectBoneSource* SetBoneSource(EffectBoneSource* source);
    EffectBoneSource* GetBoneSource() const { return m_boneSource; }

    platform::GpuVertexDeclaration* GetDeclaration(Declaration which) const { return m_declarations[which]; }
    // The "CodeEffects" shader asset, or null.
    AssetHandle GetShader() const { return m_shader; }
    // Tests only: the shader asset the effects draw with.
    void SetShaderForTests(AssetHandle shader) { m_shader = shader; }
    // Sets the vertex and pixel shader of "CodeEffects" that draw vertices of the
    // declaration: technique t serves declaration t, its first cell untextured, its second
    // textured (stage 0). Null shaders when the asset or the cell is missing.
    void BindShaders(Declaration declaration, bool textured) const;

    int32_t GetNextHandle() const { return m_nextHandle; }
    // Nodes in use (live and finished).
    int32_t GetNodesInUse() const;
    const EffectNode* GetLiveHead() const { return m_live; }
    const EffectNode* GetFinishedHead() const { return m_finished; }

private:
    EffectNode* AllocateNode();
    void FreeNode(EffectNode* node);
    int32_t Link(EffectNode* node, Effect* effect);
    void ApplyTracking(EffectNode& node);
    // Releases the node's effect and frees the node.
    void ReleaseNode(EffectNode* node);

    EffectNode* m_live = nullptr;
    EffectNode* m_finished = nullptr;
    int32_t m_nextHandle = 1;
    platform::GpuVertexDeclaration* m_declarations[DeclarationCount] = {};
    AssetHandle m_shader = nullptr;
    EffectBoneSource* m_boneSource = nullptr;
};

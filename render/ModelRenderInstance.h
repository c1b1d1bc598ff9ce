#pragma once

#include "core/Aabb.h"
#include "core/Array.h"
#include "core/AssetReference.h"
#include "core/Matrix.h"
#include "core/Timer.h"
#include "core/Vector.h"
#include "engine/scene/RenderInstance.h"
#include "engine/scene/SceneLights.h"
#include "engine/scene/SceneOctree.h"
#include "render/MeshAsset.h"

#include <cstdint>

class EntityHandle;
class ModelAsset;
class ModelRenderInstance;

// Bone matrices of a model, count of them.
struct ModelPalette
{
    Matrix* m_matrices = nullptr;
    uint16_t m_count = 0;
};

// An oriented box of the model: its box, its local matrix and that placed by the instance's
// world matrix. The scene uses them as occluders.
using ModelOrientedBox = OccluderRecord;
// A volume of the model with the world matrix it is placed by. The scene tests the camera
// against them to choose interior lights.
using ModelAttachmentPoint = ModelVolumeRecord;

// What the draws of one model's meshes read, copied into the renderer's frame memory when
// the model is first submitted in a frame, so that the model may move, change colour, swap
// its model or go while the render thread draws.
struct ModelDrawRecord
{
    Matrix m_world;
    Vector m_color0;
    Vector m_color1;
    LightConstants m_lights;
    const ModelAsset* m_model;
    // One per mesh.
    const AssetHandle* m_materials;
    // The render palette; null for a model without bones.
    const Matrix* m_palette;
    int32_t m_meshCount;
    uint16_t m_paletteCount;
};

// One sub-mesh of a model render instance: what the render lists hold and what draws.
class MeshInstance : public RenderInstance {
public:
    MeshInstance() = default;
    MeshInstance(ModelRenderInstance* owner, uint16_t subMeshIndex) : m_owner(owner), m_subMeshIndex(subMeshIndex) { }

    // The owner's world matrix.
    Matrix GetWorldMatrix() const override;
    // The owner's local bounds carried into a world-space box by the owner's world matrix.
    Aabb GetBounds() const override;
    // Bone palette, lights, transforms, the owner's colours, the material, then the sub-mesh,
    // all as the owner was submitted this frame; nothing when it was not.
    void Draw() override;
    // The same without the colours and with no lights.
    void DrawShadow() override;

    ModelRenderInstance* m_owner = nullptr;
    // The owner's record of the frame with the serial, set as the mesh is submitted.
    const ModelDrawRecord* m_record = nullptr;
    uint32_t m_recordSerial = 0;
    uint16_t m_subMeshIndex = 0;

private:
    void DrawSubMesh(bool withColor);
    void DrawSubMesh(const ModelDrawRecord& record, bool withColor);
};

// The render instance of a model: one mesh instance and one material slot per sub-mesh,
// the model's oriented boxes and attachment points, bone palettes, colours, lights and the
// fade that hides it while the camera is inside it.
class ModelRenderInstance : public RenderInstance {
public:
    enum FadeStateValue : int32_t {
        FadeVisible = 0,
        FadeFadedOut = 1,
        FadeFadingIn = 2,
        FadeFadingOut = 3,
    };

    struct FadeState
    {
        int32_t m_state = FadeVisible;
        float m_fadeAlpha = 1.0f;
        // Restarted at every step of the fade.
        Timer m_timer;
    };

    static constexpr int32_t DefaultRenderOrder = 1000;
    // Below this alpha (1/255) nothing is submitted.
    static constexpr float MinimumAlpha = 0.003921569f;
    // Key of the opaque items of an always-visible model: after every other one.
    static constexpr uint32_t AlwaysVisibleKey = 0xFFFFFFFFu;
    static constexpr int32_t MaxBones = 64;
    static constexpr uint32_t BonePaletteRegister = 8;
    static constexpr uint32_t BonePaletteRegistersPerBone = 3;
    static constexpr uint32_t Color0Register = 20;
    static constexpr uint32_t Color1Register = 21;
    static constexpr const char* CameraKey = "Camera";

    ModelRenderInstance() = default;
    // Frees the mesh instances (through the retire queue, as the lists may hold them),
    // materials, boxes, attachment points and both palettes.
    ~ModelRenderInstance() override;
    ModelRenderInstance(const ModelRenderInstance&) = delete;
    ModelRenderInstance& operator=(const ModelRenderInstance&) = delete;

    LightingBlock* GetLightingBlock() override { return &m_lightingBlock; }
    Matrix GetWorldMatrix() const override { return m_worldMatrix; }
    // The local bounds.
    Aabb GetBounds() const override { return m_localBounds; }
    // Enters every mesh instance into the main view's lists (by alpha, material and render
    // type), fading the model out while the camera is inside it when it does not collide
    // with the camera; nothing once its alpha is below 1/255.
    void Submit() override;
    // Enters the shadow-casting mesh instances into cascade k's shadow list; nothing for an
    // interface model, one that casts no shadow or one with a fade value below 1.
    void SubmitShadow(int32_t cascade) override;
    // Builds the mesh instances, materials, oriented boxes, attachment points and (for a
    // model with bones) the two palettes of identity matrices from the model; a model that
    // is not loaded leaves none. The old mesh instances go through the retire queue.
    virtual void SetModel(AssetHandle model);
    // The instances drawn with this one: none.
    virtual void AddDependents(PointerArray& list) { (void)list; }
    virtual Matrix* GetWorldMatrixPointer() { return &m_worldMatrix; }

    // What a draw would read of the instance as it is now: its cached world matrix, colours,
    // lights, model, and its own materials and render palette (not copied).
    ModelDrawRecord GetCurrentDrawRecord() const;

    // World matrix = m; each oriented box's world matrix = its local matrix x m; each
    // attachment point's matrix = m.
    void SetWorldMatrix(const Matrix& m);

    Matrix m_worldMatrix = Matrix::Identity;
    Aabb m_localBounds{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    // Pixel-shader registers 20 and 21 while drawing.
    Vector m_color0{1.0f, 1.0f, 1.0f, 1.0f};
    Vector m_color1{1.0f, 1.0f, 1.0f, 1.0f};
    LightingBlock m_lightingBlock;
    // Written by the animated model each update; null for a model without bones.
    ModelPalette* m_posePalette = nullptr;
    // The copy the draws read, refreshed once per frame.
    ModelPalette* m_renderPalette = nullptr;
    MeshInstance* m_meshInstances = nullptr;
    AssetHandle* m_materials = nullptr;
    AssetHandle m_model = nullptr;
    int32_t m_meshCount = 0;
    int32_t m_orientedBoxCount = 0;
    int32_t m_attachmentPointCount = 0;
    // The key in the interface list.
    int32_t m_renderOrder = DefaultRenderOrder;
    EntityHandle* m_ownerHandle = nullptr;
    ModelOrientedBox* m_orientedBoxes = nullptr;
    ModelAttachmentPoint* m_attachmentPoints = nullptr;
    FadeState m_fadeState;
    // The owner entity's fade.
    float m_fadeValue = 1.0f;
    int32_t m_collideWithCamera = 1;

private:
    void Release();
    // Once per renderer frame: the cached world matrix, the render palette and the frame's
    // draw record; the record, or null when the frame memory has no room.
    ModelDrawRecord* Refresh();
    ModelDrawRecord* m_drawRecord = nullptr;
    uint32_t m_drawRecordSerial = 0;
    void StepFade(bool towardsFadedOut);
    // Squared distance from the point to the local bounds placed by the world matrix.
    float DistanceSquaredFrom(const Vector& point) const;
};

/*
 * Turns a model asset into one draw item per mesh, enters those items into the renderer's camera
 * and shadow lists, and issues their draw calls. SetModel builds the boxes, materials, palettes
 * and mesh instances. Submit and SubmitShadow get the frame's draw record from Refresh and give
 * it, with the frame serial, to the meshes they list; Draw and DrawShadow later read that record
 * instead of the owner. Both kinds of submission share one record per frame, so whichever runs
 * first fixes the world matrix, palette and materials that the other uses.
 */
#include "render/ModelRenderInstance.h"

#include "core/Geometry.h"
#include "engine/entity/StaticConfig.h"
#include "engine/scene/RetireQueue.h"
#include "platform/gpu/Types.h"
#include "render/GraphicsDevice.h"
#include "render/MaterialAsset.h"
#include "render/ModelAsset.h"
#include "render/Renderer.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// A handle with no material record counts as opaque, so Submit still lists such a mesh, whereas
// SubmitShadow looks the material up itself and leaves it out.
uint32_t BlendModeOf(AssetHandle material)
{
    const MaterialAsset* record = MaterialAsset::Find(material);
    return record != nullptr ? record->GetBlendMode() : MaterialAsset::BlendOpaque;
}

// The caller owns the result and must give it back through FreePalette, as the struct does not
// free its matrix array itself.
ModelPalette* MakeIdentityPalette(uint16_t count)
{
    auto* palette = new ModelPalette;
    palette->m_matrices = new Matrix[count];
    palette->m_count = count;
    for (uint16_t i = 0; i < count; ++i)
        palette->m_matrices[i] = Matrix::Identity;
    return palette;
}

// The matrix array goes first, while the struct that points to it still exists. The caller's
// pointer is cleared, so a second call does nothing.
void FreePalette(ModelPalette*& palette)
{
    if (palette != nullptr)
        delete[] palette->m_matrices;
    delete palette;
    palette = nullptr;
}

// The axes fill the upper three rows and the translation fills row 3, so points are row vectors
// multiplied from the left. The last column keeps the identity's 0, 0, 0, 1.
Matrix LocalMatrixOf(const ModelBoxRecord& box)
{
    Matrix m = Matrix::Identity;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m.m[row][column] = box.m_axes[row][column];
    for (int column = 0; column < 3; ++column)
        m.m[3][column] = box.m_translation[column];
    return m;
}

} // namespace

// Mesh instances.

Matrix MeshInstance::GetWorldMatrix() const
{
    return m_owner != nullptr ? m_owner->m_worldMatrix : Matrix::Identity;
}

// Works from the owner's live world matrix, not from the frame's record, so it can differ from
// what is being drawn once the owner has moved.
Aabb MeshInstance::GetBounds() const
{
    if (m_owner == nullptr)
        return RenderInstance::GetBounds();
    const Aabb& local = m_owner->m_localBounds;
    return Geometry::OrientedBoxToAabb(local.m_centre, local.m_halfExtents, m_owner->m_worldMatrix);
}

void MeshInstance::Draw()
{
    DrawSubMesh(true);
}

void MeshInstance::DrawShadow()
{
    DrawSubMesh(false);
}

// The serial is compared before the record is touched, because the record lies in the frame memory
// of the frame that filled it. A mesh with a record from an earlier frame falls back to its
// owner's present state.
void MeshInstance::DrawSubMesh(bool withColor)
{
    // Submitted this frame: only the record, as the owner may change or go while the render
    // thread draws. A mesh drawn by hand outside a gathered frame takes its owner as it is.
    if (m_record != nullptr && m_recordSerial == Renderer::Instance().GetFrameSerial()) {
        DrawSubMesh(*m_record, withColor);
    } else if (m_owner != nullptr) {
        const ModelDrawRecord now = m_owner->GetCurrentDrawRecord();
        DrawSubMesh(now, withColor);
    }
}

void MeshInstance::DrawSubMesh(const ModelDrawRecord& record, bool withColor)
{
    const MeshAsset* mesh = record.m_model != nullptr ? record.m_model->GetMesh(m_subMeshIndex) : nullptr;
    // The record's material array has m_meshCount entries, so the index is checked against that
    // count as well as against the model's meshes.
    if (mesh == nullptr || m_subMeshIndex >= record.m_meshCount)
        return;

    // The cap keeps the loop inside the registers array, which holds 64 x 3 x 4 = 768 floats.
    const uint32_t boneCount = mesh->GetBoneCount() < static_cast<uint32_t>(ModelRenderInstance::MaxBones)
        ? mesh->GetBoneCount()
        : static_cast<uint32_t>(ModelRenderInstance::MaxBones);
    if (record.m_palette != nullptr && boneCount > 0) {
        // Three rows of each transposed bone matrix: the matrix's first three columns.
        float registers[ModelRenderInstance::MaxBones * ModelRenderInstance::BonePaletteRegistersPerBone * 4];
        // Maps the mesh's own bone slots to bones of the whole model, so each mesh uploads just
        // the matrices it uses. Slot 2 starts at float 2 x 3 x 4 = 24, which is vertex register 8
        // + 6 = 14.
        const uint8_t* indices = mesh->GetBoneIndices();
        for (uint32_t i = 0; i < boneCount; ++i) {
            const uint8_t bone = indices[i];
            // An index past the palette draws with the identity rather than reading past it.
            const Matrix& m = bone < record.m_paletteCount ? record.m_palette[bone] : Matrix::Identity;
            float* out = registers + i * ModelRenderInstance::BonePaletteRegistersPerBone * 4;
            // Each register takes one column, so the translation from row 3 lands in its fourth
            // component. The matrix's fourth column is not sent.
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 4; ++row)
                    out[column * 4 + row] = m.m[row][column];
        }
        GraphicsDevice::SetVertexShaderConstantF(ModelRenderInstance::BonePaletteRegister, registers,
                                                 boneCount * ModelRenderInstance::BonePaletteRegistersPerBone);
    }

    MeshAsset::SetShaderConstants(withColor ? record.m_lights : LightConstants{});
    MeshAsset::SetWorldViewProjectionConstants(record.m_world);
    if (withColor) {
        GraphicsDevice::SetPixelShaderConstantF(ModelRenderInstance::Color0Register, &record.m_color0.x, 1);
        GraphicsDevice::SetPixelShaderConstantF(ModelRenderInstance::Color1Register, &record.m_color1.x, 1);
    }
    const AssetHandle material = record.m_materials[m_subMeshIndex];
    MaterialAsset::Apply(material);
    mesh->Draw();
    // Alpha testing is turned off again after the draw, so that the state does not carry over to
    // the next mesh.
    if (BlendModeOf(material) == MaterialAsset::BlendAlphaTested)
        GraphicsDevice::SetRenderState(platform::GPU_RS_ALPHATESTENABLE, 0);
}

// Model render instances.

ModelRenderInstance::~ModelRenderInstance()
{
    Release();
}

// Leaves the instance as if no model had been set: pointers null and counts zero, so that the
// loops in SetWorldMatrix and Submit have nothing to visit. It serves both the destructor and
// SetModel.
void ModelRenderInstance::Release()
{
    // The render lists may hold the mesh instances until the frame is waited for; the rest
    // the draws no longer read (they have the frame's record).
    RetireQueue::Instance().DeleteArray(m_meshInstances);
    m_meshInstances = nullptr;
    // The record describes the model being dropped, so it is forgotten here and Refresh cannot
    // hand it out for the next model in the same frame.
    m_drawRecord = nullptr;
    m_drawRecordSerial = 0;
    delete[] m_materials;
    m_materials = nullptr;
    delete[] m_orientedBoxes;
    m_orientedBoxes = nullptr;
    delete[] m_attachmentPoints;
    m_attachmentPoints = nullptr;
    FreePalette(m_posePalette);
    FreePalette(m_renderPalette);
    m_meshCount = 0;
    m_orientedBoxCount = 0;
    m_attachmentPointCount = 0;
}

// The old model's arrays are released before the new asset is looked up, so a failed lookup leaves
// an instance with no meshes that still keeps the handle.
void ModelRenderInstance::SetModel(AssetHandle model)
{
    Release();
    m_model = model;
    const ModelAsset* asset = ModelAsset::Find(model);
    if (asset == nullptr)
        return;

    m_meshCount = static_cast<uint16_t>(asset->GetMeshCount());
    m_orientedBoxCount = static_cast<uint16_t>(asset->GetRecord76Count());
    m_attachmentPointCount = static_cast<uint16_t>(asset->GetVolumeShapes().size());
    const uint16_t boneCount = static_cast<uint16_t>(asset->GetBoneCount());

    m_orientedBoxes = new ModelOrientedBox[m_orientedBoxCount];
    for (int32_t i = 0; i < m_orientedBoxCount; ++i) {
        ModelBoxRecord record;
        // The records lie 76 bytes apart in raw asset bytes, so record 3 starts at byte 228.
        // Copying one out avoids reading floats through a byte pointer of unknown alignment.
        std::memcpy(&record, asset->GetRecords76() + static_cast<size_t>(i) * sizeof(record), sizeof(record));
        ModelOrientedBox& box = m_orientedBoxes[i];
        // The centre is a point and gets w 1; the half extents below are a size and get w 0, so a
        // translation cannot affect them.
        box.m_box.m_centre = Vector(record.m_centre[0], record.m_centre[1], record.m_centre[2], 1.0f);
        box.m_box.m_halfExtents =
            Vector(record.m_halfExtents[0], record.m_halfExtents[1], record.m_halfExtents[2], 0.0f);
        box.m_localMatrix = LocalMatrixOf(record);
        // Placed with the present world matrix, so the boxes are right even when SetWorldMatrix is
        // not called after the model changes.
        Matrix::Multiply(box.m_world, box.m_localMatrix, m_worldMatrix);
    }

    m_attachmentPoints = new ModelAttachmentPoint[m_attachmentPointCount];
    for (int32_t i = 0; i < m_attachmentPointCount; ++i)
        m_attachmentPoints[i] =
            ModelAttachmentPoint{&asset->GetVolumeShapes()[static_cast<size_t>(i)], Matrix::Identity};

    m_meshInstances = new MeshInstance[m_meshCount];
    m_materials = new AssetHandle[m_meshCount];
    for (int32_t i = 0; i < m_meshCount; ++i) {
        // The back pointer ties the mesh instances to this object's address, so the object must
        // not be moved in memory.
        m_meshInstances[i].m_owner = this;
        m_meshInstances[i].m_subMeshIndex = static_cast<uint16_t>(i);
        // The handles are copied into the instance's own array, so a material can be replaced here
        // without changing the asset.
        m_materials[i] = asset->GetMesh(static_cast<uint32_t>(i))->GetMaterial();
    }

    // Identity matrices leave the vertices as the mesh stores them until a pose is written. A
    // model without bones keeps both palettes null, which makes the draw skip the palette upload.
    if (boneCount != 0) {
        m_posePalette = MakeIdentityPalette(boneCount);
        m_renderPalette = MakeIdentityPalette(boneCount);
    }
    m_localBounds = asset->GetBounds();
}

// Changes the live matrix only. Draws use the cached copy, which follows at the next Refresh that
// takes a new snapshot, so a call after this frame's submission shows in a later frame.
void ModelRenderInstance::SetWorldMatrix(const Matrix& m)
{
    m_worldMatrix = m;
    for (int32_t i = 0; i < m_orientedBoxCount; ++i)
        Matrix::Multiply(m_orientedBoxes[i].m_world, m_orientedBoxes[i].m_localMatrix, m);
    for (int32_t i = 0; i < m_attachmentPointCount; ++i)
        m_attachmentPoints[i].m_world = m;
}

float ModelRenderInstance::DistanceSquaredFrom(const Vector& point) const
{
    return Geometry::DistanceSquaredToBox(m_worldMatrix, point, m_localBounds.m_centre, m_localBounds.m_halfExtents);
}

// The first call in a frame takes the snapshot and later calls return the same record, which is
// how the main view and the shadow cascades agree on one pose.
ModelDrawRecord* ModelRenderInstance::Refresh()
{
    Renderer& renderer = Renderer::Instance();
    const uint32_t frame = renderer.GetFrameCounter();
    const uint32_t serial = renderer.GetFrameSerial();
    if (m_lastRefreshFrame == frame && m_drawRecordSerial == serial)
        return m_drawRecord;
    // Both stamps are set before the allocations, so when frame memory runs out the remaining
    // calls of that frame return null at once instead of trying again.
    m_lastRefreshFrame = frame;
    m_drawRecordSerial = serial;
    m_cachedWorldMatrix = m_worldMatrix;
    if (m_posePalette != nullptr && m_renderPalette != nullptr) {
        // The smaller count bounds the copy, so it neither reads past the pose nor writes past the
        // render palette.
        const uint16_t count =
            m_posePalette->m_count < m_renderPalette->m_count ? m_posePalette->m_count : m_renderPalette->m_count;
        std::memcpy(m_renderPalette->m_matrices, m_posePalette->m_matrices, sizeof(Matrix) * count);
    }

    FrameMemory& memory = renderer.GetFrameMemory();
    // Taken only after the cached matrix and render palette are up to date, since it reads both.
    // Its pointers still lead to the instance's own arrays, and those are copied into frame memory
    // below.
    const ModelDrawRecord now = GetCurrentDrawRecord();
    auto* record = memory.AllocateArray<ModelDrawRecord>(1);
    auto* materials = memory.AllocateArray<AssetHandle>(static_cast<size_t>(now.m_meshCount));
    auto* palette = now.m_paletteCount != 0 ? memory.AllocateArray<Matrix>(now.m_paletteCount) : nullptr;
    // A null palette is a failure only when there are bones to copy; for a model without bones it
    // is the expected value.
    if (record == nullptr || materials == nullptr || (now.m_paletteCount != 0 && palette == nullptr)) {
        m_drawRecord = nullptr;
        return nullptr;
    }
    if (now.m_meshCount != 0)
        std::memcpy(materials, now.m_materials, sizeof(AssetHandle) * static_cast<size_t>(now.m_meshCount));
    if (palette != nullptr)
        std::memcpy(palette, now.m_palette, sizeof(Matrix) * now.m_paletteCount);
    m_drawRecord = new (record) ModelDrawRecord(now);
    // The copied record still points at the instance's arrays, which Release deletes, so both
    // pointers are moved to the frame's copies.
    m_drawRecord->m_materials = materials;
    m_drawRecord->m_palette = palette;
    return m_drawRecord;
}

// The result borrows the instance's material and palette arrays, so it must be used before they
// change or are released. A mesh count of 0 stands for missing arrays and makes DrawSubMesh return
// early.
ModelDrawRecord ModelRenderInstance::GetCurrentDrawRecord() const
{
    const bool palette = m_renderPalette != nullptr && m_renderPalette->m_count != 0;
    return ModelDrawRecord{m_cachedWorldMatrix,
                           m_color0,
                           m_color1,
                           LightConstants::Of(&m_lightingBlock),
                           ModelAsset::Find(m_model),
                           m_materials,
                           palette ? m_renderPalette->m_matrices : nullptr,
                           m_meshInstances != nullptr && m_materials != nullptr ? m_meshCount : 0,
                           palette ? m_renderPalette->m_count : static_cast<uint16_t>(0)};
}

// Moves the fade by one call. A change of direction only switches the state and keeps the alpha,
// which starts to move on the next call; a fade reversed at 0.4 therefore goes on from 0.4 without
// a jump.
void ModelRenderInstance::StepFade(bool towardsFadedOut)
{
    FadeState& fade = m_fadeState;
    // The timer is read on each call, even in a settled state, so a fade that starts late does not
    // count the time spent waiting.
    const float elapsed = fade.m_timer.Lap();
    const float time = StaticConfig::CollideFadeTime().GetFloat();
    // A fade time of 0 or less completes the fade at once.
    const float step = time > 0.0f ? elapsed / time : 2.0f;
    if (towardsFadedOut) {
        if (fade.m_state == FadeVisible || fade.m_state == FadeFadingIn) {
            fade.m_state = FadeFadingOut;
        } else if (fade.m_state == FadeFadingOut) {
            fade.m_fadeAlpha -= step;
            if (fade.m_fadeAlpha <= 0.0f) {
                fade.m_fadeAlpha = 0.0f;
                fade.m_state = FadeFadedOut;
            }
        }
    } else {
        if (fade.m_state == FadeFadedOut || fade.m_state == FadeFadingOut) {
            fade.m_state = FadeFadingIn;
        } else if (fade.m_state == FadeFadingIn) {
            fade.m_fadeAlpha += step;
            // An alpha of exactly 1 stays in the fading-in state until a further step takes it
            // over 1.
            if (fade.m_fadeAlpha > 1.0f) {
                fade.m_fadeAlpha = 1.0f;
                fade.m_state = FadeVisible;
            }
        }
    }
}

void ModelRenderInstance::Submit()
{
    Renderer& renderer = Renderer::Instance();
    const float d2 = DistanceSquaredFrom(renderer.GetMainView().GetPosition());
    float alpha = m_fadeValue;
    if (m_collideWithCamera == 0) {
        const float reach = StaticConfig::CollideFadeDistance().GetFloat();
        // Squares are compared because the distance is squared. The step runs before the alpha
        // test below, so a fully hidden model keeps stepping and can fade back in.
        StepFade(reach * reach > d2);
        alpha *= m_fadeState.m_fadeAlpha;
    }
    if (alpha < MinimumAlpha)
        return;
    ModelDrawRecord* record = Refresh();
    if (record == nullptr)
        return;
    // Refresh may have returned a record that SubmitShadow built earlier in the frame, with the
    // previous alpha in its lights. Lights and colours are therefore written again from the
    // present values.
    m_lightingBlock.m_alpha = alpha;
    record->m_lights = LightConstants::Of(&m_lightingBlock);
    record->m_color0 = m_color0;
    record->m_color1 = m_color1;
    const uint32_t serial = renderer.GetFrameSerial();

    for (int32_t i = 0; i < m_meshCount; ++i) {
        int32_t list = Renderer::ListOpaque;
        // Fading takes precedence over the material: at alpha 0.5 even an opaque mesh goes to the
        // fading list. At full alpha, alpha-tested materials stay in the opaque list.
        if (alpha < 1.0f) {
            list = Renderer::ListFading;
        } else {
            const uint32_t blend = BlendModeOf(m_materials[i]);
            if (blend == MaterialAsset::BlendBlended)
                list = Renderer::ListBlended;
            else if (blend == MaterialAsset::BlendDistortion)
                list = Renderer::ListDistortion;
        }
        MeshInstance* mesh = &m_meshInstances[i];
        mesh->m_record = record;
        mesh->m_recordSerial = serial;
        // Interface models ignore the list chosen above and are keyed by their render order.
        // Blended meshes of an always-visible model are still keyed by distance, while its other
        // meshes take the fixed key. All meshes of a model share one distance.
        if (m_renderType == RenderTypeUI)
            renderer.GetList(Renderer::ListInterface).Add(mesh, static_cast<uint32_t>(m_renderOrder));
        else if (m_renderType != RenderTypeAlwaysVisible || list == Renderer::ListBlended)
            renderer.GetList(list).AddByDistance(mesh, d2);
        else
            renderer.GetList(list).Add(mesh, AlwaysVisibleKey);
    }
}

// Only the owner entity's fade is tested here, so a model hidden by the camera fade still casts
// its shadow.
void ModelRenderInstance::SubmitShadow(int32_t cascade)
{
    if (m_renderType == RenderTypeUI || m_castShadow == 0 || m_fadeValue < 1.0f)
        return;
    // The cascade is added to the first shadow list's index below, so a value out of range would
    // select some other list.
    if (cascade < 0 || cascade >= Renderer::CascadeCount)
        return;
    Renderer& renderer = Renderer::Instance();
    const float d2 = DistanceSquaredFrom(renderer.GetCascadeView(cascade).GetPosition());
    const ModelDrawRecord* record = Refresh();
    if (record == nullptr)
        return;
    for (int32_t i = 0; i < m_meshCount; ++i) {
        const MaterialAsset* material = MaterialAsset::Find(m_materials[i]);
        if (material != nullptr && material->GetCastShadow() &&
            material->GetBlendMode() != MaterialAsset::BlendBlended) {
            MeshInstance& mesh = m_meshInstances[i];
            mesh.m_record = record;
            mesh.m_recordSerial = renderer.GetFrameSerial();
            renderer.GetList(Renderer::ListShadow0 + cascade).AddByDistance(&mesh, d2);
        }
    }
}

/*
 * Ties a model in the level to its render instance, its physics component and the entities
 * attached to it. A new transform first goes into m_proposedWorldMatrix, from physics or from a
 * parent's attachment; CommitProposedWorldMatrix then copies it to the render instance and moves
 * the attached children, and a child that is a model commits in turn. Initialize must run before
 * PostInitialize, which links the render instance to its entity, creates the physics and
 * subscribes to the tick. Projectile hits leave as packed records on the entity's channel.
 */
#include "anim/ModelEntity.h"

#include "anim/ModelEntityData.h"
#include "anim/ProxyModelTable.h"
#include "anim/SkeletonPose.h"
#include "core/HeapScope.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/RetireQueue.h"
#include "engine/scene/SceneManager.h"
#include "physics/ContactListener.h"
#include "physics/PhysicsAsset.h"
#include "physics/PhysicsSystemObject.h"
#include "physics/PhysicsWorldManager.h"
#include "physics/RagdollPhysicsObject.h"
#include "platform/anim/Pose.h"
#include "platform/physics/Body.h"
#include "platform/physics/Listeners.h"
#include "render/ModelAsset.h"
#include "render/ModelRenderInstance.h"

#include <cmath>

namespace {

void ModelEntitySetUpChannel()
{
    ModelEntityChannel::Instance();
}

bool IsCharacterEntity(const Entity& entity)
{
    EntityTypeFactory* characters = nullptr;
    // IsA is asked only when the type was found, so without a registered character type no entity
    // counts as a character.
    return EntityTypeRegistry::Find(SceneManager::CharacterTypeName, characters) && entity.IsA(characters);
}

Vector ToVector(const platform::kit::Vector4& v)
{
    return Vector(v.x, v.y, v.z, v.w);
}

} // namespace

const ChannelDefinition* ModelEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        // The entity channel's definition is fetched while this one is built, so the base exists
        // first.
        auto* definition = new ChannelDefinition(Name, EntityChannel::Instance());
        if (EventChannel* channel = definition->GetChannel())
            for (const char* name :
                 {CollisionEvent, "OnCharacterCollisionDetected", "OnModelCollisionDetected", ProjectileCollisionEvent,
                  "OnPhantomHierarchyCollisionDetected", "EntityKilled", "ExplosionEffect"})
                channel->AddEvent(name);
        return definition;
    });
}

ModelEntity::ModelEntity() = default;

// Repeats the clean-up of Uninitialize for an entity destroyed without it. After Uninitialize the
// physics pointers are already null, so nothing is released twice.
ModelEntity::~ModelEntity()
{
    m_attachments.Free();
    ReleasePhysicsComponent();
    RetireQueue::Instance().Delete(m_renderInstance);
}

VR_ENTITY_CLASS(ModelEntity, ModelEntityData, ModelEntityData::TypeName, Engine, &ModelEntitySetUpChannel)

const ChannelDefinition* ModelEntity::GetChannelDefinition() const
{
    return ModelEntityChannel::Instance();
}

// Life cycle.

void ModelEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    // The cast gives null for a record of another type. A default record then stands in, so the
    // entity still gets a render instance and defined settings.
    const auto* record = dynamic_cast<const ModelEntityData*>(&data);
    const ModelEntityData defaults;
    const ModelEntityData& model = record != nullptr ? *record : defaults;
    m_physicsComponent = nullptr;
    m_physicsSystem = nullptr;
    m_ragdoll = nullptr;
    m_contactEventsEnabled = 1;

    // An instance left from an earlier Initialize is replaced, not reused.
    RetireQueue::Instance().Delete(m_renderInstance);
    m_renderInstance = new ModelRenderInstance();
    if (model.m_modelAsset != nullptr)
        m_renderInstance->SetModel(model.m_modelAsset);
    m_renderInstance->m_renderType = model.m_renderType;
    m_renderInstance->m_renderOrder = static_cast<int32_t>(model.m_renderOrder);
    m_renderInstance->SetWorldMatrix(data.m_worldMatrix);
    m_renderInstance->m_castShadow = static_cast<int32_t>(model.m_castShadow);
    m_renderInstance->m_color0 = model.m_color0;
    m_renderInstance->m_color1 = model.m_color1;
    m_renderInstance->m_collideWithCamera = static_cast<int32_t>(model.m_collideWithCamera);

    // The proposed and the rendered matrix start out equal, so GetWorldMatrix and
    // GetProposedWorldMatrix agree until something proposes a move.
    m_proposedWorldMatrix = data.m_worldMatrix;
    m_gravity = model.m_gravity;
    m_collisionSurfaceMaterial = model.m_collisionSurfaceMaterial;
    m_collisionDamageModifier = model.m_collisionDamageModifier;
    m_characterDamage = model.m_characterDamage;
    m_preTickPhysicsSubscribed = false;
}

void ModelEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    if (m_renderInstance != nullptr)
        m_renderInstance->m_ownerHandle = SceneManager::Instance().GetEntity(m_id);
    // No defaults stand in here: without a model record the entity gets no physics component and
    // keeps its traversable type.
    if (const auto* record = dynamic_cast<const ModelEntityData*>(data)) {
        CreatePhysicsComponent(*record);
        m_traversableType = record->m_traversableType;
    }
    EnablePreTickPhysics(true);
}

// A ragdoll instance in the asset selects the ragdoll object; any other asset gets a physics
// system. Just one of m_ragdoll and m_physicsSystem is set, and m_physicsComponent points to the
// same object, so code can test the typed pointer to learn which kind it has.
void ModelEntity::CreatePhysicsComponent(const ModelEntityData& data)
{
    if (data.m_physicsAsset == nullptr)
        return;
    if (PhysicsAsset::GetRagdollInstance(data.m_physicsAsset) != nullptr) {
        auto* ragdoll = new RagdollPhysicsObject();
        ragdoll->Init(data.m_physicsAsset, data.m_collisionLayer, this);
        ragdoll->SetFollowing(false);
        m_ragdoll = ragdoll;
        m_physicsComponent = ragdoll;
    } else {
        auto* system = new PhysicsSystemObject();
        system->Init(data.m_physicsAsset, data.m_collisionLayer, this);
        m_physicsSystem = system;
        m_physicsComponent = system;
    }
    m_physicsComponent->AddToWorld();
}

// m_physicsComponent is the owning pointer and the other two are typed views of the same object,
// hence one delete but three pointers to clear. A further call finds null and does nothing.
void ModelEntity::ReleasePhysicsComponent()
{
    if (m_physicsComponent != nullptr) {
        m_physicsComponent->Release();
        delete m_physicsComponent;
    }
    m_physicsComponent = nullptr;
    m_physicsSystem = nullptr;
    m_ragdoll = nullptr;
}

int32_t ModelEntity::Uninitialize()
{
    // Unsubscribing comes first, so that the tick event does not call into an entity whose physics
    // is being torn down.
    EnablePreTickPhysics(false);
    m_attachments.Free();
    ReleasePhysicsComponent();
    // This frame's render lists may hold its meshes until the render thread is waited for.
    RetireQueue::Instance().Delete(m_renderInstance);
    // Cleared so that the destructor does not queue the same instance again, and so that later
    // calls see there is none.
    m_renderInstance = nullptr;
    return Entity::Uninitialize();
}

// Affects this entity alone; EnableHierarchy is the call that also reaches the attached children.
void ModelEntity::Enable(bool on)
{
    EnablePreTickPhysics(on);
    Entity::Enable(on);
}

void ModelEntity::EnableHierarchy(bool on)
{
    // Children are switched before their parent, and each passes the call on to its own. A record
    // whose handle has no entity is skipped. The recursion ends only if the attachments form no
    // cycle.
    for (int32_t i = 0; i < m_attachments.GetSize(); ++i)
        if (Entity* child = m_attachments[i].m_child != nullptr ? m_attachments[i].m_child->GetEntity() : nullptr)
            child->EnableHierarchy(on);
    Enable(on);
}

void ModelEntity::Show(bool on)
{
    // The flag is written only on a real change, while the two calls below run each time.
    if (((m_flags & FlagShown) != 0) != on)
        SetFlag(FlagShown, on);
    // The scene keeps each instance and volume once, so registering again changes nothing.
    UpdateRenderRegistration(on);
    RegisterModelVolumes(on);
}

void ModelEntity::RegisterModelVolumes(bool shown)
{
    if (m_renderInstance == nullptr || m_renderInstance->m_attachmentPointCount <= 0)
        return;
    PointerArray volumes(m_renderInstance->m_attachmentPointCount);
    // The list holds addresses inside the render instance's own array, so showing and hiding name
    // the same volumes as long as that instance stays.
    for (int32_t i = 0; i < m_renderInstance->m_attachmentPointCount; ++i)
        volumes.Add(&m_renderInstance->m_attachmentPoints[i]);
    if (shown)
        SceneManager::Instance().AddModelVolumes(volumes);
    else
        SceneManager::Instance().RemoveModelVolumes(volumes);
}

// m_preTickPhysicsSubscribed mirrors the subscription, so PostInitialize followed by Enable(true)
// subscribes once. When the scene has no channel the flag stays as it was, and a later call tries
// again.
void ModelEntity::EnablePreTickPhysics(bool on)
{
    if (on == m_preTickPhysicsSubscribed)
        return;
    EventChannel* channel = SceneManager::Instance().GetChannel();
    if (channel == nullptr)
        return;
    if (on)
        channel->Subscribe("PreTickPhysics", this, &ModelEntity::PreTickPhysics);
    else
        channel->Unsubscribe("PreTickPhysics", this, &ModelEntity::PreTickPhysics);
    m_preTickPhysicsSubscribed = on;
}

// Transforms.

Matrix& ModelEntity::GetProposedWorldMatrix(Matrix& out) const
{
    out = m_proposedWorldMatrix;
    return out;
}

Matrix& ModelEntity::GetWorldMatrix(Matrix& out) const
{
    // The render instance holds the last committed matrix, so a move that is proposed but not yet
    // committed does not show here. Without an instance the proposed matrix is the only one there
    // is.
    out = m_renderInstance != nullptr ? m_renderInstance->m_worldMatrix : m_proposedWorldMatrix;
    return out;
}

void ModelEntity::GetRenderInstances(PointerArray& list)
{
    if (m_renderInstance == nullptr)
        return;
    // An instance without meshes is left out, but its dependents are still listed.
    if (m_renderInstance->m_meshCount > 0)
        list.Add(m_renderInstance);
    m_renderInstance->AddDependents(list);
}

PhysicsComponent* ModelEntity::GetPhysicsComponent()
{
    return m_physicsComponent;
}

// The render instance must be updated before the children: they are placed from GetWorldMatrix,
// which reads that instance, and in the other order they would trail one commit behind.
void ModelEntity::CommitProposedWorldMatrix()
{
    if (m_renderInstance != nullptr)
        m_renderInstance->SetWorldMatrix(m_proposedWorldMatrix);
    UpdateAttachedObjects();
}

void ModelEntity::ComputeSkinMatrices(SkeletonPose* pose)
{
    if (pose == nullptr || pose->m_proposedPose == nullptr || m_renderInstance == nullptr)
        return;
    ModelPalette* palette = m_renderInstance->m_posePalette;
    // The palette must have room for every bone of the pose. A palette of 40 matrices refuses a
    // pose of 41 bones outright and keeps its old contents, since a partial write would mix two
    // poses.
    if (palette == nullptr || palette->m_matrices == nullptr ||
        static_cast<int32_t>(palette->m_count) < pose->m_proposedPose->GetBoneCount())
        return;
    SkeletonPose::ComputeBoneMatrices(*pose, palette->m_matrices);
}

// Without a physics component the proposed matrix is committed as it stands, so attached children
// are still brought up to date.
void ModelEntity::SyncFromPhysics()
{
    if (m_physicsComponent != nullptr)
        m_physicsComponent->GetWorldMatrix(m_proposedWorldMatrix);
    CommitProposedWorldMatrix();
}

void ModelEntity::UpdateFromAttachPoint(const BoneAttachment* attachment)
{
    if (attachment != nullptr)
        SetAttachedTransform(*attachment);
}

void ModelEntity::SetAttachedTransform(const BoneAttachment& attachment)
{
    m_proposedWorldMatrix = ComputeAttachmentMatrix(attachment);
    CommitProposedWorldMatrix();
}

// Attachments.

int32_t ModelEntity::FindBoneIndex(const char* name) const
{
    // ComputeAttachmentMatrix takes a negative index to mean the entity itself instead of one of
    // its bones.
    if (m_renderInstance == nullptr || name == nullptr)
        return -1;
    return ModelAsset::FindBoneIndex(m_renderInstance->m_model, name);
}

// The result points into the array, so it is good only until an attachment is next added or
// removed.
BoneAttachment* ModelEntity::FindAttachment(EntityHandle* child)
{
    for (int32_t i = 0; i < m_attachments.GetSize(); ++i)
        if (m_attachments[i].m_child == child)
            return m_attachments.GetAddress(i);
    return nullptr;
}

// A parent holds each child at most once, so a second attach of the same child returns false and
// leaves the first record alone; ChangeAttachPoint is the way to move it to other bones.
bool ModelEntity::AttachObject(EntityHandle* child, const char* parentBone, const char* childBone)
{
    EntityHandle* own = SceneManager::Instance().GetEntity(m_id);
    if (child == nullptr || FindAttachment(child) != nullptr)
        return false;
    // Storage is set up at the first attach, so a model that carries nothing needs none.
    if (m_attachments.GetCapacity() == 0)
        m_attachments.Init(AttachmentCapacity, AttachmentGrowBy);
    auto* childModel = dynamic_cast<ModelEntity*>(child->GetEntity());
    // The bone names are resolved to indices once, here, so later updates need no string search. A
    // child that is not a model has no bones to name and gets -1.
    const BoneAttachment record{this, child, FindBoneIndex(parentBone),
                                childModel != nullptr ? childModel->FindBoneIndex(childBone) : -1};
    if (!m_attachments.Add(record))
        return false;
    if (Entity* entity = child->GetEntity()) {
        entity->SetParentHandle(own);
        // The child is placed at once instead of waiting for the parent's next commit. It is given
        // the stored record, not the local one, which ends with this call.
        entity->UpdateFromAttachPoint(&m_attachments[m_attachments.GetSize() - 1]);
    }
    return true;
}

// A null name keeps the bone already chosen on that side. The child does not move here: the new
// bones take effect when the attached objects are next updated.
bool ModelEntity::ChangeAttachPoint(EntityHandle* child, const char* parentBone, const char* childBone)
{
    BoneAttachment* attachment = child != nullptr ? FindAttachment(child) : nullptr;
    if (attachment == nullptr)
        return false;
    if (parentBone != nullptr)
        attachment->m_parentBone = FindBoneIndex(parentBone);
    if (childBone != nullptr) {
        auto* childModel = dynamic_cast<ModelEntity*>(child->GetEntity());
        attachment->m_childBone = childModel != nullptr ? childModel->FindBoneIndex(childBone) : -1;
    }
    return true;
}

bool ModelEntity::DetachObject(EntityHandle* child)
{
    for (int32_t i = 0; i < m_attachments.GetSize(); ++i) {
        if (m_attachments[i].m_child != child)
            continue;
        const int32_t last = m_attachments.GetSize() - 1;
        // The last record fills the gap, so nothing is shifted but the order changes: removing B
        // from A, B, C, D leaves A, D, C. Removing the last record copies it onto itself first,
        // which does no harm.
        m_attachments[i] = m_attachments[last];
        m_attachments.RemoveAt(last);
        return true;
    }
    return false;
}

void ModelEntity::GetAttachmentMatrix(EntityHandle* child, Matrix& out)
{
    // For a child that is not attached, out keeps the caller's value.
    if (const BoneAttachment* attachment = FindAttachment(child))
        out = ComputeAttachmentMatrix(*attachment);
}

void ModelEntity::UpdateAttachedObjects()
{
    for (int32_t i = 0; i < m_attachments.GetSize(); ++i) {
        EntityHandle* child = m_attachments[i].m_child;
        // The entity is looked up through its handle on each pass; when there is none, the child
        // is passed over and its record stays.
        if (Entity* entity = child != nullptr ? child->GetEntity() : nullptr)
            entity->UpdateFromAttachPoint(&m_attachments[i]);
    }
}

// Returns the world matrix the child must take so that its chosen bone coincides with the parent's
// chosen point. Without rotation or scale, a child bone 2 units above the child's origin and a
// parent point at height 5 put the child's origin at height 3.
Matrix ModelEntity::ComputeAttachmentMatrix(const BoneAttachment& attachment)
{
    Matrix parent = Matrix::Identity;
    if (attachment.m_parent != nullptr) {
        // A negative index means the parent's own world matrix; otherwise the bone is asked for in
        // world space.
        if (attachment.m_parentBone < 0)
            attachment.m_parent->GetWorldMatrix(parent);
        else
            parent = attachment.m_parent->GetBoneMatrixByIndex(attachment.m_parentBone, true);
    }
    Entity* entity = attachment.m_child != nullptr ? attachment.m_child->GetEntity() : nullptr;
    auto* child = dynamic_cast<ModelEntity*>(entity);
    // With no child bone to line up, the child's origin goes straight onto the parent's point.
    if (child == nullptr || attachment.m_childBone < 0)
        return parent;
    // The child's bone lands on the parent's point.
    const Matrix bone = child->GetBoneMatrixByIndex(attachment.m_childBone, false);
    // The child's bone was taken relative to its model. In world space it would include the
    // child's present placement, and the result would depend on where the child stood before.
    Matrix result;
    Matrix::Multiply(result, Matrix::InvertAffine(bone), parent);
    return result;
}

// Contacts and hits.

void ModelEntity::OnContactPoint(EntityHandle* other, const platform::kit::ContactPointConfirmedEvent& event)
{
    if (m_contactEventsEnabled == 0 || event.m_type != platform::kit::ContactTypeManifold)
        return;
    // The same event reaches both entities: each looks up the body that is its own.
    const bool ownIsFirst = GetCollidableOwnerHandle(event.m_collidableB) == other;
    // When the other entity owns B, A is this entity's body, and otherwise the two change places.
    // Each entity thus queues the event with its own body first.
    QueueCollisionEvent(*this, other, ownIsFirst ? event.m_collidableA : event.m_collidableB,
                        ownIsFirst ? event.m_collidableB : event.m_collidableA, event);
}

// Packs the hit into a fixed-size record. Handlers must read the values in the order they are
// written here, and changing that order or a type changes what each handler sees.
void ModelEntity::OnProjectileHit(EntityHandle* manager, uint32_t projectile, const ProjectileContact& hit,
                                  uint32_t unused)
{
    (void)manager;
    (void)unused;
    EntityHandle* own = GetOwnHandle();
    EventChannel* channel = GetChannel();
    if (channel == nullptr)
        return;
    // Zeroed because the whole block is sent, including any bytes the values below do not fill.
    alignas(16) uint8_t block[ModelEntityChannel::EventRecordSize] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackPointer(writer, own);
    EventArgs::PackUnsignedInt(writer, projectile);
    EventArgs::PackVector(writer, hit.m_point);
    EventArgs::PackVector(writer, hit.m_normal);
    // The w of the normal is also sent as a float of its own, after the two vectors.
    EventArgs::PackFloat(writer, hit.m_normal.w);
    EventArgs::PackFloat(writer, hit.m_speed);
    channel->SendEvent(ModelEntityChannel::ProjectileCollisionEvent, block, sizeof(block));
}

void ModelEntity::ApplyExplosion(EntityHandle* source, const ExplosionRecord& explosion)
{
    (void)source;
    if (m_physicsSystem == nullptr)
        return;
    Matrix world;
    GetWorldMatrix(world);
    // Normalizing drops the distance, so only the direction from the explosion counts. A model at
    // (3, 4, 0) and an explosion at the origin give (0.6, 0.8, 0), and a magnitude of 100 then
    // makes the force (60, 80, 0).
    const Vector away = Vector::Normalize(Vector::Subtract(world.GetTranslation(), explosion.m_point));
    m_physicsSystem->ApplyForce(Vector::Scale(away, explosion.m_magnitude), ExplosionForceTime);
}

// Physics queries.

Vector ModelEntity::GetLinearVelocity() const
{
    // This and the other velocity and mass calls ask only the physics system, so a ragdoll reads
    // as zero here, just like a model without physics.
    Vector velocity(0.0f, 0.0f, 0.0f, 0.0f);
    if (m_physicsSystem != nullptr)
        m_physicsSystem->GetLinearVelocity(velocity);
    return velocity;
}

float ModelEntity::GetMass()
{
    return m_physicsSystem != nullptr ? m_physicsSystem->GetMass() : 0.0f;
}

void ModelEntity::SetLinearVelocity(float x, float y, float z)
{
    if (m_physicsSystem != nullptr)
        m_physicsSystem->SetLinearVelocity(Vector(x, y, z, 0.0f));
}

void ModelEntity::SetAngularVelocity(float x, float y, float z)
{
    if (m_physicsSystem != nullptr)
        m_physicsSystem->SetAngularVelocity(Vector(x, y, z, 0.0f));
}

Vector ModelEntity::GetAngularVelocity()
{
    // Two things can be missing, the system and its primary body; both give a zero velocity.
    const platform::kit::RigidBody* body =
        m_physicsSystem != nullptr ? m_physicsSystem->GetPrimaryRigidBody() : nullptr;
    return body != nullptr ? ToVector(body->GetAngularVelocity()) : Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

void ModelEntity::SetGravity(const Vector& gravity)
{
    // The value is stored in every case, but a character or a model without a physics system gets
    // no force from it.
    m_gravity = gravity;
    if (m_physicsSystem == nullptr || IsCharacterEntity(*this))
        return;
    // Held until the function returns, so it covers the ApplyForce call.
    ScopedPhysicsLock lock;
    m_physicsSystem->ApplyForce(gravity, 1.0f);
}

// Bones of a model without a skeleton: every bone sits at the model's origin.

Matrix ModelEntity::MissingBoneMatrix(bool world) const
{
    // The identity has no effect when ComputeAttachmentMatrix inverts it, and the world form
    // equals the model's matrix. Attaching by a bone index therefore gives the same placement as
    // attaching to the model itself.
    Matrix bone = Matrix::Identity;
    if (world)
        GetWorldMatrix(bone);
    return bone;
}

Matrix ModelEntity::GetBoneMatrix(const char* name, bool world)
{
    (void)name;
    return MissingBoneMatrix(world);
}

Matrix ModelEntity::GetBoneMatrixByIndex(int32_t index, bool world)
{
    (void)index;
    return MissingBoneMatrix(world);
}

Matrix ModelEntity::GetBoneLocalMatrix(const char* name, bool world)
{
    (void)name;
    (void)world;
    return Matrix::Identity;
}

void ModelEntity::SetBoneLocalMatrix(const char* name, const Matrix& matrix)
{
    (void)name;
    (void)matrix;
}

// Render settings.

void ModelEntity::SetFade(float fade)
{
    // Without a render instance, before Initialize or after Uninitialize, a setting is dropped and
    // not kept for later; the two colour setters do the same.
    if (m_renderInstance != nullptr)
        m_renderInstance->m_fadeValue = fade;
}

void ModelEntity::SetColor0(float r, float g, float b, float a)
{
    if (m_renderInstance != nullptr)
        m_renderInstance->m_color0 = Vector(r, g, b, a);
}

void ModelEntity::SetColor1(float r, float g, float b, float a)
{
    if (m_renderInstance != nullptr)
        m_renderInstance->m_color1 = Vector(r, g, b, a);
}

// The returned length is the radius of a sphere around the local box: half extents of (1, 2, 2)
// give 3. The world matrix plays no part, so its scale is not included. Without a render instance
// the result is 0 and both outputs are left as they were.
float ModelEntity::GetBoundingBox(Vector& centre, Vector& halfExtents) const
{
    if (m_renderInstance == nullptr)
        return 0.0f;
    centre = m_renderInstance->m_localBounds.m_centre;
    halfExtents = m_renderInstance->m_localBounds.m_halfExtents;
    return halfExtents.Length();
}

Vector ModelEntity::GetWorldBoundsCentre() const
{
    // Without an instance the local origin stands in, which makes the result the model's own
    // position.
    const Vector centre =
        m_renderInstance != nullptr ? m_renderInstance->m_localBounds.m_centre : Vector(0.0f, 0.0f, 0.0f, 1.0f);
    Matrix world;
    return Matrix::TransformPoint(GetWorldMatrix(world), centre);
}

bool ModelEntity::IsFacingMe(ModelEntity* other, float maxAngle, float maxDistance) const
{
    if (other == nullptr)
        return false;
    // The vector runs from the other model to this one, so it lines up with the other's look
    // direction when that model faces this one.
    const Vector d = Vector::Subtract(GetWorldBoundsCentre(), other->GetWorldBoundsCentre());
    Matrix otherWorld;
    other->GetWorldMatrix(otherWorld);
    // The look row carries the other model's scale: only its direction counts.
    const float dot = Vector::Dot(Vector::Normalize(d), Vector::Normalize(otherWorld.GetLook()));
    // Rounding can push the dot product just past 1, where acos gives NaN; the comparison below
    // would then be false and the angle test would pass. A dot that is already NaN counts as 0, a
    // quarter turn of about 1.571 radians.
    const float cosine = std::isnan(dot) ? 0.0f : std::fmax(-1.0f, std::fmin(1.0f, dot));
    // maxAngle is in radians and measured to one side of the look direction, so 0.5 accepts a cone
    // 1.0 wide.
    if (std::acos(cosine) > maxAngle)
        return false;
    // A maxDistance of 0 or less means no limit. Squares are compared to avoid a root: a limit of
    // 5 accepts squared distances up to 25.
    if (maxDistance > 0.0f && d.LengthSquared() > maxDistance * maxDistance)
        return false;
    return true;
}

void ModelEntity::SwapMaterial(const char* from, const char* to)
{
    if (m_renderInstance == nullptr)
        return;
    const AssetDatabase& assets = AssetDatabase::Instance();
    const AssetHandle fromAsset = from != nullptr ? assets.FindAsset(from, AssetTypeTable::TypeSParams) : nullptr;
    const AssetHandle toAsset = to != nullptr ? assets.FindAsset(to, AssetTypeTable::TypeSParams) : nullptr;
    // A name that finds no asset would empty the matched slots or fill the empty ones.
    if (fromAsset == nullptr || toAsset == nullptr || m_renderInstance->m_materials == nullptr)
        return;
    // There is one material slot per mesh, and each slot that holds the old asset is changed, so
    // several meshes can switch in one call. Slots are matched by asset handle, not by name.
    for (int32_t i = 0; i < m_renderInstance->m_meshCount; ++i)
        if (m_renderInstance->m_materials[i] == fromAsset)
            m_renderInstance->m_materials[i] = toAsset;
}

// Looks the proxy up by the physics asset, so it must run after the physics component is created;
// before that it records null.
void ModelEntity::FindProxyModel()
{
    m_proxyModel = m_physicsComponent != nullptr
        ? ProxyModelTable::Instance().FindByAsset(m_physicsComponent->GetAsset())
        : nullptr;
    // Set even when nothing was found, so that a null result can be told from a lookup not yet
    // made.
    m_proxyModelLookedUp = true;
}

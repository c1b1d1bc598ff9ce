/*
 * Follows a collision entity from its saved record to its body in the physics world. The first
 * test reads records written on the spot, the second turns volumes into phantoms directly, and the
 * others put whole entities into the scene and look at the component that results: a phantom for a
 * volume, a physics system for an asset, or none. The last test feeds the contact listener by hand
 * and checks the event that comes out once the queue is flushed. The fixture owns the entities and
 * takes them down before the physics world.
 */
#include "PhysicsTestFixture.h"

#include "core/AssetReference.h"
#include "physics/CollisionBodyObject.h"
#include "physics/CollisionEntity.h"
#include "physics/CollisionEntityData.h"
#include "physics/VolumePhantoms.h"
#include "platform/physics/Phantoms.h"
#include "support/EntityRecordWriter.h"

#include <functional>

namespace {

using namespace physicstest;
namespace kit = platform::kit;

// Resolves "Wall.Physics" to one asset.
class OneAsset final : public AssetKeyLookup {
public:
    explicit OneAsset(void* asset) : m_asset(asset) { }
    AssetHandle FindAssetByKey(uint32_t key) override
    {
        // The record's text "Wall.Physics" is looked up as the name "Wall" with the asset type
        // "Physics". Any other key gives null, as for an asset that does not exist.
        return key == MakeAssetKey(AssetTypeFromName("Physics"), "Wall") ? m_asset : nullptr;
    }

private:
    // Borrowed from the test and only handed back, never read through.
    void* m_asset;
};

Volume MakeVolume(int32_t shape, float x, float y, float z)
{
    // The shape code is not checked, so that tests can also pass codes for which no shape exists.
    // What the dimensions mean depends on the shape: a sphere, for instance, uses x alone.
    Volume v;
    v.m_shape = shape;
    v.m_dimensions = Vector(x, y, z, 0.0f);
    return v;
}

class CollisionEntityTest : public PhysicsTest {
protected:
    void TearDown() override
    {
        // An entity without a channel is passed over, since a test may already have uninitialised
        // its entity itself. This has to happen before the base class takes the world down.
        for (auto& entity : m_collisions)
            if (entity->GetChannel() != nullptr)
                entity->Uninitialize();
        m_collisions.clear();
        PhysicsTest::TearDown();
    }

    // A collision entity of the record, in the scene and post-initialised.
    CollisionEntity* AddCollision(CollisionEntityData& data, const char* name = "Collision")
    {
        // Writes a new id and the name into the caller's record, so the record is changed by this
        // call. The id has to be set before Initialize and Register use it.
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name);
        auto entity = std::make_unique<CollisionEntity>();
        entity->Initialize(data);
        EntityHandle::Register(entity.get(), data.m_id);
        SceneManager::Instance().AddEntity(HandleOf(entity.get()));
        // Runs last, when the entity has its handle and is in the scene; the tests look for the
        // physics component only after this.
        entity->PostInitialize(&data);
        m_collisions.push_back(std::move(entity));
        return m_collisions.back().get();
    }

    static kit::ShapePhantom* PhantomOf(CollisionEntity* entity)
    {
        // Null has two meanings here: the component is missing or of another type, such as that of
        // an asset entity, or it is a volume body whose shape could not be made. The cast also
        // accepts a null component.
        auto* body = dynamic_cast<CollisionBodyObject*>(entity->GetPhysicsComponent());
        return body != nullptr ? body->GetPhantom() : nullptr;
    }

    // Reads a record whose collision part gets the fields the test adds.
    static void Read(const std::function<void(DocumentWriter&, DocumentWriter::NodeId)>& fields,
                     CollisionEntityData& data)
    {
        DocumentWriter doc("Scene");
        auto parts = AddEntityRecord(doc, doc.Root(), "Wall", {CollisionEntityData::TypeName}, EntityDataBlock{});
        // The fields must be added before the document is loaded on the next line, as the record
        // is read from the loaded form. Only one part is asked for, so it is parts[0].
        fields(doc, parts[0]);
        LoadedRecord loaded(doc);
        // On failure this leaves Read alone, and the test goes on with the record's default
        // values.
        ASSERT_TRUE(loaded.Select("Wall"));
        data.Read(loaded.doc);
    }

    std::vector<std::unique_ptr<CollisionEntity>> m_collisions;
};

TEST_F(CollisionEntityTest, TheRecordReadsTheAssetOrTheVolumeAndItsSurface)
{
    int asset = 0;
    OneAsset lookup(&asset);
    // The lookup is global and points to a local object, so the previous one is kept and put back
    // at the end of the test.
    AssetKeyLookup* previous = SetAssetKeyLookup(&lookup);

    CollisionEntityData withAsset;
    Read(
        [](DocumentWriter& doc, DocumentWriter::NodeId part) {
            doc.AddAssetReference(part, "PhysicsAsset", "Wall.Physics");
            const auto volume = doc.AddObject(part, "Volume", "JX.Data.Common.Volume");
            doc.AddEnum(volume, "Shape", "Sphere");
            doc.AddEnum(part, "CollisionLayer", "Trigger");
            doc.AddEnum(part, "CollisionSurfaceMaterial", "Metal");
            doc.AddEnum(part, "TraversableType", "Wall");
            doc.AddSingle(part, "CollisionDamageModifier", 0.5f);
            doc.AddSingle(part, "CharacterDamage", 7.0f);
        },
        withAsset);
    // Only the address matters: it shows that the lookup's answer was stored unchanged.
    EXPECT_EQ(withAsset.m_physicsAsset, &asset);
    EXPECT_EQ(withAsset.m_useVolume, 0u);
    EXPECT_EQ(withAsset.m_volume.m_shape, ShapeBox) << "no volume is read without UseVolume";
    EXPECT_EQ(withAsset.m_collisionLayer, CollisionLayers::Trigger);
    EXPECT_EQ(withAsset.m_surfaceMaterial, CollisionLayers::SurfaceMetal);
    EXPECT_EQ(withAsset.m_traversableType, CollisionLayers::TraversableWall);
    EXPECT_EQ(withAsset.m_collisionDamageModifier, 0.5f);
    EXPECT_EQ(withAsset.m_characterDamage, 7.0f);

    // With UseVolume the asset is left alone, and enum texts that name nothing read as defaults.
    CollisionEntityData withVolume;
    Read(
        [](DocumentWriter& doc, DocumentWriter::NodeId part) {
            doc.AddBoolean(part, "UseVolume", true);
            doc.AddAssetReference(part, "PhysicsAsset", "Wall.Physics");
            const auto volume = doc.AddObject(part, "Volume", "JX.Data.Common.Volume");
            doc.AddEnum(volume, "Shape", "Sphere");
            doc.AddVector3(volume, "Dimensions", 4.0f, 0.0f, 0.0f);
            doc.AddEnum(part, "CollisionLayer", "CharacterProxyNetwork");
            doc.AddEnum(part, "CollisionSurfaceMaterial", "metal");
        },
        withVolume);
    // The reference would resolve, since the lookup is still in place, so null shows that it was
    // not taken.
    EXPECT_EQ(withVolume.m_physicsAsset, nullptr);
    EXPECT_EQ(withVolume.m_useVolume, 1u);
    EXPECT_EQ(withVolume.m_volume.m_shape, ShapeSphere);
    EXPECT_EQ(withVolume.m_volume.m_dimensions.x, 4.0f);
    // "CharacterProxyNetwork" names no layer and falls back to EnvironmentFixed. "metal" falls
    // back in the same way, because enum names are matched with their case, unlike the names of
    // keys in input scripts.
    EXPECT_EQ(withVolume.m_collisionLayer, CollisionLayers::EnvironmentFixed);
    EXPECT_EQ(withVolume.m_surfaceMaterial, CollisionLayers::SurfaceDefault);
    EXPECT_EQ(withVolume.m_traversableType, CollisionLayers::TraversableGround);
    EXPECT_EQ(withVolume.m_collisionDamageModifier, 0.0f);
    SetAssetKeyLookup(previous);
}

TEST_F(CollisionEntityTest, VolumesBecomeShapePhantomsOfTheirSize)
{
    // Shape code of the volume, the shape it should become and the kind of phantom that carries
    // it. Several codes share a shape: a cube is built as a box and a pie as a full cylinder.
    struct ShapeCase
    {
        int32_t code;
        kit::ShapeType shape;
        kit::PhantomType phantom;
    };
    const ShapeCase cases[] = {
        {ShapeCube, kit::ShapeType::Box, kit::PhantomType::CachingShape},
        {ShapeBox, kit::ShapeType::Box, kit::PhantomType::CachingShape},
        {ShapeSphere, kit::ShapeType::Sphere, kit::PhantomType::SimpleShape},
        {ShapeCapsule, kit::ShapeType::Capsule, kit::PhantomType::SimpleShape},
        {ShapeCylinder, kit::ShapeType::Cylinder, kit::PhantomType::CachingShape},
        {ShapePie, kit::ShapeType::Cylinder, kit::PhantomType::CachingShape},
    };
    for (const ShapeCase& c : cases) {
        kit::ShapePhantom* phantom = CreateShapePhantom(MakeVolume(c.code, 4.0f, 6.0f, 8.0f), nullptr, nullptr, 5);
        ASSERT_NE(phantom, nullptr) << c.code;
        EXPECT_EQ(phantom->GetPhantomType(), c.phantom) << c.code;
        EXPECT_EQ(phantom->GetCollisionFilterInfo(), 5u);
        // No owner was passed in, so the phantom must not carry the property at all, not even with
        // a null pointer.
        EXPECT_FALSE(phantom->HasProperty(OwnerEntityProperty));
        const kit::Shape* shape = phantom->GetShape();
        ASSERT_EQ(shape->GetType(), c.shape) << c.code;
        // A count of 1 means that the creating function gave up its own reference, so releasing
        // the phantom below frees the shape too.
        EXPECT_EQ(shape->GetReferenceCount(), 1) << "the phantom holds the only reference";
        switch (c.shape) {
        case kit::ShapeType::Box: {
            const auto* box = static_cast<const kit::BoxShape*>(shape);
            // The dimensions 4, 6, 8 are full sizes and are halved to 2, 3, 4. The cube case
            // passes here as well, so all three sides count for it and not just x.
            EXPECT_EQ(box->GetHalfExtents().x, 2.0f);
            EXPECT_EQ(box->GetHalfExtents().y, 3.0f);
            EXPECT_EQ(box->GetHalfExtents().z, 4.0f);
            EXPECT_FLOAT_EQ(box->GetRadius(), kit::DefaultConvexRadius);
            break;
        }
        case kit::ShapeType::Sphere:
            EXPECT_EQ(static_cast<const kit::SphereShape*>(shape)->GetSphereRadius(), 2.0f);
            break;
        case kit::ShapeType::Capsule: {
            const auto* capsule = static_cast<const kit::CapsuleShape*>(shape);
            // The radius is half of x and the vertices lie at plus and minus half of y. The round
            // ends come on top of that: with radius 2 the capsule reaches from -5 to 5 along y.
            EXPECT_EQ(capsule->GetCapsuleRadius(), 2.0f);
            EXPECT_EQ(capsule->GetVertex(0).y, 3.0f);
            EXPECT_EQ(capsule->GetVertex(1).y, -3.0f);
            break;
        }
        default: {
            // Reached for cylinders only, as the shape type was asserted above and the other types
            // have their own cases. Unlike the capsule, it ends at its vertices, 3 and -3.
            const auto* cylinder = static_cast<const kit::CylinderShape*>(shape);
            EXPECT_EQ(cylinder->GetCylinderRadius(), 2.0f);
            EXPECT_EQ(cylinder->GetVertex(0).y, 3.0f);
            EXPECT_EQ(cylinder->GetVertex(1).y, -3.0f);
            break;
        }
        }
        phantom->RemoveReference();
    }
    EXPECT_EQ(CreateShapePhantom(MakeVolume(6, 4.0f, 6.0f, 8.0f), nullptr, nullptr, 5), nullptr);
    // A known shape without any size is refused just like the unknown code 6 above, so callers
    // have to expect null for both.
    EXPECT_EQ(CreateShapePhantom(MakeVolume(ShapeBox, 0.0f, 0.0f, 0.0f), nullptr, nullptr, 5), nullptr);
}

TEST_F(CollisionEntityTest, AVolumeEntityPutsItsOwnPhantomInTheWorld)
{
    CollisionEntityData data;
    data.m_useVolume = 1;
    data.m_volume = MakeVolume(ShapeSphere, 4.0f, 0.0f, 0.0f);
    data.m_collisionLayer = CollisionLayers::Trigger;
    data.m_traversableType = CollisionLayers::TraversableWall;
    data.m_worldMatrix.SetTranslationFromVector(Vector(3.0f, 0.0f, 0.0f, 1.0f));
    CollisionEntity* entity = AddCollision(data);

    kit::ShapePhantom* phantom = PhantomOf(entity);
    ASSERT_NE(phantom, nullptr);
    EXPECT_EQ(phantom->GetWorld(), World());
    EXPECT_EQ(phantom->GetPhantomType(), kit::PhantomType::SimpleShape);
    EXPECT_EQ(static_cast<const kit::SphereShape*>(phantom->GetShape())->GetSphereRadius(), 2.0f);
    // The layer number itself is the filter info of the phantom.
    EXPECT_EQ(phantom->GetCollisionFilterInfo(), static_cast<uint32_t>(CollisionLayers::Trigger));
    // The property holds the entity's handle and not the entity's own address, which is how a
    // phantom is traced back to its owner.
    EXPECT_EQ(phantom->GetProperty(OwnerEntityProperty).GetPointer(), HandleOf(entity));
    EXPECT_EQ(phantom->GetTransform().m_translation.x, 3.0f);
    EXPECT_EQ(entity->GetTraversableType(), CollisionLayers::TraversableWall);

    // The identity the class declares: its own type only.
    EXPECT_TRUE(entity->IsA(CollisionEntity::TypeDescriptor()));
    EXPECT_FALSE(entity->IsA(Entity::TypeDescriptor()));
    EXPECT_STREQ(entity->GetChannel()->GetParent()->GetName(), "CollisionEntityChannel");

    // The component follows its matrix; the entity takes it after the step.
    Matrix moved = Matrix::Identity;
    moved.SetTranslationFromVector(Vector(0.0f, 9.0f, 0.0f, 1.0f));
    // Moves the component alone. The entity takes the new place in PostTickPhysics, which sets the
    // proposed matrix as well as the current one.
    static_cast<PhysicsObject*>(entity->GetPhysicsComponent())->SetWorldMatrix(moved);
    entity->PostTickPhysics();
    Matrix world;
    EXPECT_EQ(entity->GetWorldMatrix(world).GetTranslation().y, 9.0f);
    EXPECT_EQ(entity->GetProposedWorldMatrix(world).GetTranslation().y, 9.0f);

    entity->Uninitialize();
    EXPECT_EQ(entity->GetPhysicsComponent(), nullptr);
    // Uninitialize must take the phantom out of the world along with the component, or the world
    // would still count 1.
    EXPECT_EQ(World()->GetNumPhantoms(), 0);
}

TEST_F(CollisionEntityTest, WithoutAssetOrVolumeThereIsNoComponent)
{
    CollisionEntityData none;
    EXPECT_EQ(AddCollision(none, "None")->GetPhysicsComponent(), nullptr);

    // A shape code that makes no shape gives a component without a phantom.
    CollisionEntityData odd;
    odd.m_useVolume = 1;
    odd.m_volume = MakeVolume(9, 1.0f, 1.0f, 1.0f);
    CollisionEntity* entity = AddCollision(odd, "Odd");
    auto* body = dynamic_cast<CollisionBodyObject*>(entity->GetPhysicsComponent());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetPhantom(), nullptr);
    // With no phantom to act on, both calls have to do nothing, and the world stays empty.
    body->AddToWorld();
    body->SetWorldMatrix(Matrix::Identity);
    EXPECT_EQ(World()->GetNumPhantoms(), 0);
}

TEST_F(CollisionEntityTest, AnAssetEntityHearsContactsOnItsBodiesWithTheirIndex)
{
    PhysicsAssetWriter writer;
    const uint32_t system = writer.AddSystem("wall");
    for (const char* name : {"Left", "Right"}) {
        PhysicsAssetWriter::Body body;
        body.m_name = name;
        body.m_shape = writer.AddBox(0.5f, 0.5f, 0.5f, 0.05f);
        writer.AddBody(system, body);
    }
    CollisionEntityData data;
    data.m_physicsAsset = LoadAsset(writer, 7);
    CollisionEntity* wall = AddCollision(data, "Wall");
    auto* component = dynamic_cast<PhysicsSystemObject*>(wall->GetPhysicsComponent());
    ASSERT_NE(component, nullptr);
    // Indexes 0 and 1 are used below, so the test stops unless both bodies were loaded.
    ASSERT_EQ(component->GetSystem()->GetRigidBodies().size(), 2u);
    EXPECT_EQ(component->GetSystem()->GetRigidBodies()[0]->GetWorld(), World());
    ModelStub* model = AddStub("Model", Vector(0.0f, 0.0f, 0.0f, 1.0f), BoxAsset(8, 1.0f));

    std::vector<CollisionEvent> events;
    CollisionEntityChannel::Instance()
        ->GetChannel()
        ->FindEvent("OnCollisionDetected")
        ->AddHandler(new CollisionCapture(&events));

    // The model's body is A, the wall's second body B: the wall finds its own body on side B.
    kit::ContactPoint point{{1.0f, 2.0f, 3.0f, 0.0f}, {0.0f, 1.0f, 0.0f, -0.25f}};
    kit::ContactPointConfirmedEvent event;
    // The listener gets only collidables and has to work out the entity and the body index from
    // them. Body 1 of the wall is used because an index of 0 could also be an unset value.
    event.m_collidableA = model->m_physics.GetSystem()->GetRigidBodies()[0]->GetCollidable();
    event.m_collidableB = component->GetSystem()->GetRigidBodies()[1]->GetCollidable();
    // The fourth component of the contact's normal is the distance, -0.25, which the event reports
    // in a field of its own.
    event.m_contactPoint = &point;
    event.m_projectedVelocity = -4.0f;
    Manager().GetContactListener()->OnContactPointConfirmed(event);
    // Points of impact are not manifold points.
    event.m_type = kit::ContactTypeTimeOfImpact;
    // Same contact with another type. It must add no event, which is why exactly one is expected
    // below.
    Manager().GetContactListener()->OnContactPointConfirmed(event);
    // Contact events are queued when confirmed and reach the handler only on this flush, so the
    // checks have to come after it.
    EventSystem::Instance().FlushQueuedEvents();

    ASSERT_EQ(events.size(), 1u);
    // The wall is reported as the owner although it was on side B, so the sides are swapped for it
    // and the body indices go with them: 1 for the wall, 0 for the model.
    EXPECT_EQ(events[0].m_own, HandleOf(wall));
    EXPECT_EQ(events[0].m_other, HandleOf(model));
    EXPECT_EQ(events[0].m_ownBody, 1);
    EXPECT_EQ(events[0].m_otherBody, 0);
    EXPECT_EQ(events[0].m_position.z, 3.0f);
    // The normal arrives as it was given, not turned round for the entity on side B.
    EXPECT_EQ(events[0].m_normal.y, 1.0f);
    EXPECT_EQ(events[0].m_distance, -0.25f);
    EXPECT_EQ(events[0].m_projectedVelocity, -4.0f);
}

} // namespace

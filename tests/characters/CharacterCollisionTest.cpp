/*
 * Tests what a character may walk on, which triggers it is in, where the ground below it lies and
 * how contacts and explosions reach script events. The first fixture needs no bodies: surfaces are
 * known by handle, and FloorWorld answers the ray casts by arithmetic. The second builds box
 * bodies in the real physics world from assets written in memory. There, recorders hooked on a
 * character's event channel keep the raw argument blocks, and the tests read them back by byte
 * offset, so the offsets follow the order and size of the packed arguments.
 */
#include "CharacterTestSupport.h"

#include "core/DynamicEntityID.h"
#include "engine/events/Event.h"
#include "engine/events/EventSystem.h"
#include "engine/services/EngineContext.h"
#include "engine/services/PhysicsServices.h"
#include "physics/CollisionEntity.h"
#include "physics/CollisionEntityData.h"
#include "physics/PhysicsAsset.h"
#include "physics/PhysicsAssetTypes.h"
#include "physics/PhysicsSystemObject.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Body.h"
#include "platform/physics/Listeners.h"
#include "support/PhysicsAssetWriter.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const WalkerId = "00000022-0000-0000-0000-000000000c01";
const char* const OtherId = "00000022-0000-0000-0000-000000000c02";

// A physics world of level floors: a floor at height y is hit by any ray that crosses that
// height. Each floor is its own collidable and physics object and carries the handle of its
// entity (null for a body of no entity). Records the layer and layer names of the last cast.
class FloorWorld : public PhysicsWorldManagerService {
public:
    struct Floor
    {
        float y;
        EntityHandle* entity;
    };

    void Initialize() override { }
    void Shutdown() override { }
    void SetUserRaycastLayers(const char* names) override { m_layerNames = names != nullptr ? names : ""; }

    void CastRayClosest(const Vector& from, const Vector& to, int16_t layer, PhysicsRayHit& out) override
    {
        m_layer = layer;
        const float dy = to.y - from.y;
        for (const Floor& floor : m_floors) {
            // Only heights matter, so a floor is endless in x and z. From 0 down to -5 a floor at
            // -2 gives -2 / -5 = 0.4; down to -1.5 it gives 1.33 and is missed. A level ray gets
            // -1, which avoids the division by zero and fails the range test.
            const float fraction = dy != 0.0f ? (floor.y - from.y) / dy : -1.0f;
            // The fraction already in out is the limit to beat, so the nearest floor wins whatever
            // the order of the list; of two at the same height the first is kept.
            if (fraction >= 0.0f && fraction <= 1.0f && fraction < out.m_fraction) {
                out.m_fraction = fraction;
                out.m_normal = Vector(0.0f, 1.0f, 0.0f, 0.0f);
                // Points into m_floors: the list may not change while a hit is still being
                // resolved to its entity.
                out.m_collidable = &floor;
            }
        }
    }

    // First of the two steps from a hit to an entity, collidable to object to handle; here both
    // are the same Floor.
    void* GetCollidableOwner(const void* collidable) const override { return const_cast<void*>(collidable); }
    bool GetOwnerEntityHandle(const void* object, EntityHandle*& out) const override
    {
        out = static_cast<const Floor*>(object)->entity;
        // True even for a null handle, so the caller has to test the handle itself as well.
        return true;
    }

    std::vector<Floor> m_floors;
    std::string m_layerNames;
    int16_t m_layer = -1;
};

class CharacterCollisionTest : public CharacterTest {
protected:
    void TearDown() override
    {
        // The ids are read from the surfaces, so the handles are cleared before the surfaces are
        // freed; a handle left behind would keep pointing at a deleted entity.
        for (auto& surface : m_surfaces)
            EntityHandle::ClearHandle(surface->GetEntityID());
        m_surfaces.clear();
        CharacterTest::TearDown();
    }

    CharacterEntity* AddOne(const char* name, const char* id)
    {
        return AddCharacter(name, id, Vector(0.0f, 0.0f, 0.0f, 1.0f), [](DocumentWriter& doc, const Parts& parts) {
            doc.AddEnum(parts[0], "PlayerType", "Human");
        });
    }

    // A collision entity of the traversable type, known by its handle only (no body).
    EntityHandle* AddSurface(const char* name, TraversableType type)
    {
        CollisionEntityData data;
        // A fresh id for each surface lets tests reuse names such as Wall without two entities
        // sharing a handle.
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name);
        data.m_traversableType = type;
        auto surface = std::make_unique<CollisionEntity>();
        surface->Initialize(data);
        EntityHandle::Register(surface.get(), data.m_id);
        m_surfaces.push_back(std::move(surface));
        return HandleOf(m_surfaces.back().get());
    }

    std::vector<std::unique_ptr<CollisionEntity>> m_surfaces;
};

TEST_F(CharacterCollisionTest, TraversalByTypeFlagsAndStun)
{
    CharacterEntity* walker = AddOne("Walker", WalkerId);
    CharacterEntity* other = AddOne("Other", OtherId);
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(other, nullptr);
    EntityHandle* wall = AddSurface("Wall", CollisionLayers::TraversableWall);
    EntityHandle* ground = AddSurface("Ground", CollisionLayers::TraversableGround);
    EntityHandle* ceiling = AddSurface("Ceiling", CollisionLayers::TraversableCeiling);
    EntityHandle* none = AddSurface("Nothing", CollisionLayers::TraversableNone);
    // Models carry their own traversable type (Ground when the record names none).
    const auto model = [&](const char* name, const char* id, const char* type) {
        // A null type leaves the field out of the record, which is how the plain model gets the
        // default.
        return HandleOf(Add<ModelEntity>(name, {"JX.Data.Level.ModelEntityData"}, id, Vector(0.0f, 0.0f, 0.0f, 1.0f),
                                         [type](DocumentWriter& doc, const Parts& parts) {
                                             if (type != nullptr)
                                                 doc.AddEnum(parts[0], "TraversableType", type);
                                         }));
    };
    EntityHandle* wallModel = model("WallModel", "00000022-0000-0000-0000-000000000c11", "Wall");
    EntityHandle* plainModel = model("PlainModel", "00000022-0000-0000-0000-000000000c12", nullptr);
    EntityHandle* ceilingModel = model("CeilingModel", "00000022-0000-0000-0000-000000000c13", "Ceiling");

    struct Case
    {
        const char* name;
        EntityHandle* hit;
        bool walls;
        bool expected;
    };
    // The flag decides only for walls: ground passes without it and ceilings fail with it. The
    // other character fails although its record names no traversable type either, so the default
    // that lets the plain model pass does not carry over to characters, which are models too.
    const Case unstunned[] = {
        {"wall with wall flag", wall, true, true},
        {"wall without wall flag", wall, false, false},
        {"ground", ground, false, true},
        {"ceiling", ceiling, true, false},
        {"no traversable type", none, true, false},
        {"wall model with wall flag", wallModel, true, true},
        {"wall model without wall flag", wallModel, false, false},
        {"model of no stated type", plainModel, false, true},
        {"ceiling model", ceilingModel, true, false},
        {"another character", HandleOf(other), true, false},
        {"no handle", nullptr, true, false},
    };
    for (const Case& c : unstunned) {
        walker->ToggleWallTraversable(c.walls);
        EXPECT_EQ(walker->CanTraverse(c.hit), c.expected) << c.name;
    }

    // Flags 0x16: a stunned character keeps only ground and diggable surfaces.
    walker->ToggleWallTraversable(true);
    ASSERT_EQ(walker->GetTraversableFlags(), 0x16u);
    walker->OnStunned();
    EXPECT_FALSE(walker->CanTraverse(wall));
    EXPECT_TRUE(walker->CanTraverse(ground));
    EXPECT_FALSE(walker->CanTraverse(wallModel));
    EXPECT_TRUE(walker->CanTraverse(plainModel));
}

// The trigger list holds handles and compares the names of the entities behind them without regard
// to case. An empty list gives null and false, and a null name matches nothing.
TEST_F(CharacterCollisionTest, OccupiedTriggersByNameWhileTheyExist)
{
    CharacterEntity* walker = AddOne("Walker", WalkerId);
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->FindFirstTrigger(), nullptr);
    EXPECT_FALSE(walker->InTrigger("Door"));
    EntityHandle* door = AddSurface("Door", CollisionLayers::TraversableNone);
    EntityHandle* gate = AddSurface("Gate", CollisionLayers::TraversableNone);
    walker->AddOccupiedTrigger(door);
    walker->AddOccupiedTrigger(gate);
    EXPECT_EQ(walker->FindFirstTrigger(), door);
    EXPECT_TRUE(walker->InTrigger("door"));
    EXPECT_TRUE(walker->InTrigger("GATE"));
    EXPECT_FALSE(walker->InTrigger("Window"));
    EXPECT_FALSE(walker->InTrigger(nullptr));
    // A trigger that is gone is not occupied any more, though its handle stays listed.
    EntityHandle::ClearHandle(m_surfaces[0]->GetEntityID());
    // Door was added first and so is m_surfaces[0]; TearDown clears its handle a second time.
    EXPECT_FALSE(walker->InTrigger("Door"));
    EXPECT_TRUE(walker->InTrigger("Gate"));
}

// FindGround has two answers: whether a walkable floor was found, and the point and normal. The
// latter are filled in as soon as the ray meets a floor with an entity, even when the result is
// false, so a caller must go by the return value.
TEST_F(CharacterCollisionTest, TheGroundBelowCountsOnlyWhereTheCharacterMayWalk)
{
    CharacterEntity* walker = AddOne("Walker", WalkerId);
    CharacterEntity* other = AddOne("Other", OtherId);
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(other, nullptr);
    FloorWorld world;
    ServiceSlots slots;
    slots.Install(&ServiceTable::m_physicsService, &world);
    walker->SetTraversableLayerString("EnvironmentFixed|Ground");

    struct Case
    {
        const char* name;
        EntityHandle* below; // the floor at y = -2
        float maxDistance;
        bool found;
        bool written; // the point and normal of the floor are written
    };
    const Case cases[] = {
        {"ground within reach", AddSurface("Ground", CollisionLayers::TraversableGround), 5.0f, true, true},
        {"ground out of reach", AddSurface("Far", CollisionLayers::TraversableGround), 1.5f, false, false},
        {"a wall without the wall flag", AddSurface("Wall", CollisionLayers::TraversableWall), 5.0f, false, true},
        {"another character", HandleOf(other), 5.0f, false, true},
        {"a body of no entity", nullptr, 5.0f, false, false},
    };
    const Vector from(1.0f, 0.0f, 3.0f, 1.0f);
    for (const Case& c : cases) {
        world.m_floors = {{-2.0f, c.below}};
        // The 9s mark outputs that were not touched: no floor lies at 9 and no normal has that
        // length.
        Vector point(9.0f, 9.0f, 9.0f, 1.0f);
        Vector normal(9.0f, 9.0f, 9.0f, 0.0f);
        EXPECT_EQ(walker->FindGround(from, c.maxDistance, point, normal), c.found) << c.name;
        EXPECT_EQ(world.m_layer, 11) << c.name;
        EXPECT_EQ(world.m_layerNames, "EnvironmentFixed|Ground") << c.name;
        if (c.written) {
            // The ray goes straight down from (1, 0, 3): 0.4 of the way to -5 is (1, -2, 3).
            EXPECT_FLOAT_EQ(point.x, 1.0f) << c.name;
            EXPECT_FLOAT_EQ(point.y, -2.0f) << c.name;
            EXPECT_FLOAT_EQ(point.z, 3.0f) << c.name;
            EXPECT_FLOAT_EQ(normal.y, 1.0f) << c.name;
        } else {
            EXPECT_FLOAT_EQ(point.y, 9.0f) << c.name;
            EXPECT_FLOAT_EQ(normal.y, 9.0f) << c.name;
        }
    }

    // The nearest floor below decides, and nothing above the start counts.
    world.m_floors = {{1.0f, AddSurface("Above", CollisionLayers::TraversableGround)},
                      {-3.0f, AddSurface("Deep", CollisionLayers::TraversableGround)},
                      {-1.0f, AddSurface("Ledge", CollisionLayers::TraversableCeiling)}};
    // Against a ray from 0 to -5 the floors give -0.2, 0.6 and 0.2. Ledge at 0.2 is met first and,
    // as a ceiling, refuses; the walkable Deep behind it is not tried.
    Vector point;
    Vector normal;
    EXPECT_FALSE(walker->FindGround(from, 5.0f, point, normal));
    EXPECT_FLOAT_EQ(point.y, -1.0f);
}

// Characters and models with box bodies in a real physics world.
class CharacterContactTest : public CharacterTest {
protected:
    // The manager goes into the service slot before it is initialized, and it gets a world before
    // any entity is added, since AddBody builds bodies in it.
    void SetUp() override
    {
        CharacterTest::SetUp();
        PhysicsAssetTypes::Register();
        m_physicsSlot.Install(&ServiceTable::m_physicsService, GetPhysicsWorldManager());
        GetPhysicsWorldManager()->Initialize();
        GetPhysicsWorldManager()->CreateWorld();
    }

    // The reverse of the way up: entities with their bodies first, then the manager and its world,
    // and the asset bytes last, so nothing loses what it was built on while still alive. The loop
    // relies on RemoveEntity taking the entity out of m_entities.
    void TearDown() override
    {
        while (!m_entities.empty())
            RemoveEntity(m_entities.back().get());
        PhysicsWorldManager::ResetForTests();
        m_physicsSlot.Restore();
        for (std::vector<uint8_t>& asset : m_assets)
            PhysicsAsset::Unload(DataOf(asset));
        CharacterTest::TearDown();
    }

    static AssetData DataOf(std::vector<uint8_t>& bytes)
    {
        AssetData data;
        data.m_cpu = bytes.data();
        data.m_cpuSize = static_cast<uint32_t>(bytes.size());
        return data;
    }

    // A loaded "Physics" asset of one box body of the mass.
    AssetHandle Box(float mass)
    {
        // The size is read before the entry is added, so the ids run 0x6000, 0x6001 and so on
        // within a test.
        m_assets.push_back(
            PhysicsAssetWriter::OneBox(mass).WriteAsset(static_cast<uint32_t>(0x6000 + m_assets.size())));
        PhysicsAsset::Load(DataOf(m_assets.back()));
        // The handle is the address of the bytes in m_assets, so the entry has to stay until
        // TearDown unloads it.
        return m_assets.back().data();
    }

    // An entity of the chain at the position, with a box body of the mass (none below 0).
    Entity* AddBody(const std::string& name, const std::vector<std::string>& chain, const std::string& id,
                    const Vector& position, float mass)
    {
        std::unique_ptr<EntityData> data =
            ReadRecord(name, chain, id, position,
                       [](DocumentWriter& doc, const Parts& parts) { doc.AddEnum(parts[0], "PlayerType", "Human"); });
        // Looks into the record that data owns, so it is to be used only before data is moved into
        // AddRecord below. A record of another type gives null, and no entity is made.
        auto* model = dynamic_cast<ModelEntityData*>(data.get());
        if (model == nullptr)
            return nullptr;
        // 0 still makes a body, one of mass 0, while a negative mass leaves the record without a
        // physics asset.
        if (mass >= 0.0f) {
            model->m_physicsAsset = Box(mass);
            // A moving body (the record's default layer holds bodies fixed).
            model->m_collisionLayer = CollisionLayers::EnvironmentCritical;
        }
        return AddRecord(std::move(data), chain[0]);
    }

    CharacterEntity* AddBodyCharacter(const std::string& name, const std::string& id, const Vector& position,
                                      float mass)
    {
        return dynamic_cast<CharacterEntity*>(
            AddBody(name, {CharacterEntityData::TypeName, "JX.Data.Level.ModelEntityData"}, id, position, mass));
    }

    static BlockRecorder* Record(CharacterEntity* character, const char* event)
    {
        auto* recorder = new BlockRecorder();
        // The result of FindEvent is used unchecked, so the name must be an event the character's
        // channel already has.
        character->GetChannel()->FindEvent(event)->AddHandler(recorder);
        return recorder;
    }

    ServiceSlots m_physicsSlot;
    // A list, so that an entry stays where it is when further assets are added.
    std::list<std::vector<uint8_t>> m_assets;
};

// Copies instead of casting, as a byte block promises no alignment for a float. The offset is not
// checked against the size of the block.
float FloatIn(const std::vector<uint8_t>& block, size_t offset)
{
    float value = 0.0f;
    std::memcpy(&value, block.data() + offset, 4);
    return value;
}

int32_t IntIn(const std::vector<uint8_t>& block, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, block.data() + offset, 4);
    return value;
}

// An entity argument takes 4 bytes, the second one starting at offset 4, so it is decoded by
// EventArgs, the counterpart of the packing, and not copied as a raw pointer.
EntityHandle* EntityIn(const std::vector<uint8_t>& block, size_t offset)
{
    EventArgsReader reader(block.data(), static_cast<uint32_t>(block.size()));
    reader.SetOffset(static_cast<uint32_t>(offset));
    return EventArgs::ReadEntity(reader);
}

TEST_F(CharacterContactTest, ContactsAreResentByWhatWasTouched)
{
    // A mass of -1 gives neither character a body: the contacts are sent by hand on the hero's
    // channel, so only the sorting is tested.
    CharacterEntity* hero = AddBodyCharacter("Hero", WalkerId, Vector(0.0f, 0.0f, 0.0f, 1.0f), -1.0f);
    CharacterEntity* other = AddBodyCharacter("Other", OtherId, Vector(5.0f, 0.0f, 0.0f, 1.0f), -1.0f);
    const std::vector<std::string> model = {"JX.Data.Level.ModelEntityData"};
    Entity* crate = AddBody("Crate", model, "00000022-0000-0000-0000-000000000c21", Vector(0, 0, 9, 1), 2.0f);
    Entity* anchor = AddBody("Anchor", model, "00000022-0000-0000-0000-000000000c22", Vector(0, 0, 19, 1), 0.0f);
    Entity* prop = AddBody("Prop", model, "00000022-0000-0000-0000-000000000c23", Vector(0, 0, 29, 1), -1.0f);
    ASSERT_TRUE(hero != nullptr && other != nullptr && crate != nullptr && anchor != nullptr && prop != nullptr);
    BlockRecorder* characters = Record(hero, "OnCharacterCollisionDetected");
    BlockRecorder* models = Record(hero, "OnModelCollisionDetected");

    struct Case
    {
        const char* name;
        EntityHandle* other;
        const char* expected; // "character", "model" or nothing
    };
    // Who was touched picks the event. A character counts even without a body, as here, while a
    // model needs a body with mass: 2 is resent and 0 is not.
    const Case cases[] = {
        {"another character", HandleOf(other), "character"},
        {"a model of mass 2", HandleOf(crate), "model"},
        {"a model of mass 0", HandleOf(anchor), nullptr},
        {"a model without a body", HandleOf(prop), nullptr},
        {"no entity", nullptr, nullptr},
    };
    const Vector position(1.0f, 2.0f, 3.0f, 1.0f);
    const Vector normal(0.0f, 1.0f, 0.0f, -0.25f);
    for (const Case& c : cases) {
        characters->m_blocks.clear();
        models->m_blocks.clear();
        alignas(4) uint8_t block[256] = {};
        EventArgsWriter writer(block, sizeof(block));
        // The packing order fixes the offsets: entities at 0 and 4, position at 8, normal at 24,
        // the float -0.25 at 40, the velocity at 44 and the two body indices at 48 and 52.
        EventArgs::PackPointer(writer, HandleOf(hero));
        EventArgs::PackPointer(writer, c.other);
        EventArgs::PackVector(writer, position);
        EventArgs::PackVector(writer, normal);
        EventArgs::PackFloat(writer, -0.25f);
        EventArgs::PackFloat(writer, 7.5f);
        EventArgs::PackInt(writer, 3);
        EventArgs::PackInt(writer, 4);
        hero->GetChannel()->SendEvent("OnCollisionDetected", block, sizeof(block));

        const bool toCharacter = c.expected != nullptr && std::strcmp(c.expected, "character") == 0;
        const bool toModel = c.expected != nullptr && std::strcmp(c.expected, "model") == 0;
        ASSERT_EQ(characters->m_blocks.size(), toCharacter ? 1u : 0u) << c.name;
        ASSERT_EQ(models->m_blocks.size(), toModel ? 1u : 0u) << c.name;
        if (c.expected == nullptr)
            continue;
        const std::vector<uint8_t>& sent = toCharacter ? characters->m_blocks[0] : models->m_blocks[0];
        EXPECT_EQ(EntityIn(sent, 0), HandleOf(hero)) << c.name;
        EXPECT_EQ(EntityIn(sent, 4), c.other) << c.name;
        EXPECT_FLOAT_EQ(FloatIn(sent, 8), 1.0f) << c.name;
        // Offset 16 is the z of the position at 8; 28 and 36 are the y and the w of the normal at
        // 24.
        EXPECT_FLOAT_EQ(FloatIn(sent, 16), 3.0f) << c.name;
        EXPECT_FLOAT_EQ(FloatIn(sent, 28), 1.0f) << c.name;
        EXPECT_FLOAT_EQ(FloatIn(sent, 36), -0.25f) << c.name;
        EXPECT_FLOAT_EQ(FloatIn(sent, 40), -0.25f) << c.name;
        // The character layout has no projected velocity: the body indices move up a word.
        if (toCharacter) {
            EXPECT_EQ(IntIn(sent, 44), 3) << c.name;
            EXPECT_EQ(IntIn(sent, 48), 4) << c.name;
        } else {
            EXPECT_FLOAT_EQ(FloatIn(sent, 44), 7.5f) << c.name;
            EXPECT_EQ(IntIn(sent, 48), 3) << c.name;
            EXPECT_EQ(IntIn(sent, 52), 4) << c.name;
        }
    }

    // Only the character's own contacts are resent: the other character's stay its own.
    characters->m_blocks.clear();
    other->GetChannel()->SendEventEntity("OnCollisionDetected", HandleOf(other));
    EXPECT_TRUE(characters->m_blocks.empty());
}

// The test feeds OnContactPoint by hand and does not step the world. Each contact is queued as a
// collision event; one flush delivers it and the resent event with it, so a single flush is enough
// for the recorders.
TEST_F(CharacterContactTest, TheBodiesContactsArriveQueuedAndAreResentOnce)
{
    CharacterEntity* hero = AddBodyCharacter("Hero", WalkerId, Vector(0.0f, 0.0f, 0.0f, 1.0f), 1.0f);
    CharacterEntity* other = AddBodyCharacter("Other", OtherId, Vector(1.0f, 0.0f, 0.0f, 1.0f), 1.0f);
    Entity* crate = AddBody("Crate", {"JX.Data.Level.ModelEntityData"}, "00000022-0000-0000-0000-000000000c24",
                            Vector(0.0f, 1.0f, 0.0f, 1.0f), 2.0f);
    ASSERT_TRUE(hero != nullptr && other != nullptr && crate != nullptr);
    ASSERT_NE(hero->GetPhysicsSystemObject(), nullptr);
    BlockRecorder* characters = Record(hero, "OnCharacterCollisionDetected");
    BlockRecorder* models = Record(hero, "OnModelCollisionDetected");

    platform::kit::ContactPoint point;
    point.m_position = {1.0f, 2.0f, 3.0f, 0.0f};
    point.m_separatingNormal = {0.0f, 1.0f, 0.0f, -0.125f};
    platform::kit::ContactPointConfirmedEvent event;
    event.m_type = platform::kit::ContactTypeManifold;
    event.m_contactPoint = &point;
    event.m_projectedVelocity = 4.0f;
    // The collidables tell which body of each system took part; with one box each, both indices
    // come out as 0.
    event.m_collidableA = hero->GetPhysicsSystemObject()->GetPrimaryRigidBody()->GetCollidable();
    for (Entity* touched : {static_cast<Entity*>(other), crate}) {
        auto* model = dynamic_cast<ModelEntity*>(touched);
        ASSERT_NE(model->GetPhysicsSystemObject(), nullptr);
        event.m_collidableB = model->GetPhysicsSystemObject()->GetPrimaryRigidBody()->GetCollidable();
        hero->OnContactPoint(HandleOf(touched), event);
    }
    EXPECT_TRUE(characters->m_blocks.empty()) << "the contacts wait for the queue";
    EventSystem::Instance().FlushQueuedEvents();
    ASSERT_EQ(characters->m_blocks.size(), 1u);
    ASSERT_EQ(models->m_blocks.size(), 1u);
    EXPECT_EQ(EntityIn(characters->m_blocks[0], 4), HandleOf(other));
    EXPECT_EQ(IntIn(characters->m_blocks[0], 44), 0) << "the hero's own body";
    EXPECT_EQ(IntIn(characters->m_blocks[0], 48), 0) << "the other's body";
    EXPECT_EQ(EntityIn(models->m_blocks[0], 4), HandleOf(crate));
    EXPECT_FLOAT_EQ(FloatIn(models->m_blocks[0], 44), 4.0f);
}

// The push runs along the line from the blast point to the character, with the record's last value
// as its strength. Only the direction of the line counts: 5 away gives an impulse of 60 just as 3
// away does. A line of no length has no direction and gives a zero impulse.
TEST_F(CharacterContactTest, ExplosionsPushTheBodyAndReportTheDamage)
{
    CharacterEntity* hero = AddBodyCharacter("Hero", WalkerId, Vector(0.0f, 0.0f, 0.0f, 1.0f), 2.0f);
    CharacterEntity* ghost = AddBodyCharacter("Ghost", OtherId, Vector(0.0f, 0.0f, 0.0f, 1.0f), -1.0f);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(ghost, nullptr);
    ASSERT_NE(hero->GetPhysicsSystemObject(), nullptr);
    BlockRecorder* damage = Record(hero, "OnAreaOfEffectDamage");
    BlockRecorder* ghostDamage = Record(ghost, "OnAreaOfEffectDamage");

    struct Case
    {
        const char* name;
        Vector point;
        Vector offset;
        Vector impulse;
        float velocityX; // after the blast, on 2 units of mass
    };
    // The velocity carries over between cases, so their order matters: 0 + 1 = 1, 1 + 0 = 1, then
    // 1 - 1 = 0.
    const Case cases[] = {
        // 60 over 1/30 s on 2 units of mass: 1 unit per second away from the point.
        {"from the left", Vector(-5.0f, 0.0f, 0.0f, 1.0f), Vector(5, 0, 0, 0), Vector(60, 0, 0, 0), 1.0f},
        // No direction: no push, yet the damage is reported.
        {"at the centre", Vector(0.0f, 0.0f, 0.0f, 1.0f), Vector(0, 0, 0, 0), Vector(0, 0, 0, 0), 1.0f},
        {"from the right", Vector(3.0f, 0.0f, 0.0f, 1.0f), Vector(-3, 0, 0, 0), Vector(-60, 0, 0, 0), 0.0f},
    };
    for (const Case& c : cases) {
        damage->m_blocks.clear();
        const ExplosionRecord blast{c.point, {0, 0}, 12.5f, 60.0f};
        hero->ApplyExplosion(HandleOf(ghost), blast);
        Vector velocity;
        // Read straight after the call: the impulse changes the velocity at once, without a step
        // of the world.
        hero->GetPhysicsSystemObject()->GetLinearVelocity(velocity);
        EXPECT_NEAR(velocity.x, c.velocityX, 1e-3f) << c.name;
        ASSERT_EQ(damage->m_blocks.size(), 1u) << c.name;
        const std::vector<uint8_t>& sent = damage->m_blocks[0];
        EXPECT_EQ(EntityIn(sent, 0), HandleOf(hero)) << c.name;
        EXPECT_EQ(EntityIn(sent, 4), HandleOf(ghost)) << c.name;
        // Offset at 8 and impulse at 24, each read as x, y and z in a row; the fourth component is
        // not compared. The damage follows at 40.
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(FloatIn(sent, 8 + 4 * k), (&c.offset.x)[k], 1e-5f) << c.name;
            EXPECT_NEAR(FloatIn(sent, 24 + 4 * k), (&c.impulse.x)[k], 1e-3f) << c.name;
        }
        EXPECT_FLOAT_EQ(FloatIn(sent, 40), 12.5f) << c.name;
    }

    // Without a physics system nothing is pushed and nothing is reported.
    ghost->ApplyExplosion(nullptr, ExplosionRecord{Vector(-5.0f, 0.0f, 0.0f, 1.0f), {0, 0}, 12.5f, 60.0f});
    EXPECT_TRUE(ghostDamage->m_blocks.empty());
}

} // namespace

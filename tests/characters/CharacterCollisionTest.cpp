#include "CharacterTestSupport.h"

#include "core/DynamicEntityID.h"
#include "engine/services/EngineContext.h"
#include "engine/services/PhysicsServices.h"
#include "physics/CollisionEntity.h"
#include "physics/CollisionEntityData.h"

#include <cstdio>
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
            const float fraction = dy != 0.0f ? (floor.y - from.y) / dy : -1.0f;
            if (fraction >= 0.0f && fraction <= 1.0f && fraction < out.m_fraction) {
                out.m_fraction = fraction;
                out.m_normal = Vector(0.0f, 1.0f, 0.0f, 0.0f);
                out.m_collidable = &floor;
            }
        }
    }

    void* GetCollidableOwner(const void* collidable) const override { return const_cast<void*>(collidable); }
    bool GetOwnerEntityHandle(const void* object, EntityHandle*& out) const override
    {
        out = static_cast<const Floor*>(object)->entity;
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

    struct Case
    {
        const char* name;
        EntityHandle* hit;
        bool walls;
        bool expected;
    };
    const Case unstunned[] = {
        {"wall with wall flag", wall, true, true},
        {"wall without wall flag", wall, false, false},
        {"ground", ground, false, true},
        {"ceiling", ceiling, true, false},
        {"no traversable type", none, true, false},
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
}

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
    EXPECT_FALSE(walker->InTrigger("Door"));
    EXPECT_TRUE(walker->InTrigger("Gate"));
}

TEST_F(CharacterCollisionTest, TheGroundBelowCountsOnlyWhereTheCharacterMayWalk)
{
    CharacterEntity* walker = AddOne("Walker", WalkerId);
    CharacterEntity* other = AddOne("Other", OtherId);
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(other, nullptr);
    FloorWorld world;
    EngineServices services = EngineContext::Current().GetServices();
    services.m_physics = &world;
    Engine::Instance().SetServices(services);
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
        Vector point(9.0f, 9.0f, 9.0f, 1.0f);
        Vector normal(9.0f, 9.0f, 9.0f, 0.0f);
        EXPECT_EQ(walker->FindGround(from, c.maxDistance, point, normal), c.found) << c.name;
        EXPECT_EQ(world.m_layer, 11) << c.name;
        EXPECT_EQ(world.m_layerNames, "EnvironmentFixed|Ground") << c.name;
        if (c.written) {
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
    Vector point;
    Vector normal;
    EXPECT_FALSE(walker->FindGround(from, 5.0f, point, normal));
    EXPECT_FLOAT_EQ(point.y, -1.0f);
}

} // namespace

#include "CharacterTestSupport.h"

#include "core/DynamicEntityID.h"
#include "physics/CollisionEntity.h"
#include "physics/CollisionEntityData.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

const char* const WalkerId = "00000022-0000-0000-0000-000000000c01";
const char* const OtherId = "00000022-0000-0000-0000-000000000c02";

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

} // namespace

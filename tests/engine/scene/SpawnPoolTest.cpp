/*
 * Checks how character templates become pools of ready-made copies, and how random spawn points
 * are drawn from groups. A test offers templates, fills the pools, then looks a pool up by name
 * and inspects its copies; offers must come before the fill. Pools, groups and the scene are
 * singletons, while the fixture keeps the template data and the path entities alive for the length
 * of a test.
 */
#include "support/SceneTestTypes.h"

#include "engine/scene/SpawnGroups.h"

namespace {

using namespace scenetest;

class SpawnPoolTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        RegisterTypes(m_access);
    }

    // A character template under the name, not initialised, with its data.
    bool Offer(const char* name, int32_t number, int32_t kind = 0, const EntityID& path = EntityID())
    {
        auto data = std::make_unique<CharacterData>();
        std::snprintf(data->m_name, sizeof(data->m_name), "%s", name);
        data->m_numberToSpawn = number;
        data->m_playerKind = kind;
        data->m_spawnPoints = path;
        data->m_worldMatrix = Matrix::Identity;
        // This base position, (1, 2, 3), is where copies stay centred when their path has no
        // nodes.
        data->m_worldMatrix.SetTranslationFromVector(Vector(1.0f, 2.0f, 3.0f, 1.0f));
        Entity* entity = CharacterDescriptor().CreateEntity();
        // True means the pool has taken the entity over. On false it still belongs to this method,
        // which deletes it.
        const bool taken = SpawnPool::CreateForTemplate(m_owner, data.get(), entity);
        if (!taken)
            delete entity;
        // The data is kept even for a refused template. Growing the vector moves only the owning
        // pointers, so the address given to the pool stays valid.
        m_data.push_back(std::move(data));
        return taken;
    }

    // All pools of the owner are filled before the second pass post-initialises them, and the
    // tests look at copies only after both.
    void Fill()
    {
        SpawnPools::Instance().FillPools(m_owner);
        SpawnPools::Instance().PostInitializePools(m_owner);
    }

    // A path entity in the scene with the given node positions.
    EntityID AddPath(const std::vector<Vector>& nodes, float radius)
    {
        auto path = std::make_unique<Path>();
        EntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        path->Initialize(data);
        // Each node takes three points with its position in the middle, so three nodes give nine
        // points. The outer two are placeholders at the origin, and no copy is expected near them.
        for (const Vector& node : nodes) {
            path->m_points.push_back(Vector(0, 0, 0, 1));
            path->m_points.push_back(node);
            path->m_points.push_back(Vector(0, 0, 0, 1));
        }
        path->m_radius = radius;
        EntityHandle::Register(path.get(), data.m_id);
        SceneManager::Instance().AddEntity(EntityHandle::Get(data.m_id));
        m_entities.push_back(std::move(path));
        return data.m_id;
    }

    CharacterAccess m_access;
    // Stands for the scene asset that owns the pools: only its address is compared.
    int m_ownerStorage = 0;
    SceneAsset* m_owner = reinterpret_cast<SceneAsset*>(&m_ownerStorage);
    std::vector<std::unique_ptr<CharacterData>> m_data;
};

// A pool needs at least two copies and holds at most 32: a number of 2 gives 2 copies, 40 is cut
// to 32, and 0 or 1 gives no pool.
TEST_F(SpawnPoolTest, NumberToSpawnChoosesThePoolSize)
{
    struct Case
    {
        const char* name;
        int32_t number;
        bool pooled;
        int32_t copies;
    };
    const Case cases[] = {{"One", 1, false, 0}, {"Two", 2, true, 2}, {"Forty", 40, true, 32}, {"None", 0, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Offer(c.name, c.number), c.pooled) << c.name;
    EXPECT_FALSE(Offer("Two", 5)) << "a second template of a pooled name stays an ordinary entity";
    Fill();
    for (const Case& c : cases) {
        SpawnPool* pool = SpawnPools::Instance().Find(c.name);
        EXPECT_EQ(pool != nullptr, c.pooled) << c.name;
        if (pool != nullptr) {
            EXPECT_EQ(pool->GetCopyCount(), c.copies) << c.name;
        }
    }
    // 2 copies of "Two" and 32 of "Forty" make 34, so neither the templates themselves nor the
    // refused offers count as scene entities.
    EXPECT_EQ(SceneManager::Instance().GetEntityCount(), 34);
}

// Computer players get a dash and count from zero, "Drone-0" to "Drone-2"; the others count from
// one with no dash, "Player1" and "Player2". Only the entity gets the numbered name, as the copy's
// data keeps the name of the pool.
TEST_F(SpawnPoolTest, ComputerPlayersAreNamedAfterTheirPoolAndCountFromZero)
{
    ASSERT_TRUE(Offer("Drone", 3, SpawnPoolCharacterAccess::PlayerAI));
    ASSERT_TRUE(Offer("Player", 2));
    Fill();
    SpawnPool* drones = SpawnPools::Instance().Find("Drone");
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(drones->GetCopy(i)->m_entity->GetName()), "Drone-" + std::to_string(i));
        EXPECT_STREQ(drones->GetCopy(i)->m_data->m_name, "Drone");
    }
    SpawnPool* players = SpawnPools::Instance().Find("Player");
    EXPECT_STREQ(players->GetCopy(0)->m_entity->GetName(), "Player1");
    EXPECT_STREQ(players->GetCopy(1)->m_entity->GetName(), "Player2");
}

TEST_F(SpawnPoolTest, CopiesLandAroundAPathNode)
{
    struct Case
    {
        const char* name;
        std::vector<Vector> nodes;
        float radius;
        // Nodes a copy may stand around (the base position when empty).
        std::vector<Vector> centres;
    };
    // With several nodes the last one is never used, so the node at x = 300 is missing from the
    // centres. A single node is used although it is also the last.
    const Case cases[] = {
        {"three nodes",
         {Vector(100, 5, 0, 1), Vector(200, 5, 0, 1), Vector(300, 5, 0, 1)},
         2.0f,
         {Vector(100, 5, 0, 1), Vector(200, 5, 0, 1)}},
        {"one node", {Vector(50, 5, 50, 1)}, 2.0f, {Vector(50, 5, 50, 1)}},
        {"no nodes", {}, 2.0f, {Vector(1, 2, 3, 1)}},
    };
    for (const Case& c : cases) {
        const std::string name = std::string("Pool ") + c.name;
        // 32 is the largest pool, which gives the spread check below the most samples.
        ASSERT_TRUE(Offer(name.c_str(), 32, 0, AddPath(c.nodes, c.radius))) << c.name;
    }
    Fill();
    for (const Case& c : cases) {
        SpawnPool* pool = SpawnPools::Instance().Find((std::string("Pool ") + c.name).c_str());
        ASSERT_NE(pool, nullptr);
        // The start values fail the checks below by themselves: with a radius of 2 the limits are
        // -1 and 1, so a pool with no copy near a centre cannot pass.
        float low = 1.0f, high = -1.0f;
        for (int32_t i = 0; i < pool->GetCopyCount(); ++i) {
            const Vector at = pool->GetCopy(i)->m_data->m_worldMatrix.GetTranslation();
            bool near = false;
            for (const Vector& centre : c.centres) {
                const float dx = at.x - centre.x;
                const float dz = at.z - centre.z;
                // The radius bounds x and z separately, so the area is a square and not a circle.
                // The height must equal the node's exactly.
                if (dx >= -c.radius && dx <= c.radius && dz >= -c.radius && dz <= c.radius && at.y == centre.y) {
                    near = true;
                    low = std::min(low, dx);
                    high = std::max(high, dx);
                }
            }
            EXPECT_TRUE(near) << c.name << " copy " << i << " at " << at.x << ", " << at.z;
        }
        // At least one copy must lie more than half the radius to each side, which rules out
        // copies that all stand on the node or shift one way only.
        EXPECT_LT(low, -c.radius / 2) << c.name;
        EXPECT_GT(high, c.radius / 2) << c.name;
    }
}

TEST_F(SpawnPoolTest, DestroyAllUnbindsTheCopies)
{
    ASSERT_TRUE(Offer("Pair", 2));
    Fill();
    // The id is read now because the pool can no longer be found after DestroyAll.
    const EntityID id = SpawnPools::Instance().Find("Pair")->GetCopy(0)->m_data->m_id;
    SceneManager::ResetForTests();
    SpawnPools::Instance().DestroyAll();
    // The handle outlives the copy and must read as empty, so whoever still holds it sees no
    // entity.
    EXPECT_EQ(EntityHandle::Get(id)->GetEntity(), nullptr);
    EXPECT_EQ(SpawnPools::Instance().Find("Pair"), nullptr);
}

TEST_F(SpawnPoolTest, RandomSpawnPointsComeFromTheAskedGroup)
{
    SpawnGroups& groups = SpawnGroups::Instance();
    Vector at(0, 0, 0, 0);
    EXPECT_FALSE(groups.PickRandomPoint(SpawnGroup_None, at)) << "no points at all";

    std::vector<std::unique_ptr<LoggingEntity>> points;
    for (int i = 0; i < 3; ++i) {
        points.push_back(std::make_unique<LoggingEntity>());
        groups.AddPoint(points.back().get(), SpawnGroup_C);
    }
    EXPECT_EQ(groups.GetCount(), 3);
    // The pick is random, so it is repeated. SpawnGroup_None accepts points of any group, while a
    // group with no points, or a number such as 9 that names none, makes the pick fail.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(groups.PickRandomPoint(SpawnGroup_None, at));
        EXPECT_FLOAT_EQ(at.x, 0.0f) << "the identity world matrix of a group-C point";
        ASSERT_TRUE(groups.PickRandomPoint(SpawnGroup_C, at));
    }
    EXPECT_FALSE(groups.PickRandomPoint(SpawnGroup_B, at));
    EXPECT_FALSE(groups.PickRandomPoint(9, at));
}

} // namespace

/*
 * Checks the collision layer numbers, the names that parse to them and the filter table that
 * decides which layers collide. The parsing tests call CollisionLayers directly, while the filter
 * tests read or edit the group filter of the manager's world. The UserRaycast row of that table
 * can be rewritten from a text list, and the later tests set such a list, then read the row back
 * as bits or cast rays through it. The row and its text outlive each call, so the order of calls
 * within those tests matters.
 */
#include "PhysicsTestFixture.h"

#include "platform/physics/Filter.h"

#include <string>
#include <vector>

namespace {

using namespace physicstest;
namespace kit = platform::kit;

// Both filter words are made from a layer alone, with the other arguments left at their defaults,
// so the layer table decides the answer.
bool CollisionLayersCollide(kit::GroupFilter& filter, int a, int b)
{
    return filter.IsCollisionEnabled(kit::GroupFilter::CalcFilterInfo(a), kit::GroupFilter::CalcFilterInfo(b));
}

TEST(CollisionLayersTest, NamesParseExactlyAndUnknownTextsTakeTheFirstValue)
{
    struct Case
    {
        const char* text;
        CollisionLayer layer;
    };
    // The last five rows expect the fallback value 1. CharacterProxyNetwork falls back too,
    // although index 21 has that name; the others differ in case, are empty, have a trailing space
    // or are null.
    const Case layers[] = {
        {"EnvironmentFixed", 1},
        {"EnvironmentMovable", 2},
        {"Trigger", 5},
        {"CharacterProxy", 7},
        {"UserRaycast", 11},
        {"Projectiles", 13},
        {"CameraOnly", 15},
        {"CollisionVolumeLayer", 20},
        {"EnvironmentAnimated", 21},
        {"LineOfSight", 23},
        {"Sensor", 24},
        {"AIObstacle", 25},
        {"CharacterProxyNetwork", 1},
        {"trigger", 1},
        {"", 1},
        {"Trigger ", 1},
        {nullptr, 1},
    };
    for (const Case& c : layers)
        EXPECT_EQ(CollisionLayers::ParseLayerName(c.text), c.layer) << (c.text ? c.text : "<null>");

    // The layer member holds a surface material number here. Matching is case-sensitive: "Water"
    // gives 12 but "water" gives the fallback 1.
    const Case materials[] = {{"Default", 1}, {"Dirt", 2},  {"Metal", 6}, {"Shield", 7},
                              {"Water", 12},  {"water", 1}, {"Ice", 1},   {nullptr, 1}};
    for (const Case& c : materials)
        EXPECT_EQ(CollisionLayers::ParseSurfaceMaterial(c.text), c.layer) << (c.text ? c.text : "<null>");

    // These values are single bits, apart from None. The fallback is 2, the value of Ground, not
    // 0, so "wall" gives 2 while "Wall" gives 4.
    const Case kinds[] = {{"None", 0},      {"Ground", 2},  {"Wall", 4}, {"Ceiling", 8},
                          {"Diggable", 16}, {"AIOnly", 32}, {"wall", 2}, {nullptr, 2}};
    for (const Case& c : kinds)
        EXPECT_EQ(CollisionLayers::ParseTraversableType(c.text), c.layer) << (c.text ? c.text : "<null>");
}

TEST(CollisionLayersTest, LayerNamesGoByIndexIntoABoundedBuffer)
{
    char buffer[CollisionLayers::LayerNameSize];
    EXPECT_STREQ(CollisionLayers::GetLayerName(0, buffer), "EnvironmentFixed");
    EXPECT_STREQ(CollisionLayers::GetLayerName(21, buffer), "CharacterProxyNetwork");
    EXPECT_STREQ(CollisionLayers::GetLayerName(24, buffer), "AIObstacle");
    // Valid indexes run from 0 to 24, so 25 and -1 lie just outside at either end and must give
    // empty text.
    EXPECT_STREQ(CollisionLayers::GetLayerName(25, buffer), "");
    EXPECT_STREQ(CollisionLayers::GetLayerName(-1, buffer), "");
    // Every name but one reads back as its own layer.
    for (int32_t i = 0; i < CollisionLayers::LayerCount; ++i) {
        // Index i names layer i + 1. Layer 22 is left out because its name parses to 1, as the
        // first test expects.
        if (i + 1 != CollisionLayers::CharacterProxyNetwork) {
            EXPECT_EQ(CollisionLayers::ParseLayerName(CollisionLayers::GetLayerName(i, buffer)), i + 1) << buffer;
        }
    }
}

using CollisionFilterTest = PhysicsTest;

TEST_F(CollisionFilterTest, TheLayerTableDecidesPairsBothWays)
{
    kit::GroupFilter& filter = *Manager().GetGroupFilter();
    struct Case
    {
        int a;
        int b;
        bool collide;
    };
    // Besides named layers, the rows cover 0, 26 and 31, which have no name and still collide. A
    // layer need not collide with itself: 9 does, 2 does not.
    const Case cases[] = {
        {9, 9, true},    {2, 2, false},   {5, 5, false},   {1, 2, true},    {1, 5, false},   {1, 22, false},
        {1, 25, false},  {2, 20, false},  {3, 3, true},    {4, 7, false},   {6, 6, true},    {6, 14, false},
        {7, 7, true},    {7, 23, false},  {9, 1, false},   {9, 24, false},  {10, 10, false}, {11, 13, true},
        {11, 20, false}, {13, 13, true},  {13, 12, false}, {15, 14, true},  {15, 15, true},  {15, 16, false},
        {17, 1, true},   {17, 11, true},  {17, 17, false}, {20, 1, true},   {20, 7, true},   {20, 20, false},
        {21, 21, false}, {22, 23, false}, {23, 23, true},  {24, 24, false}, {24, 25, true},  {25, 24, true},
        {25, 25, false}, {0, 5, true},    {26, 9, true},   {31, 31, true},  {13, 20, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CollisionLayersCollide(filter, c.a, c.b), c.collide) << c.a << " and " << c.b;
        EXPECT_EQ(CollisionLayersCollide(filter, c.b, c.a), c.collide) << c.b << " and " << c.a;
    }
    // The whole table is symmetric, and matches the rows it was built from.
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b) {
            ASSERT_EQ(CollisionLayersCollide(filter, a, b), CollisionLayersCollide(filter, b, a)) << a << " and " << b;
            // A set bit here means the pair does not collide, the opposite of GetLayerMask. For
            // layers 1 and 5, bit 5 of layer 1's mask must be set.
            const bool listed = (CollisionLayers::GetDisabledLayers(a) & (1u << b)) != 0;
            ASSERT_EQ(CollisionLayersCollide(filter, a, b), !listed) << a << " and " << b;
        }
}

TEST_F(CollisionFilterTest, ObjectsOfOneSystemGroupAlsoPassTheSubsystemRule)
{
    kit::GroupFilter& filter = *Manager().GetGroupFilter();
    // A function pointer carries no default arguments, so each call passes all four: layer, system
    // group, own subsystem and the subsystem it must not collide with.
    const auto info = kit::GroupFilter::CalcFilterInfo;
    // Ragdoll parts: bone 1 and its child 2 (which does not collide with 1), and bone 3.
    EXPECT_FALSE(filter.IsCollisionEnabled(info(6, 4, 1, 0), info(6, 4, 2, 1)));
    // Both parts exclude subsystem 1 and neither of them is 1, so the pair passes.
    EXPECT_TRUE(filter.IsCollisionEnabled(info(6, 4, 2, 1), info(6, 4, 3, 1)));
    EXPECT_TRUE(filter.IsCollisionEnabled(info(6, 4, 1, 0), info(6, 5, 2, 1))) << "another ragdoll";
    // The subsystems alone would let this pair through, so the refusal comes from the layer table;
    // both rules must agree.
    EXPECT_FALSE(filter.IsCollisionEnabled(info(6, 4, 2, 1), info(5, 4, 3, 1))) << "layers 6 and 5 never collide";
}

// The UserRaycast row as a list of the layers 1..25 it collides with.
std::vector<int> UserRaycastRow()
{
    std::vector<int> layers;
    // Bit n set means the row collides with layer n, so bits 5 and 24 become {5, 24}.
    const uint32_t row = GetPhysicsWorldManager()->GetGroupFilter()->GetLayerMask(CollisionLayers::UserRaycast);
    for (int layer = 1; layer <= CollisionLayers::LayerCount; ++layer)
        if ((row & (1u << layer)) != 0)
            layers.push_back(layer);
    return layers;
}

// The order is ascending, as in UserRaycastRow, because vector comparison depends on order.
std::vector<int> AllLayers()
{
    std::vector<int> layers;
    for (int layer = 1; layer <= CollisionLayers::LayerCount; ++layer)
        layers.push_back(layer);
    return layers;
}

TEST_F(CollisionFilterTest, TheUserRaycastRowFollowsTheLayerList)
{
    struct Case
    {
        const char* text;
        std::vector<int> layers;
    };
    // Names are found anywhere in the text, even inside each other:
    // CharacterProxyNetworkEnvironmentFixed yields 22, the 7 of CharacterProxy within it, and 1.
    // Null selects every layer, unknown text none.
    const Case cases[] = {
        {"Projectiles", {13}},        {"all", AllLayers()},
        {"Trigger, Sensor", {5, 24}}, {"CharacterProxyNetworkEnvironmentFixed", {1, 7, 22}},
        {"nothing known", {}},        {"ALL", AllLayers()},
        {nullptr, AllLayers()},       {"Projectiles", {13}},
    };
    for (const Case& c : cases) {
        Manager().SetUserRaycastLayers(c.text);
        EXPECT_EQ(UserRaycastRow(), c.layers) << (c.text ? c.text : "<null>");
    }
    // Layers 0 and 26 to 31 keep colliding with the row.
    const uint32_t row = Manager().GetGroupFilter()->GetLayerMask(CollisionLayers::UserRaycast);
    // After "Projectiles" only bit 13 is set among bits 1 to 25, so these bits show that the list
    // leaves the rest of the row alone.
    EXPECT_NE(row & 1u, 0u);
    EXPECT_NE(row & (1u << 26), 0u);
    EXPECT_NE(row & (1u << 31), 0u);
    EXPECT_STREQ(Manager().GetUserRaycastLayers(), "Projectiles");
}

TEST_F(CollisionFilterTest, TheSameLayerListTwiceRewritesNothing)
{
    Manager().SetUserRaycastLayers("Sensor");
    // A change made behind its back survives a call with the same text.
    Manager().GetGroupFilter()->EnableCollisionsBetween(CollisionLayers::UserRaycast, 2);
    Manager().SetUserRaycastLayers("Sensor");
    EXPECT_EQ(UserRaycastRow(), (std::vector<int>{2, 24}));
    // The trailing space selects the same layer but makes the text different, so the row is
    // rewritten and the extra bit 2 disappears.
    Manager().SetUserRaycastLayers("Sensor ");
    EXPECT_EQ(UserRaycastRow(), (std::vector<int>{24}));
}

TEST_F(CollisionFilterTest, ANewWorldStartsWithTheTablesRowAndAnEmptyList)
{
    EXPECT_EQ(UserRaycastRow(),
              (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13, 14, 16, 17, 18, 19, 21, 22, 23}));
    Manager().SetUserRaycastLayers("Trigger");
    Manager().DestroyWorld();
    Manager().CreateWorld();
    EXPECT_STREQ(Manager().GetUserRaycastLayers(), "");
    // This is the text set before the world was destroyed. Had it been remembered, the call would
    // be skipped and the table's row would remain.
    Manager().SetUserRaycastLayers("Trigger");
    EXPECT_EQ(UserRaycastRow(), (std::vector<int>{5})) << "the first call after creation always rewrites the row";
}

TEST_F(CollisionFilterTest, ARowEditTakesEffectAtTheNextQuery)
{
    // A fixed box on layer 5 (Trigger) straight ahead of the ray.
    ModelStub* target = AddStub("Target", Vector(5.0f, 0.0f, 0.0f, 1.0f), BoxAsset(3, 1.0f), CollisionLayers::Trigger);
    (void)target;
    SceneManager& scene = SceneManager::Instance();
    const Vector from(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector to(10.0f, 0.0f, 0.0f, 0.0f);
    float fraction = 0.0f;
    Vector normal;
    EntityHandle* hit = nullptr;
    // The last argument is the layer list for this ray. No step runs between the casts, so each
    // result depends on the row being rewritten before its own query.
    EXPECT_FALSE(scene.CastRay(from, to, CollisionLayers::UserRaycast, fraction, normal, &hit, "Sensor"));
    ASSERT_TRUE(scene.CastRay(from, to, CollisionLayers::UserRaycast, fraction, normal, &hit, "Trigger"));
    EXPECT_EQ(hit, HandleOf(m_stubs[0].get()));
    // On a ray 10 units long, 0.45 is x = 4.5, half a unit before the target's centre at x = 5.
    EXPECT_NEAR(fraction, 0.45f, 1e-3f);
    EXPECT_FALSE(scene.CastRay(from, to, CollisionLayers::UserRaycast, fraction, normal, &hit, "Projectiles"));
    // Another layer's ray does not use the list: layer 5 never meets layer 5.
    EXPECT_FALSE(scene.CastRay(from, to, CollisionLayers::Trigger, fraction, normal, &hit, "Trigger"));
}

} // namespace

/*
 * Checks how the scene manager keeps its lights and how lights and render instances find each
 * other. A light added to the scene goes into the full list and, by its activation, into the
 * interior and exterior lists; GetLightsAt picks between those two by testing the point against
 * the model volumes. Adding a light also fills its receivers from the entities present, and
 * removing it clears it from the lighting blocks of the scene's instances. The last tests use a
 * LightingBlock directly, with its ring of three lights and its separate time-of-day slot. Lights
 * are owned by the tests, while the manager is a singleton that must be left without them.
 */
#include "support/SceneTestFixture.h"

#include <array>

namespace {

// A render instance that takes lights (or not) with a unit box.
struct LitInstance : RenderInstance
{
    // A null lighting block is how an instance says that it takes no lights, so code that walks
    // the instances has to check for it.
    explicit LitInstance(bool takesLights = true) : m_takesLights(takesLights) { }
    Aabb GetBounds() const override { return m_bounds; }
    LightingBlock* GetLightingBlock() override { return m_takesLights ? &m_set : nullptr; }

    bool m_takesLights;
    LightingBlock m_set;
    Aabb m_bounds{{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}};
};

// A scene entity with two lit render instances and one that takes no lights.
class LitEntity : public LoggingEntity {
public:
    void GetRenderInstances(PointerArray& list) override
    {
        // The list holds untyped pointers, so each instance is converted to its base first;
        // whoever reads the list takes the entries for RenderInstance pointers.
        for (LitInstance& i : m_instances)
            list.Add(static_cast<RenderInstance*>(&i));
    }
    std::array<LitInstance, 3> m_instances{LitInstance(), LitInstance(), LitInstance(false)};
};

// Returns a plain pointer while the vector keeps ownership. It stays valid as the vector grows,
// because only the unique_ptr moves, and a light's index in the vector is its order of creation.
Light* MakeLight(std::vector<std::unique_ptr<Light>>& owned, int32_t activation)
{
    owned.push_back(std::make_unique<Light>());
    owned.back()->m_activation = activation;
    // Every shown entity: all but the (no) listed ones.
    owned.back()->InitReceiverFilter(Light::CastLightAll, Light::SearchAllButListed, EntityIDArray());
    return owned.back().get();
}

// Compares bare addresses. This works for a LitInstance because its single base, RenderInstance,
// starts at the same address.
bool Receives(const Light& light, const void* instance)
{
    return light.m_receivers.FindFrom(0, const_cast<void*>(instance)) >= 0;
}

class SceneLightsTest : public SceneTest {
protected:
    void TearDown() override
    {
        // The level's light is set on the singleton and would otherwise reach into the next test;
        // the ids that tests pass are locals of theirs.
        SceneManager::Instance().SetLevelTimeOfDayLight(nullptr);
        SceneTest::TearDown();
    }

    // The order matters: the entity gets its data, then a handle registered under its id, and only
    // then can HandleOf supply the handle that AddEntity needs. The dynamic id keeps entities
    // apart without hand-picked serials.
    LitEntity* AddLit(const char* name)
    {
        EntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name);
        auto owned = std::make_unique<LitEntity>();
        LitEntity* entity = owned.get();
        entity->Initialize(data);
        EntityHandle::Register(entity, data.m_id);
        m_entities.push_back(std::move(owned));
        SceneManager::Instance().AddEntity(HandleOf(entity));
        return entity;
    }

    std::vector<std::unique_ptr<Light>> m_lights;
};

TEST_F(SceneLightsTest, ALightEntersTheListsOfItsKind)
{
    struct KindCase
    {
        int32_t kind;
        uint32_t interior;
        uint32_t exterior;
    };
    // Activation 0 enters both lists, 1 the interior one, 2 the exterior one and 3 neither, though
    // the full list counts the light in all four cases.
    const KindCase cases[] = {{0, 1, 1}, {1, 1, 0}, {2, 0, 1}, {3, 0, 0}};
    SceneManager& scene = SceneManager::Instance();
    for (const KindCase& c : cases) {
        Light* light = MakeLight(m_lights, c.kind);
        ASSERT_TRUE(scene.AddLight(light));
        EXPECT_EQ(scene.GetLightCount(), 1u) << "kind " << c.kind;
        EXPECT_EQ(scene.GetInteriorLightCount(), c.interior) << "kind " << c.kind;
        EXPECT_EQ(scene.GetExteriorLightCount(), c.exterior) << "kind " << c.kind;
        scene.RemoveLight(light);
        EXPECT_EQ(scene.GetLightCount() + scene.GetInteriorLightCount() + scene.GetExteriorLightCount(), 0u);
    }
}

TEST_F(SceneLightsTest, ALightBeyondSixtyFourIsRefused)
{
    SceneManager& scene = SceneManager::Instance();
    for (uint32_t i = 0; i < SceneManager::MaxLights; ++i)
        ASSERT_TRUE(scene.AddLight(MakeLight(m_lights, 0)));
    // The refused light is still owned by the test as m_lights[64] and is used again below, once
    // there is room.
    EXPECT_FALSE(scene.AddLight(MakeLight(m_lights, 0)));
    EXPECT_EQ(scene.GetLightCount(), 64u);
    EXPECT_EQ(scene.GetInteriorLightCount(), 64u);
    EXPECT_EQ(scene.GetExteriorLightCount(), 64u);
    // Room again once one leaves; the last entry took the freed place.
    scene.RemoveLight(m_lights[3].get());
    Light* const* lights = nullptr;
    // There are no model volumes, so this reads the exterior list, which holds all the lights
    // because activation 0 enters both.
    ASSERT_EQ(scene.GetLightsAt(Vector(0.0f, 0.0f, 0.0f, 1.0f), lights), 63u);
    // Removal moves the last entry into the gap, so indices are not stable and the order of adding
    // is lost: slot 3 now holds light 63.
    EXPECT_EQ(lights[3], m_lights[63].get());
    EXPECT_TRUE(scene.AddLight(m_lights[64].get()));
}

TEST_F(SceneLightsTest, APointInsideAModelVolumeGetsTheInteriorLights)
{
    SceneManager& scene = SceneManager::Instance();
    Light* both = MakeLight(m_lights, 0);
    Light* inner = MakeLight(m_lights, 1);
    Light* outer = MakeLight(m_lights, 2);
    for (Light* l : {both, inner, outer})
        scene.AddLight(l);

    const Vector origin(0.0f, 0.0f, 0.0f, 1.0f);
    Light* const* lights = nullptr;
    ASSERT_EQ(scene.GetLightsAt(origin, lights), 2u) << "no volume: exterior";
    EXPECT_EQ(lights[0], both);
    EXPECT_EQ(lights[1], outer);

    // A box of half size (10, 2, 2) turned a quarter about y and moved to x = 5: it spans x
    // 3..7 and z -10..10.
    ModelVolumeShape shape{{0.0f, 0.0f, 0.0f, 1.0f}, {10.0f, 2.0f, 2.0f, 0.0f}, PlaneTree{}};
    // The quarter turn swaps the box's x and z sizes. The translation is set afterwards and is not
    // itself turned, so the centre ends up at x = 5.
    ModelVolumeRecord volume{&shape, Matrix::MakeRotationY(1.5707964f)};
    volume.m_world.SetTranslationFromVector(Vector(5.0f, 0.0f, 0.0f, 1.0f));
    PointerArray volumes(1);
    volumes.Add(&volume);
    scene.AddModelVolumes(volumes);

    struct PointCase
    {
        Vector point;
        bool inside;
    };
    // The first four points would give the opposite answer if the turn were ignored: an unturned
    // box would span x -5..15 and z -2..2, leaving out z = 9 and -9 but taking in x = 0 and x = 8.
    const PointCase points[] = {{{5.0f, 0.0f, 9.0f, 1.0f}, true},
                                {{3.5f, 1.5f, -9.0f, 1.0f}, true},
                                {{0.0f, 0.0f, 0.0f, 1.0f}, false},
                                {{8.0f, 0.0f, 0.0f, 1.0f}, false},
                                {{5.0f, 0.0f, 11.0f, 1.0f}, false}};
    for (const PointCase& c : points) {
        EXPECT_EQ(SceneManager::IsPointInVolume(c.point, volume), c.inside) << c.point.x << " " << c.point.z;
        lights = nullptr;
        ASSERT_EQ(scene.GetLightsAt(c.point, lights), 2u);
        // The light of activation 0 is first in both lists, so the second entry shows which list
        // was chosen.
        EXPECT_EQ(lights[1], c.inside ? inner : outer);
    }

    // No lights of the chosen space: count 0 and the out array untouched.
    scene.RemoveLight(inner);
    scene.RemoveLight(both);
    // Any recognisable non-null address will do as a marker; it is compared and never
    // dereferenced.
    Light* const* untouched = reinterpret_cast<Light* const*>(this);
    lights = untouched;
    // The point is inside the volume and the interior list is now empty. The outer light is still
    // in the scene, yet there is no fallback to the exterior list.
    EXPECT_EQ(scene.GetLightsAt(Vector(5.0f, 0.0f, 0.0f, 1.0f), lights), 0u);
    EXPECT_EQ(lights, untouched);
    // The volume and its shape are locals, so the manager has to let go of them before the test
    // returns.
    scene.RemoveModelVolumes(volumes);
}

TEST_F(SceneLightsTest, AModelVolumesHullCutsItsBox)
{
    // A box of half size 4 whose hull keeps x <= 2 and y >= -3 (in the volume's frame), placed
    // at z = 10.
    const Vector planes[] = {{-1.0f, 0.0f, 0.0f, 2.0f}, {0.0f, 1.0f, 0.0f, 3.0f}};
    const PlaneTreeNode nodes[] = {{0, 1, 0}, {1, 0, 0}};
    ModelVolumeShape shape{{0.0f, 0.0f, 0.0f, 1.0f}, {4.0f, 4.0f, 4.0f, 0.0f}, PlaneTree{planes, 2, nodes, 2}};
    ModelVolumeRecord volume{&shape, Matrix::Identity};
    volume.m_world.SetTranslationFromVector(Vector(0.0f, 0.0f, 10.0f, 1.0f));

    struct PointCase
    {
        Vector point;
        bool inside;
    };
    // In the volume's frame the second point is (-3.9, -2.9, 3), with plane values 5.9 and 0.1, so
    // it is just inside. The third gives 2 - 3 = -1 and the fourth -3.5 + 3 = -0.5, both cut by
    // the hull within the box. The last passes both planes but has z = 5, beyond the half size of
    // 4.
    const PointCase points[] = {{{1.0f, 0.0f, 10.0f, 1.0f}, true},
                                {{-3.9f, -2.9f, 13.0f, 1.0f}, true},
                                {{3.0f, 0.0f, 10.0f, 1.0f}, false},
                                {{0.0f, -3.5f, 10.0f, 1.0f}, false},
                                {{1.0f, 0.0f, 15.0f, 1.0f}, false}};
    for (const PointCase& c : points)
        EXPECT_EQ(SceneManager::IsPointInVolume(c.point, volume), c.inside) << c.point.x << " " << c.point.y;
}

TEST_F(SceneLightsTest, RemovingALightDropsItFromTheLightSetsOfTheScene)
{
    SceneManager& scene = SceneManager::Instance();
    LitEntity* entity = AddLit("Lit");
    Light* a = MakeLight(m_lights, 0);
    Light* b = MakeLight(m_lights, 0);
    Light* c = MakeLight(m_lights, 0);
    Light* d = MakeLight(m_lights, 0);
    for (Light* l : {a, b, c, d})
        scene.AddLight(l);
    // Fills a block directly, without AddLight, so that the ring order, count and next index are
    // exactly those the removal is to start from.
    const auto block = [](Light* r0, Light* r1, Light* r2, Light* timeOfDay, int32_t count, int32_t next) {
        LightingBlock b;
        b.m_ringLights[0] = r0;
        b.m_ringLights[1] = r1;
        b.m_ringLights[2] = r2;
        b.m_timeOfDayLight = timeOfDay;
        b.m_ringCount = count;
        b.m_ringNext = next;
        return b;
    };
    LightingBlock& first = entity->m_instances[0].m_set;
    first = block(b, c, d, a, 3, 1);
    LightingBlock& second = entity->m_instances[1].m_set;
    second = block(a, b, c, d, 3, 0);

    // a is the time-of-day light of the first block (cleared, ring as it was) and the first
    // ring light of the second (the last moves in; next index (2 + 1) mod 3).
    scene.RemoveLight(a);
    EXPECT_EQ(first.m_timeOfDayLight, nullptr);
    EXPECT_EQ(first.m_ringCount, 3);
    EXPECT_EQ(first.m_ringLights[0], b);
    EXPECT_EQ(first.m_ringNext, 1);
    EXPECT_EQ(second.m_timeOfDayLight, d);
    EXPECT_EQ(second.m_ringCount, 2);
    EXPECT_EQ(second.m_ringLights[0], c);
    EXPECT_EQ(second.m_ringLights[1], b);
    EXPECT_EQ(second.m_ringNext, 0);

    // In the first block b is in slot 0, so the last light, d, moves in and next becomes (2 + 1)
    // mod 3 = 0. In the second it is already the last of two, so nothing moves, one light is left
    // and next becomes (1 + 1) mod 3 = 2.
    scene.RemoveLight(b);
    EXPECT_EQ(first.m_ringCount, 2);
    EXPECT_EQ(first.m_ringLights[0], d);
    EXPECT_EQ(first.m_ringNext, 0);
    EXPECT_EQ(second.m_ringCount, 1);
    EXPECT_EQ(second.m_ringLights[0], c);
    EXPECT_EQ(second.m_ringNext, 2);
}

TEST_F(SceneLightsTest, TheTimeOfDayLightIsTheFirstExteriorLightWithTheLevelsId)
{
    SceneManager& scene = SceneManager::Instance();
    EntityID sun;
    DynamicEntityID::MakeDynamic(sun);
    Light* interior = MakeLight(m_lights, 1);
    Light* exteriorA = MakeLight(m_lights, 2);
    Light* exteriorB = MakeLight(m_lights, 0);
    // The interior light carries the level's id too and is added first, so finding exteriorB shows
    // that the search covers the exterior list alone.
    interior->m_entityId = sun;
    exteriorB->m_entityId = sun;
    for (Light* l : {interior, exteriorA, exteriorB})
        scene.AddLight(l);

    EXPECT_EQ(scene.GetTimeOfDayLight(), nullptr) << "no level info";
    const EntityID none;
    scene.SetLevelTimeOfDayLight(&none);
    EXPECT_EQ(scene.GetTimeOfDayLight(), nullptr) << "the level names no light, though exterior lights exist";
    scene.SetLevelTimeOfDayLight(&sun);
    EXPECT_EQ(scene.GetTimeOfDayLight(), exteriorB);
    EntityID other;
    DynamicEntityID::MakeDynamic(other);
    // An id that no light carries gives null; there is no fallback to some other exterior light.
    scene.SetLevelTimeOfDayLight(&other);
    EXPECT_EQ(scene.GetTimeOfDayLight(), nullptr);
}

TEST_F(SceneLightsTest, ReceiversFollowTheEntitiesOfTheScene)
{
    SceneManager& scene = SceneManager::Instance();
    LitEntity* early = AddLit("Early");
    Light* light = MakeLight(m_lights, 2);
    scene.AddLight(light);
    // Built over the tick list: the instances that take lights.
    EXPECT_EQ(light->m_receivers.GetSize(), 2);
    EXPECT_TRUE(Receives(*light, &early->m_instances[0]));
    EXPECT_FALSE(Receives(*light, &early->m_instances[2]));

    // Shown: only an entity in the octree gets receivers.
    LitEntity* late = AddLit("Late");
    PointerArray list(4);
    late->GetRenderInstances(list);
    // Takes the instances out of the octree while the entity stays in the scene, so the update
    // that follows must add nothing.
    scene.RemoveRenderInstances(list);
    scene.UpdateLightReceivers(HandleOf(late), list);
    EXPECT_FALSE(Receives(*light, &late->m_instances[0]));
    scene.AddRenderInstances(list);
    scene.UpdateLightReceivers(HandleOf(late), list);
    // Repeating the update must not add duplicates: the count stays at 4, two instances from each
    // entity, where it would otherwise reach 6.
    scene.UpdateLightReceivers(HandleOf(late), list);
    EXPECT_EQ(light->m_receivers.GetSize(), 4);
    EXPECT_TRUE(Receives(*light, &late->m_instances[1]));

    // Hidden, then removed.
    scene.RemoveLightReceivers(HandleOf(late), list);
    EXPECT_EQ(light->m_receivers.GetSize(), 2);
    // Removing the entity clears its instances from the receivers by itself, with no
    // RemoveLightReceivers call.
    scene.RemoveEntity(HandleOf(early));
    EXPECT_EQ(light->m_receivers.GetSize(), 0);
}

TEST_F(SceneLightsTest, ALightingBlockKeepsARingOfThreeWhoseFourthLightReplacesTheOldest)
{
    Light lights[4];
    LightingBlock block;
    block.Reset();
    // A light that is new to the ring gives the ring's count after adding; one already there gives
    // its zero-based index, so lights[1] returns first 2 and then 1.
    EXPECT_EQ(block.AddLight(&lights[0]), 1);
    EXPECT_EQ(block.AddLight(&lights[1]), 2);
    EXPECT_EQ(block.AddLight(&lights[1]), 1) << "a light in the ring gives its index";
    EXPECT_EQ(block.AddLight(&lights[2]), 3);
    // The ring is full, so the count stays at 3. The light overwrites slot 0, the oldest, and next
    // moves on to 1.
    EXPECT_EQ(block.AddLight(&lights[3]), 3);
    EXPECT_EQ(block.m_ringLights[0], &lights[3]);
    EXPECT_EQ(block.m_ringLights[1], &lights[1]);
    EXPECT_EQ(block.m_ringNext, 1);
    // lights[0] was pushed out just before, so it counts as new and takes slot 1 from lights[1].
    EXPECT_EQ(block.AddLight(&lights[0]), 3);
    EXPECT_EQ(block.m_ringLights[1], &lights[0]);
    EXPECT_EQ(block.m_timeOfDayLight, nullptr);
}

TEST_F(SceneLightsTest, TheLevelsTimeOfDayLightTakesItsOwnSlotAndTheLevelsAmbientStartsTheBlock)
{
    SceneManager& scene = SceneManager::Instance();
    Light sun;
    Light lamp;
    DynamicEntityID::MakeDynamic(sun.m_entityId);
    DynamicEntityID::MakeDynamic(lamp.m_entityId);
    LightingBlock block;

    // No level: the sun is a ring light like any other, the ambient black.
    block.Reset();
    EXPECT_EQ(block.AddLight(&sun), 1);
    EXPECT_EQ(block.m_timeOfDayLight, nullptr);
    EXPECT_EQ(block.m_ambientColor.w, 1.0f);
    EXPECT_EQ(block.m_ambientColor.x, 0.0f);

    const EntityID nullId;
    scene.SetLevelTimeOfDayLight(&nullId);
    block.Reset();
    EXPECT_EQ(block.AddLight(&sun), 1);
    EXPECT_EQ(block.m_ringCount, 1) << "a null time-of-day id matches no light";

    const Vector ambient(0.25f, 0.5f, 0.75f, 1.0f);
    scene.SetLevelTimeOfDayLight(&sun.m_entityId);
    scene.SetLevelAmbientColor(&ambient);
    // Dirties colour and alpha, so the checks after Reset show that it restores them and not
    // merely that they never changed.
    block.m_color = Vector(0, 0, 0, 0);
    block.m_alpha = 0.5f;
    block.Reset();
    EXPECT_EQ(block.m_ringCount, 0);
    EXPECT_EQ(block.m_alpha, 1.0f);
    EXPECT_EQ(block.m_color.w, 1.0f);
    EXPECT_EQ(block.m_ambientColor.z, 0.75f);
    EXPECT_EQ(block.AddLight(&lamp), 1);
    // The sun goes to its own slot, so the returned ring count is still the 1 that the lamp gave.
    EXPECT_EQ(block.AddLight(&sun), 1);
    EXPECT_EQ(block.m_timeOfDayLight, &sun);
    EXPECT_EQ(block.m_ringCount, 1);
    scene.SetLevelTimeOfDayLight(nullptr);
    // The ambient colour is a local as well, and this fixture's TearDown resets only the
    // time-of-day light, so it has to be cleared here.
    scene.SetLevelAmbientColor(nullptr);
}

} // namespace

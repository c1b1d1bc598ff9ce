/*
 * Builds level entities from scene documents and checks how they behave in a running scene, from
 * script actions and markers to attachments, emitters, armour and pickups. Place writes a record,
 * reads it back through the factory found for its type and adds the result to the scene; the tests
 * then drive it by direct calls, events and ticks. Entities find one another by id, so one that is
 * referred to is normally added first. A marker moves in two steps, a proposed matrix and then
 * PostTickPhysics, and what follows it is ticked after that. Handlers set up with Hear append to
 * m_heard, which the tests compare as text.
 */
#include "tests/characters/CharacterTestSupport.h"

#include "anim/AnimatedModelEntity.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "characters/cameras/CameraSplineEntity.h"
#include "characters/cameras/MarkerEntity.h"
#include "core/ActionDataRegistry.h"
#include "core/FieldReader.h"
#include "core/StringUtil.h"
#include "engine/events/Event.h"
#include "engine/scene/SpawnGroups.h"
#include "gameplay/ArmamentEntity.h"
#include "gameplay/GameActionData.h"
#include "gameplay/GameplayEntityTypes.h"
#include "gameplay/PathAttachEmitterEntities.h"
#include "gameplay/PickupEntity.h"
#include "gameplay/PlacementEntities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Parts of the type chains given to Place. A chain runs from the most derived type to the base,
// because its first name picks the factory.
constexpr const char* EntityType = "JX.Data.Level.EntityData";
constexpr const char* ModelType = "JX.Data.Level.ModelEntityData";
constexpr const char* AnimatedType = "JX.Data.Level.AnimatedModelEntityData";
constexpr const char* ScriptedType = "JX.Data.Level.ScriptedAnimatedModelEntityData";

// The number becomes the first eight hexadecimal digits, so 10 gives an id beginning with
// 0000000a. Distinct numbers give distinct ids, and the same number names the same entity wherever
// a test writes a reference.
std::string PlacedEntitiesId(int n)
{
    char text[EntityID::TextSize];
    std::snprintf(text, sizeof(text), "%08x-0000-4000-8000-0000000c0de0", static_cast<unsigned>(n));
    return text;
}

// A null handle and a handle whose entity is gone give the same text, so a log line can be built
// for either.
std::string PlacedEntitiesNameOf(EntityHandle* handle)
{
    return handle != nullptr && handle->GetEntity() != nullptr ? handle->GetEntity()->GetName() : "<none>";
}

Matrix TurnedY(float angle, const Vector& at)
{
    Matrix matrix = Matrix::MakeRotationY(angle);
    matrix.SetTranslationFromVector(at);
    return matrix;
}

// The w component is not compared, so points and directions can both be checked with this.
void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The placed entities built from documents in a scene with characters and a Lua state; the
// events heard are logged as "event first second".
class PlacedEntitiesTest : public CharacterTest {
protected:
    // The type catalogue has to be filled before Place looks a factory up. The action registry is
    // cleared and then given two kinds, so a list read in these tests knows Lua and Perlin shake
    // actions and no others.
    void SetUp() override
    {
        CharacterTest::SetUp();
        GameplayEntityTypes::Catalogue();
        ActionDataRegistry::Clear();
        ActionDataRegistry::Register(LuaActionData::Type().m_typeName, &LuaActionData::Create);
        ActionDataRegistry::Register(PerlinCameraShakeActionData::Type().m_typeName,
                                     &PerlinCameraShakeActionData::Create);
    }

    // Entities go newest first, so one that refers to others leaves before them. The loop ends
    // because RemoveEntity also takes the entity out of m_entities.
    void TearDown() override
    {
        while (!m_entities.empty())
            RemoveEntity(m_entities.back().get());
        ActionDataRegistry::Clear();
        CharacterTest::TearDown();
    }

    // Adds the entity with its record's block as given (id and name from the arguments).
    template <typename T>
    T* Place(const std::string& name, const std::vector<std::string>& chain, int n, const Fields& fields = nullptr,
             EntityDataBlock block = {})
    {
        // The id, name and lookup flag in the block are overwritten here, so callers use the block
        // just for the world matrix and the enable flag.
        DocumentWriter doc("Scene");
        block.id = PlacedEntitiesId(n);
        block.name = name;
        block.lookupFlag = 1;
        // One node comes back per type in the chain, in the same order: parts[0] takes the fields
        // of the most derived type and parts[1] those of its base. A field written to the wrong
        // part would not be found by the type that reads it.
        const Parts parts = AddEntityRecord(doc, doc.Root(), name, chain, block);
        if (fields)
            fields(doc, parts);
        LoadedRecord loaded(doc);
        EXPECT_TRUE(loaded.Select(name.c_str()));
        // A type missing from the catalogue fails the test here and gives null, so the callers
        // check the result before using it.
        const EntityTypeFactory* type = EntityTypeFactory::FindCatalogued(chain[0].c_str());
        EXPECT_NE(type, nullptr) << chain[0];
        if (type == nullptr)
            return nullptr;
        // The factory creates the record, so Read fills the fields of the derived type and not
        // just the common ones. Ownership then passes on to AddRecord.
        std::unique_ptr<EntityData> data(type->CreateEntityData());
        data->Read(loaded.doc);
        return dynamic_cast<T*>(AddRecord(std::move(data), chain[0]));
    }

    static EntityDataBlock At(const Matrix& world, uint32_t enabledAtStart = 1)
    {
        EntityDataBlock block;
        // The matrix is copied as 16 consecutive floats starting at its first element.
        block.worldMatrix.assign(&world.m[0][0], &world.m[0][0] + 16);
        block.enabledAtStart = enabledAtStart;
        return block;
    }

    MarkerEntity* AddMarker(const std::string& name, int n, const Matrix& world = Matrix::Identity)
    {
        return Place<MarkerEntity>(name, {MarkerEntityData::TypeName, EntityType}, n, nullptr, At(world));
    }

    // The function returns void because the ASSERT macros leave it with a plain return, so a
    // missing channel or event ends the set-up here without stopping the caller.
    void Hear(EventChannel* channel, const char* event)
    {
        class Logger final : public EventHandler {
        public:
            Logger(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) { }
            void Invoke(const EventPayload& payload) override
            {
                // Arguments have to be read in the order they were packed: an entity first, then a
                // float for ApplyHealth or a second entity for the other events. The float is cut
                // to a whole number, so 25.0 is logged as "25".
                EventArgsReader reader(payload.m_block, payload.m_size);
                EntityHandle* first = EventArgs::ReadEntity(reader);
                std::string line = m_name + " " + PlacedEntitiesNameOf(first);
                line += ' ';
                if (m_name == "ApplyHealth")
                    line += std::to_string(static_cast<int>(EventArgs::ReadFloat(reader)));
                else
                    line += PlacedEntitiesNameOf(EventArgs::ReadEntity(reader));
                m_log->push_back(line);
            }
            // Handlers match by identity, so two loggers on the same event count as different.
            bool Matches(const EventHandler* candidate) const override { return candidate == this; }

        private:
            std::vector<std::string>* m_log;
            std::string m_name;
        };
        ASSERT_NE(channel, nullptr);
        Event* found = channel->FindEvent(event);
        ASSERT_NE(found, nullptr) << event;
        // The logger holds a pointer to m_heard, so the event must not fire after the fixture is
        // gone.
        found->AddHandler(new Logger(&m_heard, event));
    }

    std::vector<std::string> m_heard;
};

// Actions and their registry.

TEST_F(PlacedEntitiesTest, ThreeHundredNamesKeepEveryLookupAfterTheBucketsDouble)
{
    // The kinds registered in SetUp are dropped, so the count below is exactly the 300 added here.
    ActionDataRegistry::Clear();
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back("JX.Data.Test" + std::to_string(i) + "ActionData");
    // Neighbouring names get different creators, even numbers Lua and odd ones Perlin, so a lookup
    // that lands on the entry next to the right one is noticed.
    ActionData* (*creators[2])() = {&LuaActionData::Create, &PerlinCameraShakeActionData::Create};
    for (int i = 0; i < 300; ++i)
        ActionDataRegistry::Register(names[i].c_str(), creators[i % 2]);
    EXPECT_EQ(ActionDataRegistry::GetCount(), 300);
    EXPECT_GE(ActionDataRegistry::GetBucketCount(), 256);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(ActionDataRegistry::Find(names[i].c_str()), creators[i % 2]) << names[i];
    // The first name past the registered range must not be found, although it differs from the
    // others just in its number.
    EXPECT_EQ(ActionDataRegistry::Find("JX.Data.Test300ActionData"), nullptr);
}

TEST_F(PlacedEntitiesTest, TheKindsHaveDistinctIdsAndCloneTheirFields)
{
    EXPECT_NE(LuaActionData::Type().m_typeId, PerlinCameraShakeActionData::Type().m_typeId);
    EXPECT_NE(LuaActionData::Type().m_typeId, ScreenCameraShakeActionData::Type().m_typeId);
    EXPECT_NE(PerlinCameraShakeActionData::Type().m_typeId, ScreenCameraShakeActionData::Type().m_typeId);
    EXPECT_EQ(PerlinCameraShakeActionData().m_viewport, -1);

    LuaActionData lua;
    StringCopy(lua.m_functionName, "Fire", sizeof(lua.m_functionName));
    // Clone hands over a new object that the caller owns. The type id is checked before the
    // static_cast below, which relies on it.
    std::unique_ptr<ActionData> copy(lua.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTypeId(), LuaActionData::Type().m_typeId);
    EXPECT_STREQ(static_cast<LuaActionData*>(copy.get())->m_functionName, "Fire");
}

// An "Actions" list read from a document: Lua actions on assets, an unknown kind between them.
class ActionListTest : public PlacedEntitiesTest {
protected:
    // A null asset or an empty function leaves that field out of the document altogether.
    struct Spec
    {
        const char* type;
        const char* asset;
        std::string function;
    };

    std::vector<std::unique_ptr<ActionData>> ReadList(const std::vector<Spec>& specs)
    {
        DocumentWriter doc("Owner");
        const DocumentWriter::NodeId list = doc.AddEnumerable(doc.Root(), "Actions");
        for (const Spec& spec : specs) {
            const DocumentWriter::NodeId element = doc.AddObject(list, "Element", spec.type);
            // The reference is written with a ".Lua" ending while Load gets the bare name. The
            // tests rely on both leading to the same script.
            if (spec.asset != nullptr)
                doc.AddAssetReference(element, "LuaAsset", std::string(spec.asset) + ".Lua");
            if (!spec.function.empty())
                doc.AddString(element, "FunctionName", spec.function);
            doc.AddSingle(element, "Time", 0.0f);
        }
        LoadedRecord loaded(doc);
        loaded.doc.SelectRoot();
        PointerArray read;
        read.Init(4);
        FieldReader(loaded.doc).ReadActionList(read);
        std::vector<std::unique_ptr<ActionData>> out;
        // The list holds raw pointers to new actions. Wrapping them here makes the test their
        // owner.
        for (int32_t i = 0; i < read.GetSize(); ++i)
            out.emplace_back(static_cast<ActionData*>(read[i]));
        return out;
    }
};

TEST_F(ActionListTest, AnUnknownKindIsSkippedAndAChunkRunsOncePerAsset)
{
    Load("Shared", "Note('chunk') function First() Note('first') end function Second() Note('second') end");
    Load("Alone", "Note('alone')");
    // The unknown kind is dropped, so four of the five elements remain. The first runs Alone's
    // chunk. "First" runs Shared's chunk before its function, "Second" finds the chunk already run
    // and just calls its function, and the missing asset does nothing.
    const auto actions = ReadList({
        {"JX.Data.LuaActionData", "Alone", ""},
        {"JX.Data.UnknownActionData", "Shared", "First"},
        {"JX.Data.LuaActionData", "Shared", "First"},
        {"JX.Data.LuaActionData", "Shared", "Second"},
        {"JX.Data.LuaActionData", "Missing", "First"},
    });
    ASSERT_EQ(actions.size(), 4u);
    for (const auto& action : actions)
        action->Execute();
    // This action names no function and its chunk has already run, so executing it again adds no
    // word to the log.
    actions[0]->Execute();
    // "alone" comes first even though Shared was loaded before it: loading does not run a chunk,
    // the first action that uses it does.
    EXPECT_EQ(Take(), "alone chunk first second");
}

TEST_F(ActionListTest, ANameThatWouldBeCutCallsNothing)
{
    Load("Shared", "function Fire() Note('fire') end");
    // The script defines a function whose name is the first 63 letters of the 64-letter one in the
    // action. If the name were cut to fit, that function would be called and note "cut".
    const std::string longName(64, 'F');
    Run("function " + longName.substr(0, 63) + "() Note('cut') end");
    const auto actions = ReadList({{"JX.Data.LuaActionData", "Shared", longName}});
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(static_cast<LuaActionData*>(actions[0].get())->m_refused);
    actions[0]->Execute();
    EXPECT_EQ(Take(), "");

    // A script whose chunk name does not fit the manager's buffer never runs a cut chunk.
    const std::string asset(92, 'A');
    // The last argument is the length of the script text without its terminator. The script is
    // loaded directly here, not through the Load helper, so its reference is given back at the end
    // of the test.
    ASSERT_TRUE(Scripts().LoadScript(asset.c_str(), "Note('cut')", 11));
    LuaActionData::RunChunkOnce(asset.c_str());
    EXPECT_EQ(Take(), "");
    Scripts().ReleaseScriptReference(asset.c_str());
}

TEST_F(PlacedEntitiesTest, AShakeOfTimeZeroBeginsAndEndsAtOnce)
{
    SceneManager::Instance().CreateViewport("MainViewport");
    std::unique_ptr<CameraBehaviorEntity> camera(CameraBehaviorEntity::CreateMainCamera());
    ASSERT_NE(camera, nullptr);
    // The action is given no camera: Execute finds the main one, so that camera has to exist by
    // now.
    PerlinCameraShakeActionData perlin;
    perlin.m_speed = 2.0f;
    perlin.Execute();
    ASSERT_NE(camera->GetPerlinShake(), nullptr);
    // No tick has passed since Execute, so the shake still counts as active although its duration
    // is 0.
    EXPECT_EQ(camera->GetPerlinShake()->m_active, 1);
    EXPECT_FLOAT_EQ(camera->GetPerlinShake()->m_duration, 0.0f);
    EXPECT_FLOAT_EQ(camera->GetPerlinShake()->m_speed, 2.0f);
    ScreenCameraShakeActionData screen;
    screen.m_scale = Vector(1.0f, 1.0f, 0.0f, 0.0f);
    screen.Execute();
    EXPECT_FLOAT_EQ(camera->GetScreenShake()->m_duration, 0.0f);
    // The test owns this camera itself and it is not in m_entities, so TearDown would not take it
    // out of the scene. That has to happen before the unique_ptr destroys it.
    camera->Uninitialize();
    SceneManager::Instance().RemoveEntity(HandleOf(camera.get()));
}

// Markers, containers, controllers, gravity and spawn points.

TEST_F(PlacedEntitiesTest, AMarkerCommitsItsProposedMatrixAndTheCameraSplineIsOne)
{
    MarkerEntity* marker = AddMarker("Mark", 1, TurnedY(0.5f, Vector(1.0f, 2.0f, 3.0f, 1.0f)));
    ASSERT_NE(marker, nullptr);
    ExpectNear(marker->GetPosition(), Vector(1.0f, 2.0f, 3.0f, 1.0f));
    // A proposed position does not show in GetPosition yet: the marker stays at (1, 2, 3) until
    // PostTickPhysics commits (4, 5, 6).
    marker->SetProposedPosition(4.0f, 5.0f, 6.0f);
    ExpectNear(marker->GetPosition(), Vector(1.0f, 2.0f, 3.0f, 1.0f));
    marker->PostTickPhysics();
    ExpectNear(marker->GetPosition(), Vector(4.0f, 5.0f, 6.0f, 1.0f));

    // The relation holds one way: a camera spline passes as a marker, but a plain marker does not
    // pass as a spline. The type check needs no scene, so a local object will do.
    CameraSplineEntity spline;
    EXPECT_TRUE(spline.IsA(MarkerEntity::TypeDescriptor()));
    EXPECT_TRUE(spline.IsA(CameraSplineEntity::TypeDescriptor()));
    EXPECT_FALSE(marker->IsA(CameraSplineEntity::TypeDescriptor()));
}

TEST_F(PlacedEntitiesTest, AContainerActsOnlyOnItsNodes)
{
    // A and B have the ids 1 and 2 that the container lists. C has id 3 and stays outside until
    // AddNode.
    MarkerEntity* a = AddMarker("A", 1);
    MarkerEntity* b = AddMarker("B", 2);
    MarkerEntity* c = AddMarker("C", 3);
    // Both boxes list the same nodes. The first is placed with the enable flag off, so placing it
    // does not hide what the calls below do; the second has it on.
    auto container = [&](int n, uint32_t enabledAtStart) {
        return Place<EntityContainerEntity>(
            "Box" + std::to_string(n), {EntityContainerEntityData::TypeName, EntityType}, n,
            [](DocumentWriter& doc, const Parts& parts) {
                const DocumentWriter::NodeId nodes = doc.AddEnumerable(parts[0], "Nodes");
                doc.AddGuid(nodes, "Element", PlacedEntitiesId(1));
                doc.AddGuid(nodes, "Element", PlacedEntitiesId(2));
            },
            At(Matrix::Identity, enabledAtStart));
    };
    EntityContainerEntity* box = container(10, 0);
    ASSERT_NE(box, nullptr);
    box->DisableAll();
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_FALSE(b->IsEnabled());
    // C is disabled beforehand, so that enabling it by entity or by name would show if the
    // container acted on something that is not its node.
    c->Enable(false);
    box->EnableNode(c);
    box->EnableNodeByName("C");
    box->EnableNodeByName("Nobody");
    EXPECT_FALSE(c->IsEnabled()) << "not a node";
    // The name is found in any letter case: "a" enables the marker "A".
    box->EnableNodeByName("a");
    EXPECT_TRUE(a->IsEnabled());
    box->DisableNode(a->GetEntityID());
    EXPECT_FALSE(a->IsEnabled());
    box->EnableAll();
    EXPECT_TRUE(a->IsEnabled());
    EXPECT_TRUE(b->IsEnabled());
    EXPECT_TRUE(box->IsEnabled());
    // Once added, C obeys the same call that had no effect on it before.
    box->AddNode(c);
    box->EnableNode(c);
    EXPECT_TRUE(c->IsEnabled());

    // The nodes are switched off first, so the checks below can be met just by the second box
    // enabling them as it is placed.
    box->DisableAll();
    container(11, 1);
    EXPECT_TRUE(a->IsEnabled()) << "enabled at start";
    EXPECT_TRUE(b->IsEnabled());
}

TEST_F(PlacedEntitiesTest, AControllerWithoutANodeATreeOrADefaultStartStaysDisabled)
{
    // The z of 5 marks the place that the controllers save at start-up and that Restart is to
    // bring back.
    MarkerEntity* node = AddMarker("Node", 1, TurnedY(0.0f, Vector(0.0f, 0.0f, 5.0f, 1.0f)));
    struct Case
    {
        const char* name;
        std::string node;
        bool started;
    };
    // All three name a tree that does not exist, so none gets a tree instance. Id 99 is not in the
    // scene, which makes NoNode the one case without a controlled node.
    const Case cases[] = {
        {"NoDefaultStart", PlacedEntitiesId(1), false},
        {"NoNode", PlacedEntitiesId(99), true},
        {"NoTree", PlacedEntitiesId(1), true},
    };
    int n = 20;
    for (const Case& c : cases) {
        auto* controller = Place<ControllerEntity>(
            c.name, {ControllerEntityData::TypeName, EntityType}, n++, [&](DocumentWriter& doc, const Parts& parts) {
                doc.AddGuid(parts[0], "ControlledNode", c.node);
                doc.AddBoolean(parts[0], "StartedByDefault", c.started);
                doc.AddAssetReference(parts[0], "AnimTreeAsset", "Missing.AnimTree");
            });
        ASSERT_NE(controller, nullptr) << c.name;
        EXPECT_FALSE(controller->IsEnabled()) << c.name;
        EXPECT_FALSE(controller->HasTreeInstance()) << c.name;
        EXPECT_EQ(controller->GetControlledNode() != nullptr, c.node == PlacedEntitiesId(1)) << c.name;
    }

    // Restart puts the node back at its saved matrix and enables the controller.
    auto* controller = static_cast<ControllerEntity*>(m_entities[m_entities.size() - 3].get());
    // The controller is third from the end of m_entities, that is NoDefaultStart, whose node
    // exists. This index holds as long as the three controllers are the last entities added. The
    // node is moved away first, so its return to (0, 0, 5) can be seen.
    node->SetProposedPosition(9.0f, 9.0f, 9.0f);
    controller->Restart(HandleOf(controller));
    // Restart enables the controller even though it has no tree.
    EXPECT_TRUE(controller->IsEnabled());
    ExpectNear(node->GetProposedPosition(), Vector(0.0f, 0.0f, 5.0f, 1.0f));
    // A matrix output named "Transform" moves the node's proposed matrix.
    const Matrix step = TurnedY(0.0f, Vector(1.0f, 0.0f, 0.0f, 1.0f));
    // The matrix is a step on top of the present place, not a target: (0, 0, 5) and a step of (1,
    // 0, 0) give (1, 0, 5). It is passed as a pointer to its first float.
    controller->ApplyOutput(ControllerEntity::OutputMatrix, "Transform", &step.m[0][0]);
    ExpectNear(node->GetProposedPosition(), Vector(1.0f, 0.0f, 5.0f, 1.0f));
}

TEST_F(PlacedEntitiesTest, GravityReadsItsDefaults)
{
    // No field callback is given, so the record carries neither value and both read as 1.
    auto* plain = Place<GravityEntity>("Plain", {GravityEntityData::TypeName, EntityType}, 30);
    auto* heavy = Place<GravityEntity>("Heavy", {GravityEntityData::TypeName, EntityType}, 31,
                                       [](DocumentWriter& doc, const Parts& parts) {
                                           doc.AddSingle(parts[0], "Gravity", 9.8f);
                                           doc.AddSingle(parts[0], "OrbitalRadius", 200.0f);
                                       });
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(heavy, nullptr);
    EXPECT_FLOAT_EQ(plain->GetGravity(), 1.0f);
    EXPECT_FLOAT_EQ(plain->GetOrbitalRadius(), 1.0f);
    EXPECT_FLOAT_EQ(heavy->GetGravity(), 9.8f);
    EXPECT_FLOAT_EQ(heavy->GetOrbitalRadius(), 200.0f);
    // Unlike a marker, this entity shows the proposed position at once, without PostTickPhysics.
    heavy->SetProposedPosition(1.0f, 2.0f, 3.0f);
    ExpectNear(heavy->GetPosition(), Vector(1.0f, 2.0f, 3.0f, 1.0f));
}

TEST_F(PlacedEntitiesTest, SpawnPicksFollowTheGroupsAndLeaveWithTheirPoints)
{
    // The groups are shared between tests. Points left from an earlier one would make the random
    // picks below unpredictable.
    SpawnGroups::ResetForTests();
    auto point = [&](const char* name, int n, const char* group, float x) {
        return Place<SpawnPointEntity>(
            name, {SpawnPointEntityData::TypeName, ModelType, EntityType}, n,
            [=](DocumentWriter& doc, const Parts& parts) {
                if (group != nullptr)
                    doc.AddEnum(parts[0], "SpawnGroupId", group);
            },
            At(TurnedY(0.0f, Vector(x, 0.0f, 0.0f, 1.0f))));
    };
    SpawnPointEntity* a = point("PointA", 40, "SpawnGroup_A", 7.0f);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetSpawnGroup(), SpawnGroup_A);
    EXPECT_TRUE(a->IsA(ModelEntity::TypeDescriptor()));
    SpawnGroups& groups = SpawnGroups::Instance();
    Vector at = Vector::ZeroVector;
    // A group without points reports failure. SpawnGroup_None, in contrast, picks from any group,
    // and with a single point in the scene the random pick must return its x of 7.
    EXPECT_FALSE(groups.PickRandomPoint(SpawnGroup_C, at));
    ASSERT_TRUE(groups.PickRandomPoint(SpawnGroup_None, at));
    EXPECT_FLOAT_EQ(at.x, 7.0f);

    // A name outside the known groups and an absent field both read as None. Letter case matters
    // here: "spawngroup_a" is not taken for SpawnGroup_A.
    for (const char* text : {"SpawnGroup_G", "spawngroup_a", static_cast<const char*>(nullptr)})
        EXPECT_EQ(point("Odd", 41, text, 0.0f)->GetSpawnGroup(), SpawnGroup_None) << (text ? text : "absent");
    EXPECT_EQ(point("PointF", 42, "SpawnGroup_F", 0.0f)->GetSpawnGroup(), SpawnGroup_F);

    // Other points are still in the scene, so the count is compared with its value before the
    // removal. A was the last point of its group, which is then empty and fails to pick.
    const int32_t count = groups.GetCount();
    RemoveEntity(a);
    EXPECT_EQ(groups.GetCount(), count - 1);
    EXPECT_EQ(groups.GetGroupSize(SpawnGroup_A), 0);
    EXPECT_FALSE(groups.PickRandomPoint(SpawnGroup_A, at)) << "the point left with its entity";
}

// AI paths, attach entities and particle emitters.

TEST_F(PlacedEntitiesTest, APathsRadiusIsAtLeastHalfAndItsWorldPathFollowsCommits)
{
    struct Case
    {
        float radius;
        float expected;
    };
    // 0.2 is raised to 0.5 and 2 is kept. The NaN case matters because comparisons with NaN are
    // false, so a plain "less than 0.5" test would let it through.
    const Case cases[] = {{0.2f, 0.5f}, {std::numeric_limits<float>::quiet_NaN(), 0.5f}, {2.0f, 2.0f}};
    int n = 50;
    for (const Case& c : cases) {
        auto* path = Place<AIPathEntity>(
            "Path" + std::to_string(n), {AIPathEntityData::TypeName, EntityType}, n,
            [&](DocumentWriter& doc, const Parts& parts) {
                doc.AddSingle(parts[0], "NodeRadius", c.radius);
                doc.AddSingle(parts[0], "TetherDistance", 30.0f);
                doc.AddColor(parts[0], "EditorColor", 0xFF00FF00u);
                const DocumentWriter::NodeId spline = doc.AddObject(parts[0], "Path", "JX.Data.Common.Spline");
                // The numbers are the points (0, 0, 0), (1, 0, 0) and (2, 0, 0) in the entity's
                // own space. Placed at x = 10 the last one lies at 12 in the world, and after the
                // move to 20 is committed, at 22, while the local path keeps its 2.
                doc.AddVector3Array(spline, "Vertices", {0, 0, 0, 1, 0, 0, 2, 0, 0});
            },
            At(TurnedY(0.0f, Vector(10.0f, 0.0f, 0.0f, 1.0f))));
        ++n;
        ASSERT_NE(path, nullptr);
        EXPECT_FLOAT_EQ(path->GetNodeRadius(), c.expected);
        EXPECT_FLOAT_EQ(path->GetTetherDistance(), 30.0f);
        EXPECT_EQ(path->GetEditorColor(), 0xFF00FF00u);
        ASSERT_EQ(path->GetWorldPath().GetCount(), 3);
        EXPECT_FLOAT_EQ(path->GetWorldPath().GetPoints()[2].x, 12.0f);
        path->SetProposedPosition(20.0f, 0.0f, 0.0f);
        path->PostTickPhysics();
        EXPECT_FLOAT_EQ(path->GetWorldPath().GetPoints()[2].x, 22.0f);
        EXPECT_FLOAT_EQ(path->GetLocalPath().GetPoints()[2].x, 2.0f);
    }
}

class AttachTest : public PlacedEntitiesTest {
protected:
    // The entity attaches what has id 2 and tries 404, which no test adds. The callers place the
    // held marker with id 2 beforehand, and the source too unless its absence is what they test.
    AttachEntity* Attach(int n, const char* type, const std::string& source, const std::string& bone = "")
    {
        return Place<AttachEntity>("Attach" + std::to_string(n), {AttachEntityData::TypeName, EntityType}, n,
                                   [&](DocumentWriter& doc, const Parts& parts) {
                                       if (type != nullptr)
                                           doc.AddEnum(parts[0], "AttachType", type);
                                       const DocumentWriter::NodeId list =
                                           doc.AddEnumerable(parts[0], "AttachedEntities");
                                       doc.AddGuid(list, "Element", PlacedEntitiesId(2));
                                       doc.AddGuid(list, "Element", PlacedEntitiesId(404));
                                       doc.AddGuid(parts[0], "SourceEntity", source);
                                       if (!bone.empty())
                                           doc.AddString(parts[0], "BoneName", bone);
                                   });
    }
};

TEST_F(AttachTest, TheTypesPlaceTheAttachedEntityAsTheSourceMoves)
{
    struct Case
    {
        const char* type;
        int32_t expected;
    };
    // An absent type and an unknown name both fall back to FullTransform.
    const Case cases[] = {{"PositionOnly", AttachEntity::PositionOnly},
                          {"FullTransform", AttachEntity::FullTransform},
                          {nullptr, AttachEntity::FullTransform},
                          {"Sideways", AttachEntity::FullTransform}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type != nullptr ? c.type : "absent");
        MarkerEntity* source = AddMarker("Source", 1, TurnedY(0.0f, Vector(0.0f, 0.0f, 0.0f, 1.0f)));
        MarkerEntity* held = AddMarker("Held", 2, TurnedY(0.3f, Vector(0.0f, 0.0f, 2.0f, 1.0f)));
        AttachEntity* attach = Attach(60, c.type, PlacedEntitiesId(1));
        ASSERT_NE(attach, nullptr);
        EXPECT_EQ(attach->GetAttachType(), c.expected);
        EXPECT_EQ(attach->GetAttachmentCount(), 1) << "the listed id not in the scene is left out";
        EXPECT_GT(attach->GetTickOrder(), source->GetTickOrder());

        // The source turns a quarter about y and moves 5 along x.
        source->SetProposedWorldMatrix(TurnedY(1.5707964f, Vector(5.0f, 0.0f, 0.0f, 1.0f)));
        // The marker's world matrix changes just at this commit, so it has to come before the
        // attach entity ticks.
        source->PostTickPhysics();
        attach->Tick(0.0f);
        Matrix world;
        held->GetWorldMatrix(world);
        if (c.expected == AttachEntity::PositionOnly) {
            // The offset (0, 0, 2) is added to the source's new place as it is: the quarter turn
            // affects neither the position nor the orientation of the held marker.
            ExpectNear(world.GetTranslation(), Vector(5.0f, 0.0f, 2.0f, 1.0f));
            {
                SCOPED_TRACE("keeps its orientation");
                ExpectNear(world.GetRight(), Matrix::MakeRotationY(0.3f).GetRight());
            }
        } else {
            // Both turns are about y, so their angles add up: the held marker's own 0.3 plus the
            // source's quarter turn.
            const Matrix expected = TurnedY(0.3f + 1.5707964f, Vector::ZeroVector);
            ExpectNear(world.GetRight(), expected.GetRight());
            // The offset turns with the source, so the held marker ends two units from (5, 0, 0)
            // along x and no longer along z.
            const Vector turned = Matrix::TransformPoint(TurnedY(1.5707964f, Vector(5.0f, 0.0f, 0.0f, 1.0f)),
                                                         Vector(0.0f, 0.0f, 2.0f, 1.0f));
            ExpectNear(world.GetTranslation(), turned);
        }
        // The next case uses the same ids, so the scene has to be empty before it starts.
        while (!m_entities.empty())
            RemoveEntity(m_entities.back().get());
    }
}

TEST_F(AttachTest, ASourceNotInTheSceneAttachesNothingUntilSetSourceNamesOne)
{
    // The attach entity below names id 77, which is not in the scene. The held marker exists, but
    // without a source it is not attached and the tick leaves it alone.
    MarkerEntity* held = AddMarker("Held", 2, TurnedY(0.0f, Vector(0.0f, 0.0f, 2.0f, 1.0f)));
    AttachEntity* attach = Attach(61, "FullTransform", PlacedEntitiesId(77));
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(attach->GetAttachmentCount(), 0);
    attach->Tick(0.0f);
    ExpectNear(held->GetPosition(), Vector(0.0f, 0.0f, 2.0f, 1.0f));

    // The source joins the scene after the attach entity, which does not pick it up by itself:
    // SetSource has to name it.
    MarkerEntity* source = AddMarker("Source", 1, TurnedY(0.0f, Vector(1.0f, 0.0f, 0.0f, 1.0f)));
    // A null source: the entities are attached against the identity, keeping where they are.
    attach->GetChannel()->SendEventEntity("SetSource", HandleOf(attach));
    EXPECT_EQ(attach->GetAttachmentCount(), 1);
    attach->Tick(0.0f);
    ExpectNear(held->GetPosition(), Vector(0.0f, 0.0f, 2.0f, 1.0f));
    // The buffer is zeroed because the whole block is sent, not just the two handles packed into
    // it. The receiver's handle goes first and the new source second, the order in which SetSource
    // takes them.
    alignas(4) uint8_t block[EventChannel::SendBufferSize] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackPointer(writer, HandleOf(attach));
    EventArgs::PackPointer(writer, HandleOf(source));
    attach->GetChannel()->SendEvent("SetSource", block, sizeof(block));
    // Naming a new source keeps the one attachment and does not add a second.
    EXPECT_EQ(attach->GetAttachmentCount(), 1);
    EXPECT_EQ(attach->GetSource(), HandleOf(source));
    // The source moves from x = 1 to x = 3 and the held marker lands at (3, 0, 2): the new place
    // plus the old offset (0, 0, 2). An offset taken afresh against the source at x = 1 would have
    // given (2, 0, 2).
    source->SetProposedPosition(3.0f, 0.0f, 0.0f);
    source->PostTickPhysics();
    attach->Tick(0.0f);
    {
        SCOPED_TRACE("the offset taken against the identity stays");
        ExpectNear(held->GetPosition(), Vector(3.0f, 0.0f, 2.0f, 1.0f));
    }
}

TEST_F(AttachTest, ABoneTheSourceDoesNotHaveFollowsTheSourcesWorldMatrix)
{
    const Matrix start = TurnedY(0.0f, Vector(1.0f, 0.0f, 0.0f, 1.0f));
    const Matrix moved = TurnedY(1.5707964f, Vector(5.0f, 0.0f, 0.0f, 1.0f));
    struct Case
    {
        // Each case places a different entity type, so the creation is kept as a function that
        // returns the common base.
        const char* what;
        std::function<Entity*()> add;
    };
    const Case cases[] = {
        {"a plain model",
         [&] {
             return Place<ModelEntity>("Source", {ModelType, EntityType}, 1, nullptr, At(start));
         }},
        {"an animated model without a skeleton",
         [&] {
             return Place<AnimatedModelEntity>("Source", {AnimatedType, ModelType, EntityType}, 1, nullptr, At(start));
         }},
        {"a character without bones",
         [&] {
             return Place<CharacterEntity>("Source", {CharacterEntityData::TypeName, ModelType}, 1, nullptr, At(start));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entity* source = c.add();
        ASSERT_NE(source, nullptr);
        // The marker stands two units along z from the source's start at x = 1, so the offset to
        // be carried along is (0, 0, 2).
        MarkerEntity* held = AddMarker("Held", 2, TurnedY(0.0f, Vector(1.0f, 0.0f, 2.0f, 1.0f)));
        AttachEntity* attach = Attach(65, "FullTransform", PlacedEntitiesId(1), "Muzzle");
        ASSERT_NE(attach, nullptr);
        // The missing bone must not cost the attachment: the entity is attached and follows the
        // source's world matrix.
        ASSERT_EQ(attach->GetAttachmentCount(), 1);
        source->SetProposedWorldMatrix(moved);
        source->PostTickPhysics();
        attach->Tick(0.0f);
        Matrix world;
        held->GetWorldMatrix(world);
        ExpectNear(world.GetTranslation(), Matrix::TransformPoint(moved, Vector(0.0f, 0.0f, 2.0f, 1.0f)));
        // The held marker had no turn of its own, so after the move its axes equal the source's.
        ExpectNear(world.GetRight(), moved.GetRight());
        while (!m_entities.empty())
            RemoveEntity(m_entities.back().get());
    }
}

TEST_F(AttachTest, ABoneNameTooLongIsRefusedNotCut)
{
    AddMarker("Source", 1);
    AddMarker("Held", 2);
    // 64 characters are refused and the name reads as null, while 63 fit and are kept whole. A
    // shortened name could match a different bone.
    EXPECT_STREQ(Attach(62, nullptr, PlacedEntitiesId(1), std::string(64, 'B'))->GetBoneName(), nullptr);
    EXPECT_STREQ(Attach(63, nullptr, PlacedEntitiesId(1), std::string(63, 'B'))->GetBoneName(),
                 std::string(63, 'B').c_str());
}

TEST_F(AttachTest, PointAtTurnsTowardsTheSourceExceptWhenClose)
{
    // The source stands 0.05 above the held marker, too close to give a dependable direction.
    MarkerEntity* source = AddMarker("Source", 1, TurnedY(0.0f, Vector(0.0f, 0.05f, 0.0f, 1.0f)));
    MarkerEntity* held = AddMarker("Held", 2, TurnedY(0.4f, Vector::ZeroVector));
    AttachEntity* attach = Attach(64, "PointAt", PlacedEntitiesId(1));
    ASSERT_NE(attach, nullptr);
    attach->Tick(0.0f);
    Matrix world;
    held->GetWorldMatrix(world);
    {
        SCOPED_TRACE("within 0.1: orientation kept");
        ExpectNear(world.GetRight(), Matrix::MakeRotationY(0.4f).GetRight());
    }

    // Straight above: the basis is made with the reference (0, 1, -1).
    source->SetProposedPosition(0.0f, 10.0f, 0.0f);
    source->PostTickPhysics();
    attach->Tick(0.0f);
    held->GetWorldMatrix(world);
    // Looking straight up is parallel to the usual up axis, and their cross product would be zero.
    // With this reference the right axis comes out as (1, 0, 0), and up, the cross product of look
    // and right, as (0, 0, -1).
    const Vector reference = Vector::Normalize(Vector(0.0f, 1.0f, -1.0f, 0.0f));
    const Vector look(0.0f, 1.0f, 0.0f, 0.0f);
    const Vector right = Vector::Normalize(Vector::Cross(reference, look));
    ExpectNear(world.GetLook(), look);
    ExpectNear(world.GetRight(), right);
    ExpectNear(world.GetUp(), Vector::Normalize(Vector::Cross(look, right)));
}

TEST_F(PlacedEntitiesTest, EmittersStartAndStopAndTheListGrowsByTen)
{
    auto emitter = [&](const std::string& name, int n, uint32_t enabledAtStart) {
        return Place<ParticleEmitterEntity>(name, {ParticleEmitterEntityData::TypeName, EntityType}, n, nullptr,
                                            At(Matrix::Identity, enabledAtStart));
    };
    // The emitter list is shared by all emitters, so counts are compared with the number present
    // before this test.
    const int32_t before = ParticleEmitterEntity::GetEmitterCount();
    ParticleEmitterEntity* idle = emitter("Idle", 70, 0);
    ASSERT_NE(idle, nullptr);
    EXPECT_FALSE(idle->IsEnabled()) << "enable-at-start cleared";
    EXPECT_FALSE(idle->IsEmitterOn());
    idle->GetChannel()->SendEventEntity("Start", HandleOf(idle));
    EXPECT_TRUE(idle->IsEnabled()) << "without an asset Start only enables";
    EXPECT_FALSE(idle->IsEmitterOn());
    // The second call checks that stopping an emitter that is already stopped changes nothing.
    idle->Stop();
    idle->Stop();
    EXPECT_FALSE(idle->IsEnabled());

    for (int i = 0; i < 24; ++i)
        emitter("Spark" + std::to_string(i), 71 + i, 1);
    EXPECT_EQ(ParticleEmitterEntity::GetEmitterCount(), before + 25);
    // In steps of ten, 25 emitters need room for 30. The exact figure relies on at most five
    // having been listed before.
    EXPECT_EQ(ParticleEmitterEntity::GetListCapacity(), 30);
    // Each emitter is searched for by name after the list has grown, so an entry lost while
    // growing would be noticed. The search uses lower case because names compare without regard to
    // it.
    for (int i = 0; i < 24; ++i) {
        const std::string name = "spark" + std::to_string(i);
        bool found = false;
        for (int32_t k = 0; k < ParticleEmitterEntity::GetEmitterCount() && !found; ++k)
            found = strcasecmp(ParticleEmitterEntity::GetEmitter(k)->GetName(), name.c_str()) == 0;
        EXPECT_TRUE(found) << name;
    }
    RemoveEntity(idle);
    EXPECT_EQ(ParticleEmitterEntity::GetEmitterCount(), before + 24);
}

// Armaments and pickups.

TEST_F(PlacedEntitiesTest, ArmourReadsItsResistancesAndPickupTakesItOutOfPlay)
{
    // parts[0] takes the armour's own resistances and parts[1] the fields it shares with other
    // armaments.
    auto* armor = Place<ArmorEntity>(
        "Plate", {ArmorEntityData::TypeName, ArmamentEntityData::TypeName, AnimatedType, ModelType, EntityType}, 80,
        [](DocumentWriter& doc, const Parts& parts) {
            doc.AddSingle(parts[0], "Piercing", 0.25f);
            doc.AddSingle(parts[0], "Sonic", 0.75f);
            doc.AddString(parts[1], "DisplayName", "Plate");
            doc.AddBoolean(parts[1], "EnabledForRanger", true);
            doc.AddInt32(parts[1], "LevelRequirement", 3);
        });
    ASSERT_NE(armor, nullptr);
    // Index 0 is Piercing, 7 is Sonic and 8 is Gas. Gas is not written and reads as 0, so an
    // absent resistance gives no protection.
    EXPECT_FLOAT_EQ(armor->GetResistance(0), 0.25f);
    EXPECT_FLOAT_EQ(armor->GetResistance(7), 0.75f);
    EXPECT_FLOAT_EQ(armor->GetResistance(8), 0.0f) << "no Gas";
    EXPECT_STREQ(armor->GetArmamentData().m_displayName, "Plate");
    EXPECT_EQ(armor->GetArmamentData().m_enabledForClass[1], 1u);
    EXPECT_EQ(armor->GetArmamentData().m_levelRequirement, 3);
    EXPECT_TRUE(armor->IsA(ArmamentEntity::TypeDescriptor()));
    EXPECT_TRUE(armor->IsA(ModelEntity::TypeDescriptor()));
    EXPECT_NE(armor->GetFlags() & Entity::FlagTicks, 0u);

    // The handlers sit on the channel shared by the armour type, while the events below go to this
    // armour's own channel. The notices have to find their way from one to the other.
    Hear(ArmorEntityChannel::Instance()->GetChannel(), "OnPickup");
    Hear(ArmorEntityChannel::Instance()->GetChannel(), "OnDrop");
    EventChannel* channel = armor->GetChannel();
    channel->SendEventEntity("Pickup", HandleOf(armor));
    EXPECT_FALSE(armor->IsEnabled());
    EXPECT_TRUE(m_heard.empty()) << "queued, not sent";
    // The entity is disabled as soon as Pickup arrives, but the notice waits for this flush. Drop
    // behaves in the same way, so a second flush follows it.
    EventSystem::Instance().FlushQueuedEvents();
    channel->SendEventEntity("Drop", HandleOf(armor));
    EXPECT_TRUE(armor->IsEnabled());
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_EQ(m_heard, (std::vector<std::string>{"OnPickup Plate <none>", "OnDrop Plate <none>"}));

    // A handle whose entity is gone does nothing.
    auto* gun = Place<ArmamentEntity>("Gun", {ArmamentEntityData::TypeName, AnimatedType, ModelType, EntityType}, 81);
    ASSERT_NE(gun, nullptr);
    EventChannel* gunChannel = gun->GetChannel();
    // The handle has to be taken while the armour still exists, since HandleOf works from the
    // entity.
    EntityHandle* gone = HandleOf(armor);
    RemoveEntity(armor);
    // The event arrives on the gun's channel but is about the removed armour. The gun must not
    // take it as meant for itself, so it stays enabled.
    gunChannel->SendEventEntity("Pickup", gone);
    EXPECT_TRUE(gun->IsEnabled());
}

class PickupTest : public PlacedEntitiesTest {
protected:
    // The handlers are on the type channels before a test places its pickup. The character takes
    // id 1, so the tests number their entities from 90.
    void SetUp() override
    {
        PlacedEntitiesTest::SetUp();
        Hear(PickupEntityChannel::Instance()->GetChannel(), "PickedUp");
        Hear(CharacterEntityChannel::Instance()->GetChannel(), "ApplyHealth");
        m_pilot = AddCharacter("Pilot", PlacedEntitiesId(1), Vector(0.0f, 0.0f, 0.0f, 1.0f), nullptr);
        ASSERT_NE(m_pilot, nullptr);
    }

    // The points belong to the health pickup's own part, the respawn time to the pickup part below
    // it.
    HealthPickupEntity* AddHealth(int n, float respawn, float points)
    {
        return Place<HealthPickupEntity>(
            "Health" + std::to_string(n),
            {HealthPickupEntityData::TypeName, PickupEntityData::TypeName, ScriptedType, EntityType}, n,
            [=](DocumentWriter& doc, const Parts& parts) {
                doc.AddSingle(parts[0], "HealthPoints", points);
                doc.AddSingle(parts[1], "RespawnTime", respawn);
            });
    }

    // The character's collision event as its contact sends it.
    void Touch(Entity* toucher, Entity* pickup)
    {
        // The touching entity is packed first and the one touched second, and the event goes out
        // on the toucher's channel. The pickup hears of the contact there and checks both handles.
        alignas(4) uint8_t block[EventChannel::SendBufferSize] = {};
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackPointer(writer, HandleOf(toucher));
        EventArgs::PackPointer(writer, HandleOf(pickup));
        toucher->GetChannel()->SendEvent("OnModelCollisionDetected", block, sizeof(block));
    }

    CharacterEntity* m_pilot = nullptr;
};

TEST_F(PickupTest, APickupHidesUntilTheFirstTickPastItsRespawnTime)
{
    HealthPickupEntity* pickup = AddHealth(90, 5.0f, 25.0f);
    ASSERT_NE(pickup, nullptr);
    EXPECT_TRUE(pickup->IsA(PickupEntity::TypeDescriptor()));
    EXPECT_TRUE(pickup->IsA(ScriptedAnimatedModelEntity::TypeDescriptor()));
    EXPECT_FALSE(pickup->IsA(AnimatedModelEntity::TypeDescriptor())) << "it holds one, it is none";
    Touch(m_pilot, pickup);
    // The pickup is announced first and the healing follows, with the points as the second
    // argument.
    EXPECT_EQ(m_heard, (std::vector<std::string>{"PickedUp Health90 Pilot", "ApplyHealth Pilot 25"}));
    // A collected pickup stays in the scene, hidden and without physics, so that it can come back
    // later.
    EXPECT_EQ(pickup->GetFlags() & Entity::FlagShown, 0u);
    EXPECT_FALSE(pickup->IsPhysicsEnabled());

    m_heard.clear();
    Touch(m_pilot, pickup);
    EXPECT_TRUE(m_heard.empty()) << "hidden pickups ignore collisions";
    // Five ticks of one second bring the countdown from 5 to exactly 0, which is not enough: it
    // has to fall below 0. The further tick of 0.01 does that and shows the pickup again with its
    // physics.
    for (int i = 0; i < 5; ++i)
        pickup->Tick(1.0f);
    EXPECT_EQ(pickup->GetFlags() & Entity::FlagShown, 0u) << "exactly 5 s is not past";
    EXPECT_FLOAT_EQ(pickup->GetRespawnCountdown(), 0.0f) << "landed on 0, still counting";
    pickup->Tick(0.01f);
    EXPECT_NE(pickup->GetFlags() & Entity::FlagShown, 0u);
    EXPECT_TRUE(pickup->IsPhysicsEnabled());
}

TEST_F(PickupTest, OnlyACharacterTouchingThisPickupCollectsItAndZeroPointsHealNothing)
{
    HealthPickupEntity* empty = AddHealth(91, 0.0f, 0.0f);
    HealthPickupEntity* other = AddHealth(92, 0.0f, 10.0f);
    MarkerEntity* rock = AddMarker("Rock", 93);
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(rock, nullptr);
    // The event is put together by hand because Touch would send it on the rock's channel. Sent on
    // the pilot's channel it does reach the pickup, which then has to see from the first handle
    // that the toucher is no character.
    alignas(4) uint8_t block[EventChannel::SendBufferSize] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackPointer(writer, HandleOf(rock));
    EventArgs::PackPointer(writer, HandleOf(empty));
    m_pilot->GetChannel()->SendEvent("OnModelCollisionDetected", block, sizeof(block));
    EXPECT_TRUE(m_heard.empty()) << "a model that is no character";
    Touch(m_pilot, empty);
    // With 0 points the pickup is still collected and announced, but no ApplyHealth follows.
    EXPECT_EQ(m_heard, (std::vector<std::string>{"PickedUp Health91 Pilot"}));
    EXPECT_NE(other->GetFlags() & Entity::FlagShown, 0u) << "another pickup's collision";
    // A respawn time of 0 means that the pickup does not come back, not that it comes back at
    // once. Ten seconds of ticks leave it hidden.
    for (int i = 0; i < 10; ++i)
        empty->Tick(1.0f);
    EXPECT_EQ(empty->GetFlags() & Entity::FlagShown, 0u) << "no respawn time: stays collected";

    // In a network game a machine that is not the channel's identity does not heal.
    m_heard.clear();
    // The pickup is announced as before, but the 10 points are not applied because this machine
    // does not hold the channel's identity.
    SetNetworkGame(true);
    Touch(m_pilot, other);
    EXPECT_EQ(m_heard, (std::vector<std::string>{"PickedUp Health92 Pilot"}));
    // The network identity is shared, so its flags are cleared to keep later tests from running as
    // a network game.
    GameNetworkIdentity::Instance().ClearFlags();
}

} // namespace

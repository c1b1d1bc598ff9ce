/*
 * Checks the script functions that drive a camera manager and those that pick characters, enemies
 * and aim points. Two fakes stand behind them: one logs each camera request as a line of text, the
 * other answers world queries from plain containers that a test fills in. The fixture installs the
 * world fake in the service table and maps one manager entity to the camera fake, so a script call
 * runs from handle to manager to log. Tests set the current behaviour type or the lists first,
 * make the call, then compare the log or the result. Global engine state is reset both before and
 * after each test.
 */
#include "script/ScriptCamera.h"
#include "core/DynamicEntityID.h"
#include "engine/app/Engine.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/ServiceTable.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptGlobalsGame.h"
#include "script/ScriptWorldServices.h"
#include "support/RecordingServices.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace ScriptGlobals;

namespace {

class Placed;
// Declared ahead of Placed because its IsA compares against both factories, and defined after it
// because the factory template is instantiated with Placed.
EntityTypeFactory& CharacterType();
EntityTypeFactory& ModelType();

// An entity at a fixed world matrix; with character set it is of the scene's character type.
class Placed : public Entity {
public:
    Matrix& GetWorldMatrix(Matrix& out) const override
    {
        // Answers from m_world, so a test entity stays where Add put it whatever matrix is
        // proposed later.
        out = m_world;
        return out;
    }
    bool IsA(const EntityTypeFactory* type) const override
    {
        // A character also counts as a model, which is why Pilot receives gravity in the world
        // gravity test although its m_model is false.
        return (m_character && type == &CharacterType()) || ((m_model || m_character) && type == &ModelType());
    }
    // Keeps the proposal apart from m_world, so the camera cut test can read exactly what was
    // requested.
    void SetProposedWorldMatrix(const Matrix& matrix) override { m_proposed = matrix; }

    bool m_character = false;
    bool m_model = false;
    Matrix m_world = Matrix::Identity;
    Matrix m_proposed = Matrix::Identity;
};

EntityTypeFactory& CharacterType()
{
    // The function-local static gives one factory for the whole run. IsA compares addresses, so
    // registration and lookup must go through this same object.
    static EntityTypeFactoryOf<Placed, EntityData> type(SceneManager::CharacterTypeName);
    return type;
}

EntityTypeFactory& ModelType()
{
    static EntityTypeFactoryOf<Placed, EntityData> type(SceneManager::ModelTypeName);
    return type;
}

// Records what the script functions ask of a camera manager.
class FakeCamera : public ScriptCameraManager {
public:
    int32_t GetCurrentBehaviorType() const override { return m_current; }
    void SetCurrentBehavior(int32_t type, bool flag, int32_t blendType, float blendTime) override
    {
        // Stores the new type so that a later GetCurrentBehaviorType sees the switch. The last
        // ToggleAICamera call of the walking test depends on it, as it has to find 12 as the
        // current type.
        m_current = type;
        Log("behavior " + std::to_string(type) + (flag ? " on " : " off ") + std::to_string(blendType) + " " +
            Number(blendTime));
    }
    void SetBehaviorTargets(int32_t type, EntityHandle* first, EntityHandle* second) override
    {
        Log("targets " + std::to_string(type) + " " + NameOf(first) + " " + NameOf(second));
    }
    void SetRegionTargetFromEntity(Entity* region) override { Log(std::string("region ") + region->GetName()); }
    void ConfigureCut(const char* name, float duration, bool flag, int32_t blendOutType, float blendOutTime,
                      EntityHandle* target) override
    {
        Log(std::string("cut ") + name + " " + Number(duration) + (flag ? " on " : " off ") +
            std::to_string(blendOutType) + " " + Number(blendOutTime) + " " + NameOf(target));
    }
    void SetTarget(EntityHandle* target) override { Log("target " + NameOf(target)); }
    bool GetCameraMatrix(Matrix& out) const override
    {
        out = m_camera;
        return true;
    }

    // Gives "-" for a null handle and for a handle without an entity, so the expected strings show
    // an absent second target as in "targets 5 Enemy -".
    static std::string NameOf(const EntityHandle* handle)
    {
        return handle != nullptr && handle->GetEntity() != nullptr ? handle->GetEntity()->GetName() : "-";
    }
    static std::string Number(float value)
    {
        char text[32];
        // The %g format drops trailing zeros and rounds to six significant digits, so 0.5f logs as
        // "0.5", 0.0f as "0" and 0.3f as "0.3". The expected strings rely on this short form.
        std::snprintf(text, sizeof(text), "%g", value);
        return text;
    }
    void Log(const std::string& line) { m_calls.push_back(line); }

    // Starts at 2, a type from which the tests expect the combat switches and a camera cut to go
    // ahead. The types 0, 3 and 10 appear in the tests as ones that block some requests.
    int32_t m_current = 2;
    Matrix m_camera = Matrix::Identity;
    std::vector<std::string> m_calls;
};

// One row of a team list. The position is stored beside the handle and is what GetTeamListEntry
// reports, so it is a snapshot from the time of listing and does not follow the entity.
struct ListEntry
{
    EntityHandle* handle;
    Vector position;
};

// Answers the world queries of the script functions from public members. Nothing is derived
// between them: an entity registered with a team does not appear in m_lists, and a listed one has
// no registered team, unless the test adds both.
class FakeWorld : public ScriptWorldServices {
public:
    ScriptCameraManager* GetCameraManager(Entity* manager) override
    {
        // An entity that is not in the map yields null, which is how the "not a manager" case
        // passes an ordinary entity as the manager.
        auto it = m_cameras.find(manager);
        return it != m_cameras.end() ? it->second : nullptr;
    }
    // The type that a switched-off camera falls back to; each "behavior 11" in the expected logs
    // comes from this value.
    int32_t GetDefaultCameraType() const override { return 11; }
    bool GetViewportCameraMatrix(int32_t, Matrix& out) const override
    {
        out = m_viewportCamera;
        return true;
    }
    EntityHandle* GetLocalPlayerCharacter() const override { return m_player; }
    bool GetVelocity(const Entity* entity, Vector& out) const override
    {
        // Without an entry the result is false and out is left untouched. The aim point test uses
        // this for its target that has no velocity yet.
        auto it = m_velocities.find(entity);
        if (it == m_velocities.end())
            return false;
        out = it->second;
        return true;
    }
    bool HasScenario() const override { return m_scenario; }
    int32_t FindTeam(const EntityHandle* handle) const override
    {
        // Compares handle pointers and takes the first match. Team 0 means the handle is not
        // registered, so tests give real teams from 1 upwards.
        for (const auto& [registered, team] : m_registered)
            if (registered == handle)
                return team;
        return 0;
    }
    int32_t GetRegisteredCount() const override { return static_cast<int32_t>(m_registered.size()); }
    EntityHandle* GetRegistered(int32_t index, int32_t& team) const override
    {
        // Not bounds checked: index must lie between 0 and GetRegisteredCount() - 1.
        team = m_registered[index].second;
        return m_registered[index].first;
    }
    int32_t GetTeamListCount(int32_t team, int32_t kind) const override
    {
        // Team and kind index a 3 by 3 array directly, so both must be 0, 1 or 2.
        return static_cast<int32_t>(m_lists[team][kind].size());
    }
    EntityHandle* GetTeamListEntry(int32_t team, int32_t kind, int32_t index, Vector& position) const override
    {
        position = m_lists[team][kind][index].position;
        return m_lists[team][kind][index].handle;
    }
    // Presence of the key is what counts, not the stored bool. A test therefore marks an entity as
    // dead by erasing its entry; setting it to false would change nothing.
    bool HasLiveNetworkVariable(const Entity* entity) const override { return m_liveVariables.count(entity) != 0; }
    void SetModelGravity(Entity* model, const Vector& gravity) override
    {
        // Logs just the y component, cut to an integer, so tests should use whole numbers: a
        // gravity of (0, -7, 0) on Crate gives "Crate -7".
        m_gravities.push_back(std::string(model->GetName()) + " " + std::to_string(static_cast<int>(gravity.y)));
    }

    std::map<const Entity*, ScriptCameraManager*> m_cameras;
    Matrix m_viewportCamera = Matrix::Identity;
    EntityHandle* m_player = nullptr;
    std::map<const Entity*, Vector> m_velocities;
    bool m_scenario = true;
    std::vector<std::pair<EntityHandle*, int32_t>> m_registered;
    std::vector<ListEntry> m_lists[3][3];
    std::map<const Entity*, bool> m_liveVariables;
    std::vector<std::string> m_gravities;
};

// Shared fixture with a clean scene, recording services, the two fakes and a manager entity named
// MainCamera. A test with its own SetUp must call this one first, as Add needs the registries and
// services that it prepares.
class ScriptCameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs first so that leftovers in the global singletons cannot leak into this test. At
        // this point m_services is still null, and resetting it does nothing.
        ResetAll();
        m_services = std::make_unique<RecordingServices>();
        m_services->Install(m_slots);
        EntityTypeRegistry::Init();
        // Just the character type is registered here. The model type is left out so that the
        // gravity test can first check the case where it is unknown.
        EntityTypeRegistry::Register(&CharacterType());
        InstallService(&ServiceTable::m_scriptWorld, &m_world);
        // The AI camera remembers its last target between calls, so without this reset the walk
        // could start at a character other than the first.
        ResetAICameraTarget();
        m_managerEntity = Add("MainCamera", 0, 0, 0);
        m_manager = HandleOf(m_managerEntity);
        m_world.m_cameras[m_managerEntity] = &m_camera;
    }
    void TearDown() override
    {
        // Takes the fake out of the service table before the fixture, which owns it, is destroyed.
        InstallService(&ServiceTable::m_scriptWorld, nullptr);
        ResetAICameraTarget();
        // Entities are destroyed while the scene and the handle map still exist; ResetAll clears
        // those afterwards.
        m_entities.clear();
        ResetAll();
        EntityTypeRegistry::Shutdown();
    }
    void ResetAll()
    {
        SceneManager::ResetForTests();
        Engine::ResetForTests();
        // The slots are put back before the recording services are destroyed, so that the service
        // table does not keep pointing at a dead object.
        m_slots.Restore();
        m_services.reset();
        EventSystem::ResetForTests();
        EntityClassChannel::ForgetAllForTests();
        EntityHandleMap::ResetForTests();
    }

    // An enabled entity at (x, y, z) in the scene, found by its name.
    Placed* Add(const char* name, float x, float y, float z, bool character = false)
    {
        EntityData data;
        // Each entity gets an id of its own, because the handle map finds entities by id and two
        // with the same id would share a handle.
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name);
        data.m_lookupFlag = 1;
        data.m_worldMatrix = Matrix::Identity;
        data.m_worldMatrix.SetTranslationFromVector(MakeVector(x, y, z));
        auto entity = std::make_unique<Placed>();
        entity->m_character = character;
        entity->Initialize(data);
        // Placed answers GetWorldMatrix from its own m_world, so the matrix handed to Initialize
        // has to be copied here as well.
        entity->m_world = data.m_worldMatrix;
        entity->SetFlag(Entity::FlagEnabled, true);
        // Registration must come before AddEntity, since HandleOf looks the handle up by the
        // entity's id.
        EntityHandle::Register(entity.get(), data.m_id);
        SceneManager::Instance().AddEntity(HandleOf(entity.get()));
        m_entities.push_back(std::move(entity));
        // The pointer stays valid as more entities are added: growing the vector moves the
        // unique_ptrs, not the entities they own.
        return m_entities.back().get();
    }
    static EntityHandle* HandleOf(const Entity* entity) { return EntityHandle::Get(entity->GetEntityID()); }

    std::unique_ptr<RecordingServices> m_services;
    FakeWorld m_world;
    FakeCamera m_camera;
    Placed* m_managerEntity = nullptr;
    EntityHandle* m_manager = nullptr;
    std::vector<std::unique_ptr<Placed>> m_entities;
    ServiceSlots m_slots;
};

// Each row gives the type that is current before the call and the exact log after it. Targets must
// be set before the behaviour changes. Combat and climb do not replace the region type 3, while
// region does replace combat type 5. Switching off has an effect only when the camera's own type
// is current, so combat off while 8 is current logs nothing.
TEST_F(ScriptCameraTest, BehaviourSwitchesHonourTheCurrentBehaviour)
{
    EntityHandle* enemy = HandleOf(Add("Enemy", 5, 0, 0));
    EntityHandle* zone = HandleOf(Add("Zone", 9, 0, 0));
    struct Case
    {
        const char* what;
        int32_t current;
        std::function<void()> call;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"combat on",
         2,
         [&] { EnableCombatCamera(true, m_manager, enemy); },
         {"targets 5 Enemy -", "behavior 5 on 0 0"}},
        {"combat on while current", 5, [&] { EnableCombatCamera(true, m_manager, enemy); }, {}},
        {"combat on while region", 3, [&] { EnableCombatCamera(true, m_manager, enemy, 1, 0.5f); }, {}},
        {"combat off while other", 8, [&] { EnableCombatCamera(false, m_manager, enemy); }, {}},
        {"combat off",
         5,
         [&] { EnableCombatCamera(false, m_manager, enemy, 2, 0.25f, false); },
         {"behavior 11 off 2 0.25"}},
        {"combat2 on",
         2,
         [&] { EnableCombatCamera2(true, m_manager, enemy, zone, 1, 1.0f); },
         {"targets 6 Enemy Zone", "behavior 6 on 1 1"}},
        {"climb on while region", 3, [&] { EnableClimbCamera(true, m_manager, enemy, zone); }, {}},
        {"climb on",
         11,
         [&] { EnableClimbCamera(true, m_manager, zone, enemy); },
         {"targets 8 Zone Enemy", "behavior 8 on 0 0"}},
        {"region on over combat",
         5,
         [&] { EnableRegionCamera(true, m_manager, zone, 2, 0.5f, true); },
         {"region Zone", "targets 3 Zone -", "behavior 3 on 2 0.5"}},
        {"region off", 3, [&] { EnableRegionCamera(false, m_manager, zone, 0, 0.0f, true); }, {"behavior 11 on 0 0"}},
        {"not a manager", 2, [&] { EnableCombatCamera(true, enemy, enemy); }, {}},
    };
    for (const Case& c : cases) {
        // Both are set again for each row, because the fake's current type and log carry over from
        // the row before.
        m_camera.m_current = c.current;
        m_camera.m_calls.clear();
        c.call();
        EXPECT_EQ(m_camera.m_calls, c.expected) << c.what;
    }
}

TEST_F(ScriptCameraTest, LeavingTheRegionCameraReturnsToTheLastCameraTrigger)
{
    EntityHandle* zone = HandleOf(Add("Zone", 9, 0, 0));
    // With a trigger type of 1 remembered, leaving the region camera goes to 1 and not to the
    // default 11. With 5 current, the region camera is not the active one and nothing is logged.
    SetLastCameraTriggerBehavior(1);
    for (int32_t current : {3, 5}) {
        m_camera.m_current = current;
        m_camera.m_calls.clear();
        EnableRegionCamera(false, m_manager, zone, 0, 0.0f, true);
        EXPECT_EQ(m_camera.m_calls,
                  current == 3 ? std::vector<std::string>{"behavior 1 on 0 0"} : std::vector<std::string>{})
            << current;
    }
    // The other switches still go back to the default type.
    m_camera.m_current = 5;
    m_camera.m_calls.clear();
    EnableCombatCamera(false, m_manager, zone);
    EXPECT_EQ(m_camera.m_calls, std::vector<std::string>{"behavior 11 on 0 0"});
    // Clears the remembered type again. The fixture does not call this setter, and the "region
    // off" row of the switch test expects the default 11.
    SetLastCameraTriggerBehavior(-1);
}

TEST_F(ScriptCameraTest, CameraCutPlacesConfiguresAndSwitches)
{
    Placed* cutCamera = Add("CutCam", 0, 0, 0);
    EntityHandle* target = HandleOf(Add("Target", 1, 0, 0));
    // While type 10 or 0 is current, a cut is refused before anything is configured, even though
    // the named camera exists.
    for (int32_t blocked : {10, 0}) {
        m_camera.m_current = blocked;
        DoCameraCut(m_manager, "CutCam", target);
        EXPECT_TRUE(m_camera.m_calls.empty()) << blocked;
    }
    m_camera.m_current = 2;
    DoCameraCut(m_manager, "NoSuchCamera", target);
    EXPECT_TRUE(m_camera.m_calls.empty());

    Matrix placement = Matrix::Identity;
    placement.SetTranslationFromVector(MakeVector(3, 4, 5));
    // The log shows the order: the cut is configured first, with duration 4 and blend out 2 over
    // 0.75, and then type 4 is switched on with blend 1 over 0.5. The placement reaches the cut
    // camera as a proposed matrix.
    DoCameraCut(m_manager, "CutCam", target, 1, 0.5f, 2, 0.75f, 4.0f, true, false, &placement);
    EXPECT_EQ(m_camera.m_calls, (std::vector<std::string>{"cut CutCam 4 off 2 0.75 Target", "behavior 4 off 1 0.5"}));
    EXPECT_FLOAT_EQ(cutCamera->m_proposed.GetTranslation().z, 5.0f);

    // The cut before this one left the fake at type 4, so the starting type is restored to make
    // the second cut independent of it.
    m_camera.m_current = 2;
    m_world.m_viewportCamera.SetTranslationFromVector(MakeVector(7, 0, 0));
    DoCameraCut(m_manager, "CutCam", target, 0, 0.0f, 0, 0.0f, -1.0f, true);
    EXPECT_FLOAT_EQ(cutCamera->m_proposed.GetTranslation().x, 7.0f) << "viewport 0's camera without a matrix";
}

// The player is skipped and the walk wraps round, so three calls give Alpha, Bravo, Alpha. Each
// call logs targets, target and behaviour in that order, which is why index 1 holds the target and
// index 2 the switch to 12.
TEST_F(ScriptCameraTest, ToggleAICameraWalksTheOtherCharactersAndReturns)
{
    Placed* player = Add("Player", 0, 0, 0, true);
    Add("Alpha", 1, 0, 0, true);
    Add("Bravo", 2, 0, 0, true);
    m_world.m_player = HandleOf(player);
    std::vector<std::string> targets;
    for (int32_t i = 0; i < 3; ++i) {
        // Going back to 11 makes the next toggle choose a new character. If 12 stayed current, the
        // toggle would return to the player, as the call after the loop shows.
        m_camera.m_current = 11;
        m_camera.m_calls.clear();
        ToggleAICamera();
        ASSERT_EQ(m_camera.m_calls.size(), 3u);
        EXPECT_EQ(m_camera.m_calls[2], "behavior 12 off 0 0.3");
        targets.push_back(m_camera.m_calls[1]);
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"target Alpha", "target Bravo", "target Alpha"}));

    m_camera.m_calls.clear();
    ToggleAICamera();
    EXPECT_EQ(m_camera.m_calls,
              (std::vector<std::string>{"targets 11 Player -", "target Player", "behavior 11 on 0 0.3"}));
}

TEST_F(ScriptCameraTest, ToggleAICameraWithOnlyThePlayerDoesNothing)
{
    m_world.m_player = HandleOf(Add("Player", 0, 0, 0, true));
    ToggleAICamera();
    EXPECT_TRUE(m_camera.m_calls.empty());
}

// Gravity goes to the physics world once per call, and to the model entities only if the model
// type is registered. Crate matches as a model, Pilot as a character, and Marker is neither.
TEST_F(ScriptCameraTest, WorldGravityAlsoReachesEveryTickingModelEntity)
{
    SetWorldGravity(MakeVector(0, -4, 0));
    EXPECT_EQ(m_services->GetCalls(), std::vector<std::string>{"PhysicsWorldManager::SetWorldGravity"});
    EXPECT_TRUE(m_world.m_gravities.empty()) << "no model type registered";

    EntityTypeRegistry::Register(&ModelType());
    Add("Crate", 0, 0, 0)->m_model = true;
    Add("Pilot", 1, 0, 0, true);
    Add("Marker", 2, 0, 0);
    m_services->ClearCalls();
    SetWorldGravity(MakeVector(0, -7, 0));
    EXPECT_EQ(m_services->GetCalls(), std::vector<std::string>{"PhysicsWorldManager::SetWorldGravity"});
    EXPECT_EQ(m_world.m_gravities, (std::vector<std::string>{"Crate -7", "Pilot -7"}));
}

// First and Second both lie 3 away. Radius 4 finds them and keeps First, which was added earlier;
// radius 3 finds none, because 3 is not less than 3. The entity at distance 1 is passed over as it
// is no character.
TEST_F(ScriptCameraTest, ClosestCharacterIsStrictlyInsideTheRadiusAndTiesKeepTheFirst)
{
    Placed* first = Add("First", 3, 0, 0, true);
    Add("Second", -3, 0, 0, true);
    Add("NotACharacter", 1, 0, 0);
    EXPECT_EQ(GetClosestCharacterEntityByType(Vector(0, 0, 0, 0), 4.0f), first);
    EXPECT_EQ(GetClosestCharacterEntityByType(Vector(0, 0, 0, 0), 3.0f), nullptr);
}

// Adds an asking entity at the origin on team 1. Enemy fills the registered list and Listed the
// team lists; the two feed different functions, so a test uses the helper that matches the
// function it calls.
class TargetingTest : public ScriptCameraTest {
protected:
    void SetUp() override
    {
        ScriptCameraTest::SetUp();
        m_self = Add("Self", 0, 0, 0);
        m_world.m_registered.push_back({HandleOf(m_self), 1});
    }
    Placed* Enemy(const char* name, float x, float y, float z, int32_t team = 2)
    {
        Placed* enemy = Add(name, x, y, z);
        m_world.m_registered.push_back({HandleOf(enemy), team});
        // Without this entry the entity counts as dead and the search for the closest enemy in
        // front passes it over.
        m_world.m_liveVariables[enemy] = true;
        return enemy;
    }
    void Listed(Placed* entity, int32_t team, int32_t kind)
    {
        m_world.m_lists[team][kind].push_back({HandleOf(entity), entity->GetPosition()});
    }
    Placed* m_self = nullptr;
};

// The cosine limits which enemy is returned but not the distance. Side lies at (10, 0, 1), about
// 10.05 away with a cosine near 0.1. A minimum of 1 therefore returns Ahead at 20 while the
// distance reports Side's 10.05; a minimum of -1 returns Side itself. Friend is on the same team
// and Dead has no live variable, so neither counts although both are nearer.
TEST_F(TargetingTest, ClosestEnemyInFrontDependsOnTheMinimumCosine)
{
    Placed* ahead = Enemy("Ahead", 0, 0, 20);
    Placed* side = Enemy("Side", 10, 0, 1);
    Enemy("Friend", 0, 0, 2, 1);
    Placed* dead = Enemy("Dead", 0, 0, 3);
    m_world.m_liveVariables.erase(dead);
    float distance = -1.0f;
    EXPECT_EQ(GetClosestEnemyInFrontOfMe(HandleOf(m_self), 1.0f, distance), HandleOf(ahead));
    EXPECT_FLOAT_EQ(distance, side->GetPosition().Length());
    EXPECT_EQ(GetClosestEnemyInFrontOfMe(HandleOf(m_self), -1.0f, distance), HandleOf(side));

    Placed* loner = Add("Loner", 5, 5, 5);
    distance = -1.0f;
    // Loner is not registered and gets team 0. The function then returns null and leaves the
    // distance as the caller set it.
    EXPECT_EQ(GetClosestEnemyInFrontOfMe(HandleOf(loner), -1.0f, distance), nullptr) << "no team";
    EXPECT_EQ(distance, -1.0f);
}

// The third argument selects kinds: 1 takes kind 1, and 3 takes kinds 1 and 2, which lets
// OtherKind at 3 beat Near at 5. The distance covers the selected entries outside the cone too, so
// Behind gives 2 while Near is returned. Mate at 1 is left out for team 1 and found for team 0.
TEST_F(TargetingTest, FiringConeSkipsTheOwnTeamAndUnselectedKinds)
{
    Placed* near = Add("Near", 0, 0, 5);
    Placed* otherKind = Add("OtherKind", 0, 0, 3);
    Placed* mate = Add("Mate", 0, 0, 1);
    Placed* behind = Add("Behind", 0, 0, -2);
    Listed(near, 2, 1);
    Listed(otherKind, 0, 2);
    Listed(mate, 1, 1);
    Listed(behind, 2, 1);
    float distance = 0.0f;
    const Vector forward(0, 0, 1, 0);
    EXPECT_EQ(GetClosestEnemyInFiringCone(HandleOf(m_self), 1, 1, 100.0f, forward, 0.9f, distance), HandleOf(near));
    EXPECT_FLOAT_EQ(distance, 2.0f) << "closest in any direction";
    EXPECT_EQ(GetClosestEnemyInFiringCone(HandleOf(m_self), 1, 3, 100.0f, forward, 0.9f, distance),
              HandleOf(otherKind));
    EXPECT_EQ(GetClosestEnemyInFiringCone(HandleOf(m_self), 0, 1, 100.0f, forward, 0.9f, distance), HandleOf(mate))
        << "team 0 skips no team";
    EXPECT_EQ(GetClosestEnemyInFiringCone(HandleOf(m_self), 1, 1, 4.0f, forward, 0.9f, distance), nullptr)
        << "beyond the maximum distance";

    m_world.m_scenario = false;
    EXPECT_EQ(GetClosestEnemyInFiringCone(HandleOf(m_self), 1, 1, 100.0f, forward, 0.9f, distance), nullptr);
    // Unlike the search in front, this one does write the distance when it finds nothing to
    // search: without a scenario it becomes FLT_MAX.
    EXPECT_EQ(distance, FLT_MAX);
}

// The cone starts at viewport 0's camera, which is the identity matrix here. Close has a cosine of
// about 0.9997 and passes 0.9, while Wide has about 0.32 and fails. Far passes too but loses on
// distance, and Mate is on the asker's team. A range of 30 shuts out Close at about 40.
TEST_F(TargetingTest, EnemyUnderReticuleTakesTheClosestInTheCameraCone)
{
    Enemy("Far", 0, 0, 150);
    Placed* close = Enemy("Close", 0, 1, 40);
    Enemy("Wide", 30, 0, 10);
    Enemy("Mate", 0, 0, 5, 1);
    EXPECT_EQ(GetEnemyUnderReticule(HandleOf(m_self), 500.0f, 0.9f), HandleOf(close));
    EXPECT_EQ(GetEnemyUnderReticule(HandleOf(m_self), 30.0f, 0.9f), nullptr) << "beyond the range";
    m_world.m_scenario = false;
    EXPECT_EQ(GetEnemyUnderReticule(HandleOf(m_self), 500.0f, 0.9f), nullptr);
}

// The results come back as First at 10, Second at 30 and Third at about 60. OffAxis has a cosine
// of about 0.24 and drops out, and the asker is not returned even though it is listed under team
// 2.
TEST_F(TargetingTest, EnemiesUnderReticuleAreRankedAndPaddedWithNull)
{
    Placed* second = Add("Second", 0, 0, 30);
    Placed* first = Add("First", 0, 0, 10);
    Placed* offAxis = Add("OffAxis", 40, 0, 10);
    Placed* third = Add("Third", 0, 5, 60);
    Listed(second, 2, 1);
    Listed(first, 0, 2);
    Listed(offAxis, 2, 1);
    Listed(third, 2, 2);
    Listed(m_self, 2, 1);
    // Filled with a real handle beforehand, so a null in the result proves that the function wrote
    // that slot.
    EntityHandle* out[4] = {m_manager, m_manager, m_manager, m_manager};
    GetEnemiesUnderReticule(HandleOf(m_self), 3, 1000.0f, 0.9f, out);
    EXPECT_EQ(out[0], HandleOf(first));
    EXPECT_EQ(out[1], HandleOf(second));
    EXPECT_EQ(out[2], HandleOf(third));
    EXPECT_EQ(out[3], nullptr);

    // Selecting 2 takes kind 2 alone, so Second disappears and Third moves up. The slot that held
    // Third must be cleared, not left from the call before.
    GetEnemiesUnderReticule(HandleOf(m_self), 2, 1000.0f, 0.9f, out);
    EXPECT_EQ(out[0], HandleOf(first));
    EXPECT_EQ(out[1], HandleOf(third));
    EXPECT_EQ(out[2], nullptr);
    GetEnemiesUnderReticule(nullptr, 3, 1000.0f, 0.9f, out);
    EXPECT_EQ(out[0], nullptr);
}

// A target without a velocity is accepted even at 100 with a range of 50. Once it moves, the
// intercept must lie in range: at 5 sideways a projectile of speed 50 meets it after about 2
// seconds, near 100.5, which fits 200 but not 50. Speeds of 60 and 80 exceed the projectile's and
// are refused, even when closing in, while a projectile speed of -1 skips that refusal.
TEST_F(TargetingTest, TargetAimPointReportsWhetherTheProjectileCanIntercept)
{
    Placed* target = Add("Target", 0, 0, 100);
    Vector point;
    EXPECT_TRUE(GetTargetAimPoint(HandleOf(m_self), HandleOf(target), 50.0f, 10.0f, point)) << "standing still";
    EXPECT_FLOAT_EQ(point.z, 100.0f);

    struct Case
    {
        Vector velocity;
        float range;
        float projectileSpeed;
        bool result;
    };
    const Case cases[] = {
        {{5, 0, 0, 0}, 200.0f, 50.0f, true},    {{5, 0, 0, 0}, 50.0f, 50.0f, false},
        {{80, 0, 0, 0}, 200.0f, 50.0f, false},  {{0, 0, 60, 0}, 200.0f, 50.0f, false},
        {{0, 0, -60, 0}, 200.0f, 50.0f, false}, {{0, 0, 20, 0}, 200.0f, 50.0f, true},
        {{80, 0, 0, 0}, 200.0f, -1.0f, true},
    };
    for (const Case& c : cases) {
        m_world.m_velocities[target] = c.velocity;
        // Cleared so that a z of 100 left by an earlier row cannot satisfy the check below.
        point = Vector::ZeroVector;
        EXPECT_EQ(GetTargetAimPoint(HandleOf(m_self), HandleOf(target), c.range, c.projectileSpeed, point), c.result)
            << c.velocity.x << " " << c.velocity.z << " " << c.range;
        if (c.result) {
            // The aim point keeps the target's present z, also for the target receding at 20,
            // whose meeting point would be near 167.
            EXPECT_FLOAT_EQ(point.z, 100.0f);
        }
    }
    EXPECT_FALSE(GetTargetAimPoint(HandleOf(m_self), nullptr, 200.0f, 50.0f, point));
}

} // namespace

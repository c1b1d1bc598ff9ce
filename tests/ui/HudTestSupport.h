#pragma once

#include "OverlayRecord.h"
#include "engine/services/ServiceTable.h"
#include "tests/gameplay/ProjectileTestSupport.h"

#include "characters/Player.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "engine/scene/View.h"
#include "render/RenderCommands.h"
#include "script/State.h"
#include "script/StateMachine.h"
#include "ui/UIManager.h"

#include <map>
#include <string>
#include <vector>

// The scenario's answers as a test sets them: teams, the registry and the tracked entities.
class ScenarioWorld : public LocalPlayerWorld {
public:
    struct Registered
    {
        EntityHandle* handle;
        int32_t team;
        int32_t targetType;
    };
    struct Tracked
    {
        EntityHandle* handle;
        int32_t kind;
    };

    bool HasScenario() const override { return m_scenario; }
    int32_t FindTeam(const EntityHandle* handle) const override
    {
        for (const Registered& entry : m_registry)
            if (entry.handle == handle)
                return entry.team;
        return handle == m_local ? m_localTeam : 0;
    }
    int32_t GetRegisteredCount() const override { return static_cast<int32_t>(m_registry.size()); }
    EntityHandle* GetRegistered(int32_t index, int32_t& team) const override
    {
        team = m_registry[static_cast<size_t>(index)].team;
        return m_registry[static_cast<size_t>(index)].handle;
    }
    int32_t GetRegisteredTargetType(int32_t index) const override
    {
        return m_registry[static_cast<size_t>(index)].targetType;
    }
    int32_t GetTrackedCount() const override { return static_cast<int32_t>(m_tracked.size()); }
    EntityHandle* GetTracked(int32_t index, int32_t& kind) const override
    {
        kind = m_tracked[static_cast<size_t>(index)].kind;
        return m_tracked[static_cast<size_t>(index)].handle;
    }

    bool m_scenario = false;
    int32_t m_localTeam = 0;
    std::vector<Registered> m_registry;
    std::vector<Tracked> m_tracked;
};

// Flight craft in a scene with the camera manager "MainCamera" at the origin looking along +z
// (field of view pi / 2, aspect 2 on a 2400 x 1200 back buffer), the UI manager set up, and
// the scenario world installed (no scenario until a test makes one).
class HudTest : public ProjectileTest {
protected:
    static constexpr float ScreenWidth = 2400.0f;
    static constexpr float ScreenHeight = 1200.0f;

    void SetUp() override
    {
        ProjectileTest::SetUp();
        m_recording->m_backBufferWidth = static_cast<uint32_t>(ScreenWidth);
        m_recording->m_backBufferHeight = static_cast<uint32_t>(ScreenHeight);
        InstallService(&ServiceTable::m_scriptWorld, &m_scenario);
        RenderCommands::ResetForTests();
        m_view.SetAspectRatio(ScreenWidth / ScreenHeight);
        AddMainCamera();
        UIManager::Instance().Setup();
        m_tuning = AddTuning("Tuning", TuningId, CraftHandling());
    }

    void TearDown() override
    {
        UIManager::Instance().Uninitialize();
        if (m_camera != nullptr) {
            SceneManager::Instance().RemoveEntity(HandleOf(m_camera.get()));
            m_camera->Uninitialize();
            EntityHandle::ClearHandle(m_camera->GetEntityID());
            m_camera.reset();
        }
        RenderCommands::ResetForTests();
        ProjectileTest::TearDown();
    }

    void AddMainCamera()
    {
        CameraBehaviorEntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        StringCopy(data.m_name, CameraBehaviorEntity::MainCameraName, sizeof(data.m_name));
        data.m_lookupFlag = 1;
        data.m_view = &m_view;
        m_camera = std::make_unique<CameraBehaviorEntity>();
        m_camera->Initialize(data);
        SceneManager::Instance().AddEntity(EntityHandle::Register(m_camera.get(), data.m_id));
        LookFromTheOrigin();
    }

    // The camera's behaviours place the view (a human craft takes it behind itself); the tests
    // look from the origin along +z with a field of view of pi / 2.
    void LookFromTheOrigin()
    {
        m_view.SetCameraMatrix(Matrix::Identity);
        m_view.SetFieldOfView(View::DefaultFieldOfView);
    }

    // A craft at the position, alive by its net variable 0 unless told; human ones have the
    // player kind given.
    FlightCharacterEntity* Craft(const std::string& name, const Vector& position, int32_t playerKind = Player::KindAI,
                                 int32_t alive = 1)
    {
        char id[40];
        std::snprintf(id, sizeof(id), "00000042-0000-0000-0000-%012d", ++m_craftCount);
        FlightCharacterEntity* craft = AddCraft(name, id, position, TuningId, playerKind == Player::KindLocalHuman);
        if (craft == nullptr)
            return nullptr;
        craft->CreateNetVarInt("Alive", alive);
        if (craft->GetPlayer() != nullptr)
            craft->GetPlayer()->SetKind(playerKind);
        LookFromTheOrigin();
        return craft;
    }

    // The local player's craft.
    FlightCharacterEntity* Player1(const Vector& position = Vector(0.0f, 0.0f, -10.0f, 1.0f))
    {
        FlightCharacterEntity* craft = Craft("Player1", position, Player::KindLocalHuman);
        m_scenario.m_local = HandleOf(craft);
        return craft;
    }

    // "VR Scenario Manager" in the scene, found by the next "LevelLoaded"; the local team.
    void StartScenario(int32_t localTeam)
    {
        AddMarker(UIManager::ScenarioManagerName, Vector(0.0f, 0.0f, 0.0f, 1.0f));
        m_scenario.m_scenario = true;
        m_scenario.m_localTeam = localTeam;
        UIManager::Instance().OnLevelLoaded(nullptr);
    }

    // A UI state machine entered at "UI_Menu", with "UI_HUD" and "UI_WinScreen".
    StateMachine* StartMachine()
    {
        AddMachine("UIStates",
                   {{"UI_Menu", "00000042-0000-0000-0000-0000000000a1", true, "", {}},
                    {"UI_HUD", "00000042-0000-0000-0000-0000000000a2", false, "", {}},
                    {"UI_WinScreen", "00000042-0000-0000-0000-0000000000a3", false, "", {}}});
        UIManager::Instance().StartUIScript(m_machines.back().data(), nullptr);
        return UIManager::Instance().GetStateMachine();
    }

    static void EnterState(StateMachine* machine, const char* name)
    {
        ASSERT_NE(machine, nullptr);
        ASSERT_TRUE(machine->ChangeState(machine->GetState(name)));
    }

    // The used entity blips of the radar.
    static std::vector<UIEntityRadarComponent*> UsedBlips()
    {
        std::vector<UIEntityRadarComponent*> out;
        UIRadar* radar = UIManager::Instance().GetRadar();
        for (int32_t i = 0; i < UIRadar::EntityBlipCount; ++i)
            if (radar->GetEntityBlip(i).IsInUse())
                out.push_back(&radar->GetEntityBlip(i));
        return out;
    }

    View m_view;
    std::unique_ptr<CameraBehaviorEntity> m_camera;
    ScenarioWorld m_scenario;
    int32_t m_craftCount = 0;
};

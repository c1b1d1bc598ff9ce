#pragma once

#include "engine/app/GameApplication.h"
#include "engine/services/AssetDatabaseService.h"
#include "engine/services/AudioServices.h"
#include "engine/services/EntityTypeRegistryService.h"
#include "engine/services/GameServices.h"
#include "engine/services/InputServices.h"
#include "engine/services/ManagerService.h"
#include "engine/services/PhysicsServices.h"
#include "engine/services/RenderServices.h"
#include "engine/services/SceneManagerService.h"
#include "engine/services/ScriptServices.h"
#include "engine/services/SpawnPoolsService.h"
#include "engine/services/UIServices.h"
#include "support/ServiceSlots.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Every service of the engine's table, each appending "Class::Method" (with its
// arguments where they matter) to one shared call log, so that tests compare the order
// of the engine's and the entry's calls against one expected list. Knobs on the object
// steer the answers. Calls made on the render thread are counted, not logged.
class RecordingServices {
public:
    RecordingServices();
    ~RecordingServices();
    RecordingServices(const RecordingServices&) = delete;
    RecordingServices& operator=(const RecordingServices&) = delete;

    // Puts every recording service in its slot of the service table, through the slots that
    // put them back.
    void Install(ServiceSlots& slots);
    // The recording renderer alone, for a test that takes the rest from elsewhere.
    RendererService* GetRenderer();

    // The calls so far, and forgetting them.
    const std::vector<std::string>& GetCalls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    // Logs a call, then runs m_onCall with it.
    void Record(std::string call);
    // The calls whose text starts with the prefix, in order.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;

    // Knobs.
    int m_initDeviceFailures = 0; // InitDevice fails this many times first
    bool m_displaySettingsFitted = false; // FitDisplaySettings changed an option
    bool m_fullscreen = false; // Renderer::IsFullscreen
    platform::DisplayMode m_desktopMode{1920, 1080, 60, 22};
    std::vector<platform::DisplayMode> m_displayModes;
    int32_t m_profileReadResult = ProfileWorkerService::ReadFailed;
    // The bytes a successful read reports.
    int32_t m_profileReadLength = 2048;
    // What the options reader answers.
    OptionsReadResult m_optionsReadResult;
    bool m_hasPointer = true; // InputManager::GetPointerPosition answers
    float m_pointerX = 0.0f;
    float m_pointerY = 0.0f;
    PointerRect m_pointerRect{0, 0, 1920, 1080};
    Entity* m_soundEntity = nullptr; // SoundManager::GetEntity
    EntityID m_soundEntityID = EntityID::Dynamic(7);
    // Scene-facing knobs: the physics world exists, pads attached, the input actions that
    // report a press, the sound manager's pause depth, the back buffer's size.
    bool m_physicsWorld = false;
    bool m_broadPhaseBorder = false;
    int32_t m_attachedPads = 0;
    std::vector<std::string> m_pressedActions;
    int32_t m_soundPauseDepth = 0;
    uint32_t m_backBufferWidth = 960;
    uint32_t m_backBufferHeight = 540;
    // Runs inside SceneManager::Update, once per frame.
    std::function<void()> m_onSceneUpdate;
    // Runs after every logged call.
    std::function<void(const std::string&)> m_onCall;

    // Seen by the services.
    std::atomic<uint32_t> m_framesRendered{0};
    // The drawing thread as RenderFrame found it: its stack size and how many processors it
    // may run on.
    std::atomic<size_t> m_renderStackBytes{0};
    std::atomic<int> m_renderProcessors{0};
    // Rehearsals drawn, and the thread that drew the last.
    std::atomic<uint32_t> m_rehearsals{0};
    std::thread::id m_rehearsalThread;
    // "ScreenWidth"x"ScreenHeight"@"RefreshRate" read at each InitDevice call, e.g. "640x480@-1".
    std::vector<std::string> m_initDeviceModes;

private:
    struct Renderer;
    struct CodeEffects;
    struct PostProcessing;
    struct CameraLens;
    struct Physics;
    struct Sound;
    struct Movies;
    struct Scene;
    struct Pools;
    struct Assets;
    struct EntityTypes;
    struct Game;
    struct Script;
    struct VScript;
    struct InputActions;
    struct Input;
    struct Options;
    struct Localization;
    struct Manager;
    struct Achievements;
    struct SaveData;
    struct ProfileWorker;
    struct ScoreRanking;
    struct Network;

    struct Services;
    std::vector<std::string> m_calls;
    std::unique_ptr<Services> m_services;
};

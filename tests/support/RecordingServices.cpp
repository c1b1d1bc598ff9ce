/*
 * Stands in for the engine's services so that a test can see which calls reach them and in what
 * order. The nested structs implement the service interfaces, and many of their methods only pass
 * a line of text to Record, which appends it to one shared list and then runs an optional hook.
 * Answers the engine needs back, such as display modes or the pointer position, come from fields
 * of the owning RecordingServices. Install hands the addresses of these objects to the service
 * slots, so the RecordingServices has to outlive their use.
 */
#include "support/RecordingServices.h"

#include "core/Registry.h"
#include "engine/services/GameServices.h"
#include "engine/services/InputServices.h"
#include "platform/gpu/headless/Gpu.h"

#include <memory>
#include <pthread.h>
#include <sched.h>

namespace {

// Booleans appear in the log as digits, so muting reads "SoundManager::MuteAllSounds 1" and
// unmuting ends in 0.
std::string Flag(bool value)
{
    return value ? "1" : "0";
}

// Looks the option up in the global registry at the moment of the call, so the text shows what has
// been stored up to then. A missing value gives "none", which keeps it apart from a stored 0.
std::string DisplayOption(const char* name)
{
    const RegistryValue* value = GetRegistry().FindValue("Shared_Game_Data\\Options", name);
    return value ? std::to_string(value->GetInt()) : std::string("none");
}

} // namespace

// Logs or counts the rendering calls and answers queries from the owner's fields. The one real
// resource is the headless GPU device, which GetDevice makes on demand and the destructor gives
// back.
struct RecordingServices::Renderer : RendererService
{
    RecordingServices& r;
    bool inactive = false;
    // Both stay null until GetDevice is called. They are mutable because that method is const in
    // the interface yet has to create them.
    mutable platform::HeadlessGpuSystem* system = nullptr;
    mutable platform::GpuDevice* device = nullptr;
    explicit Renderer(RecordingServices& owner) : r(owner) { }
    // Releases the device before the system that created it. Either may be null, since a test need
    // not ask for a device.
    ~Renderer() override
    {
        if (device)
            device->Release();
        if (system)
            system->Release();
    }
    void InitGraphics() override { r.Record("Renderer::InitGraphics"); }
    void RequestResolutionChange() override { r.Record("Renderer::RequestResolutionChange"); }
    // The pointer leads into the owner's vector, so it holds only until the test changes
    // m_displayModes. With no modes the count is 0 and the pointer must not be read.
    const platform::DisplayMode* GetDisplayModes(int32_t& count) const override
    {
        count = static_cast<int32_t>(r.m_displayModes.size());
        return r.m_displayModes.data();
    }
    bool GetAdapterDisplayMode(platform::DisplayMode& mode) const override
    {
        mode = r.m_desktopMode;
        return true;
    }
    bool FitDisplaySettings() override { return r.m_displaySettingsFitted; }
    // Fails as many calls as m_initDeviceFailures says, counting it down, and succeeds from then
    // on. With 2 set, the first two calls return false and the third returns true.
    bool InitDevice() override
    {
        r.Record("Renderer::InitDevice");
        // Noted before the outcome is decided, so failed attempts are listed too. An entry looks
        // like "1280x720@60", with "none" in place of an option the registry lacks.
        r.m_initDeviceModes.push_back(DisplayOption("ScreenWidth") + "x" + DisplayOption("ScreenHeight") + "@" +
                                      DisplayOption("RefreshRate"));
        if (r.m_initDeviceFailures > 0) {
            --r.m_initDeviceFailures;
            return false;
        }
        return true;
    }
    // A headless 640 x 480 device, made on the first call.
    platform::GpuDevice* GetDevice() const override
    {
        // Logged on each call, not just on the one that creates the device, so the number of lines
        // is the number of requests.
        r.Record("Renderer::GetDevice");
        if (!system)
            system = new platform::HeadlessGpuSystem();
        // Tested apart from the system: if creation leaves the device null, the next call tries
        // again with the same system.
        if (!device) {
            platform::PresentParameters parameters;
            parameters.backBufferWidth = 640;
            parameters.backBufferHeight = 480;
            parameters.backBufferFormat = platform::GPU_FORMAT_X8R8G8B8;
            system->CreateDevice(0, 0, parameters, &device);
        }
        return device;
    }
    void BeginFrame(Viewport*) override { r.Record("Renderer::BeginFrame"); }
    void GatherVisible() override { r.Record("Renderer::GatherVisible"); }
    // Draws nothing; it measures the calling thread instead, so a test can check the stack size
    // and processors that the render thread was given. It adds no line to the log, and frames are
    // counted in m_framesRendered.
    void RenderFrame() override
    {
        pthread_attr_t attr;
        size_t stack = 0;
        // The attributes are filled in only on success, so they are read and destroyed only then.
        // On failure the stack size stays 0.
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stack);
            pthread_attr_destroy(&attr);
        }
        cpu_set_t processors;
        // A pid of 0 means the calling thread. If the query fails, the set was not filled in, so 0
        // is stored instead of counting its bits.
        r.m_renderProcessors = sched_getaffinity(0, sizeof(processors), &processors) == 0 ? CPU_COUNT(&processors) : 0;
        r.m_renderStackBytes = stack;
        // Raised after the two fields above are stored, so a test that waits for the count to
        // leave 0 finds them filled in.
        r.m_framesRendered.fetch_add(1);
    }
    void RenderRehearsal() override
    {
        // Stored before the counter goes up, for the same reason as in RenderFrame: whoever waits
        // for the count can then read the thread.
        r.m_rehearsalThread = std::this_thread::get_id();
        r.m_rehearsals.fetch_add(1);
    }
    void EndFrame() override { r.Record("Renderer::EndFrame"); }
    void SetInactive(bool value) override
    {
        inactive = value;
        r.Record("Renderer::SetInactive " + Flag(value));
    }
    void MarkDeviceNotReady() override { r.Record("Renderer::MarkDeviceNotReady"); }
    bool IsFullscreen() const override { return r.m_fullscreen; }
    uint32_t GetBackBufferWidth() const override { return r.m_backBufferWidth; }
    uint32_t GetBackBufferHeight() const override { return r.m_backBufferHeight; }
    float GetAspectRatio() const override
    {
        // The cast forces a floating-point division: 1280 by 720 gives about 1.78, not 1. A height
        // of 0 gives 0 instead of a division by zero.
        return r.m_backBufferHeight != 0 ? static_cast<float>(r.m_backBufferWidth) / r.m_backBufferHeight : 0.0f;
    }
    void ReleaseDynamicBuffers() override { r.Record("Renderer::ReleaseDynamicBuffers"); }
    void ShutdownGraphics() override { r.Record("Renderer::ShutdownGraphics"); }
};

struct RecordingServices::CodeEffects : CodeEffectManagerService
{
    RecordingServices& r;
    explicit CodeEffects(RecordingServices& owner) : r(owner) { }
    void Initialize() override { r.Record("CodeEffectManager::Initialize"); }
    // The elapsed time is left out of the line, so the text is the same for any frame time.
    void Update(float) override { r.Record("CodeEffectManager::Update"); }
    void EndFrame() override { r.Record("CodeEffectManager::EndFrame"); }
    void Shutdown() override { r.Record("CodeEffectManager::Shutdown"); }
};

struct RecordingServices::PostProcessing : PostProcessingPipelineService
{
    RecordingServices& r;
    explicit PostProcessing(RecordingServices& owner) : r(owner) { }
    void Initialize() override { r.Record("PostProcessingPipeline::Initialize"); }
    void ReleaseDeviceObjects() override { r.Record("PostProcessingPipeline::ReleaseDeviceObjects"); }
    void ReleaseTargets() override { r.Record("PostProcessingPipeline::ReleaseTargets"); }
};

struct RecordingServices::CameraLens : CameraLensService
{
    RecordingServices& r;
    explicit CameraLens(RecordingServices& owner) : r(owner) { }
    void InitializeDefaults() override { r.Record("CameraLens::InitializeDefaults"); }
};

// HasWorld and HasBroadPhaseBorder answer from the owner's fields and log nothing, so extra
// queries do not change the recorded sequence. The other methods only log; no simulation runs.
struct RecordingServices::Physics : PhysicsWorldManagerService
{
    RecordingServices& r;
    explicit Physics(RecordingServices& owner) : r(owner) { }
    void Initialize() override { r.Record("PhysicsWorldManager::Initialize"); }
    void Shutdown() override { r.Record("PhysicsWorldManager::Shutdown"); }
    bool HasWorld() const override { return r.m_physicsWorld; }
    void UpdateCollisionDebugDisplay(float) override { r.Record("PhysicsWorldManager::UpdateCollisionDebugDisplay"); }
    void Step() override { r.Record("PhysicsWorldManager::Step"); }
    void FinishStep() override { r.Record("PhysicsWorldManager::FinishStep"); }
    void RunQueuedRayCasts() override { r.Record("PhysicsWorldManager::RunQueuedRayCasts"); }
    bool HasBroadPhaseBorder() const override { return r.m_broadPhaseBorder; }
    void FreezeEscapedBodies() override { r.Record("PhysicsWorldManager::FreezeEscapedBodies"); }
    // Records that gravity was set but not the vector, so the value cannot be checked through the
    // log.
    void SetWorldGravity(const Vector&) override { r.Record("PhysicsWorldManager::SetWorldGravity"); }
};

struct RecordingServices::Sound : SoundManagerService
{
    RecordingServices& r;
    explicit Sound(RecordingServices& owner) : r(owner) { }
    void Initialize() override { r.Record("SoundManager::Initialize"); }
    void Shutdown() override { r.Record("SoundManager::Shutdown"); }
    void MuteAllSounds(bool mute) override { r.Record("SoundManager::MuteAllSounds " + Flag(mute)); }
    Entity* GetEntity() override { return r.m_soundEntity; }
    EntityID GetEntityID() const override { return r.m_soundEntityID; }
    int32_t GetPauseDepth() const override { return r.m_soundPauseDepth; }
    // The float argument is left out of the line: kind 2 with mode 0 ends in "2 0". A request does
    // not change GetPauseDepth, which keeps returning what the test set.
    void PostPauseRequest(int32_t kind, float, int32_t mode) override
    {
        r.Record("SoundManager::PostPauseRequest " + std::to_string(kind) + " " + std::to_string(mode));
    }
};

struct RecordingServices::Movies : MoviePlayerService
{
    RecordingServices& r;
    explicit Movies(RecordingServices& owner) : r(owner) { }
    void ShutdownAll() override { r.Record("MoviePlayer::ShutdownAll"); }
    void ReleaseAll() override { r.Record("MoviePlayer::ReleaseAll"); }
    void RestoreAll() override { r.Record("MoviePlayer::RestoreAll"); }
};

// Logs the scene calls and keeps just enough state to answer IsPaused. Entities passed in are not
// stored.
struct RecordingServices::Scene : SceneManagerService
{
    RecordingServices& r;
    bool paused = false;
    explicit Scene(RecordingServices& owner) : r(owner) { }
    void Initialize() override { r.Record("SceneManager::Initialize"); }
    void Update() override
    {
        // Logged before the hook runs, so whatever the hook triggers appears after this line. The
        // hook lets a test act in the middle of an update and may be left unset.
        r.Record("SceneManager::Update");
        if (r.m_onSceneUpdate)
            r.m_onSceneUpdate();
    }
    void PreTickPhysics() override { r.Record("SceneManager::PreTickPhysics"); }
    void PostTickPhysics() override { r.Record("SceneManager::PostTickPhysics"); }
    void EndFrame() override { r.Record("SceneManager::EndFrame"); }
    // The flags are logged as one number: 1 for the first, 2 for the second.
    void Pause(bool pause, bool firstFlag, bool secondFlag) override
    {
        // Remembered so that IsPaused agrees with the last Pause call, as code that pauses and
        // then asks would expect.
        paused = pause;
        // Both flags together give 3, so pausing with both set logs "SceneManager::Pause 1 3".
        const int flags = (firstFlag ? 1 : 0) | (secondFlag ? 2 : 0);
        r.Record("SceneManager::Pause " + Flag(pause) + " " + std::to_string(flags));
    }
    bool IsPaused() const override { return paused; }
    void AddEntity(EntityHandle*) override { r.Record("SceneManager::AddEntity"); }
    // Returns null for any handle, because AddEntity keeps nothing that could be handed back.
    Entity* RemoveEntity(EntityHandle*) override
    {
        r.Record("SceneManager::RemoveEntity");
        return nullptr;
    }
    void Shutdown() override { r.Record("SceneManager::Shutdown"); }
    Viewport* GetFirstViewport() const override { return nullptr; }
};

struct RecordingServices::Pools : SpawnPoolsService
{
    RecordingServices& r;
    explicit Pools(RecordingServices& owner) : r(owner) { }
    void Create() override { r.Record("SpawnPools::Create"); }
    void DestroyAll() override { r.Record("SpawnPools::DestroyAll"); }
};

struct RecordingServices::Assets : AssetDatabaseService
{
    RecordingServices& r;
    explicit Assets(RecordingServices& owner) : r(owner) { }
    // Reports success without loading anything, and ignores the arena and the flag. The name is
    // appended to a string, so it must not be null.
    bool LoadSector(const char* name, MemoryArena*, bool) override
    {
        r.Record(std::string("AssetDatabase::LoadSector ") + name);
        return true;
    }
    void UnloadSector(const char* name) override { r.Record(std::string("AssetDatabase::UnloadSector ") + name); }
    void ProcessCompletedRequests() override { r.Record("AssetDatabase::ProcessCompletedRequests"); }
    void FinishQueuedRequests() override { r.Record("AssetDatabase::FinishQueuedRequests"); }
};

struct RecordingServices::EntityTypes : EntityTypeRegistryService
{
    RecordingServices& r;
    explicit EntityTypes(RecordingServices& owner) : r(owner) { }
    void Shutdown() override { r.Record("EntityTypeRegistry::Shutdown"); }
};

// Records the order in which the application's life cycle methods are called. The entity data and
// the tick's elapsed time are not logged.
struct RecordingServices::Game : GameApplication
{
    RecordingServices& r;
    explicit Game(RecordingServices& owner) : r(owner) { }
    void Setup() override { r.Record("GameApplication::Setup"); }
    void Initialize(const EntityData&) override { r.Record("GameApplication::Initialize"); }
    void PostInitialize(const EntityData*) override { r.Record("GameApplication::PostInitialize"); }
    void Tick(float) override { r.Record("GameApplication::Tick"); }
    void EndFrame() override { r.Record("GameApplication::EndFrame"); }
    void PreUninitialize() override { r.Record("GameApplication::PreUninitialize"); }
    int32_t Uninitialize() override
    {
        r.Record("GameApplication::Uninitialize");
        return 0;
    }
};

struct RecordingServices::Script : ScriptManagerService
{
    RecordingServices& r;
    explicit Script(RecordingServices& owner) : r(owner) { }
    void Initialize() override { r.Record("ScriptManager::Initialize"); }
    void CollectGarbage() override { r.Record("ScriptManager::CollectGarbage"); }
    void Shutdown() override { r.Record("ScriptManager::Shutdown"); }
};

struct RecordingServices::VScript : VScriptService
{
    RecordingServices& r;
    explicit VScript(RecordingServices& owner) : r(owner) { }
    void InitializeSystem() override { r.Record("VScript::InitializeSystem"); }
};

struct RecordingServices::InputActions : InputActionRegistryService
{
    RecordingServices& r;
    explicit InputActions(RecordingServices& owner) : r(owner) { }
    void Create() override { r.Record("InputActionRegistry::Create"); }
    void Shutdown() override { r.Record("InputActionRegistry::Shutdown"); }
    void BindMouseSelectButton(bool swapped) override
    {
        r.Record("InputActionRegistry::BindMouseSelectButton " + Flag(swapped));
    }
    // Only the name counts: the other arguments are ignored, so a listed action is reported as
    // pressed for any of their values. It stays pressed on repeated calls for as long as the test
    // keeps it in the list. Nothing is logged.
    bool IsActionPressed(const char* name, uint32_t, int32_t, bool) override
    {
        for (const std::string& pressed : r.m_pressedActions)
            if (pressed == name)
                return true;
        return false;
    }
};

struct RecordingServices::Input : InputManagerService
{
    RecordingServices& r;
    explicit Input(RecordingServices& owner) : r(owner) { }
    void Initialize() override { r.Record("InputManager::Initialize"); }
    void Update(float) override { r.Record("InputManager::Update"); }
    void Shutdown() override { r.Record("InputManager::Shutdown"); }
    void SetSuspended(bool suspended) override { r.Record("InputManager::SetSuspended " + Flag(suspended)); }
    void StopAllForceEffects() override { r.Record("InputManager::StopAllForceEffects"); }
    // Only the pad kind has a number the test can set; asking for another kind gives 0.
    int32_t GetNumAttachedDevices(int32_t kind) const override
    {
        return kind == InputManagerService::DeviceKindPad ? r.m_attachedPads : 0;
    }
    // Logs the three selectors, but the answer does not depend on them. The coordinates are
    // written even when the result is false, so a caller that ignores the result still reads the
    // test's values.
    bool GetPointerPosition(uint32_t mask, int32_t user, int32_t id, float& x, float& y) override
    {
        r.Record("InputManager::GetPointerPosition " + std::to_string(mask) + " " + std::to_string(user) + " " +
                 std::to_string(id));
        x = r.m_pointerX;
        y = r.m_pointerY;
        return r.m_hasPointer;
    }
    // Shows up only in the log. It leaves m_pointerX and m_pointerY alone, so GetPointerPosition
    // goes on returning the test's position.
    void SetPointerPosition(uint32_t mask, int32_t user, int32_t x, int32_t y) override
    {
        r.Record("InputManager::SetPointerPosition " + std::to_string(mask) + " " + std::to_string(user) + " " +
                 std::to_string(x) + " " + std::to_string(y));
    }
    bool GetPointerClientRect(PointerRect& rect) override
    {
        rect = r.m_pointerRect;
        return true;
    }
};

struct RecordingServices::Options : OptionsSerializerService
{
    RecordingServices& r;
    explicit Options(RecordingServices& owner) : r(owner) { }
    // The data is not parsed: the line carries only its size, and the result is whatever the test
    // chose. This lets a test drive each outcome without preparing a matching buffer.
    OptionsReadResult Read(const uint8_t*, size_t size, const platform::DisplayMode*, int32_t) override
    {
        r.Record("OptionsSerializer::Read " + std::to_string(size));
        return r.m_optionsReadResult;
    }
    // Leaves the buffer untouched and returns 1, so the caller must not expect serialized options
    // in it.
    int32_t Write(uint8_t*, size_t size) override
    {
        r.Record("OptionsSerializer::Write " + std::to_string(size));
        return 1;
    }
};

struct RecordingServices::Localization : UILocalizeService
{
    RecordingServices& r;
    explicit Localization(RecordingServices& owner) : r(owner) { }
    void CreateTables() override { r.Record("UILocalize::CreateTables"); }
    void Clear() override { r.Record("UILocalize::Clear"); }
};

// One type serves three slots. The name given at construction becomes the prefix of the log line,
// such as "UIManager::Setup" or "StatsManager::Setup", which keeps the three apart.
struct RecordingServices::Manager : ManagerService
{
    RecordingServices& r;
    std::string name;
    Manager(RecordingServices& owner, std::string managerName) : r(owner), name(std::move(managerName)) { }
    void Setup() override { r.Record(name + "::Setup"); }
    void Uninitialize() override { r.Record(name + "::Uninitialize"); }
};

struct RecordingServices::Achievements : AchievementManagerService
{
    RecordingServices& r;
    explicit Achievements(RecordingServices& owner) : r(owner) { }
    void Start() override { r.Record("AchievementManager::Start"); }
    void Update() override { r.Record("AchievementManager::Update"); }
    void Shutdown() override { r.Record("AchievementManager::Shutdown"); }
};

struct RecordingServices::SaveData : SaveDataManagerService
{
    RecordingServices& r;
    explicit SaveData(RecordingServices& owner) : r(owner) { }
    void Clear() override { r.Record("SaveDataManager::Clear"); }
    void SetReady() override { r.Record("SaveDataManager::SetReady"); }
    void Update(float) override { r.Record("SaveDataManager::Update"); }
    // Returns at once, as no save runs in the background here; the line only shows that the caller
    // waited.
    void WaitUntilSettled() override { r.Record("SaveDataManager::WaitUntilSettled"); }
};

// Plays the worker without a thread: Join returns immediately and the busy count is not kept, only
// logged.
struct RecordingServices::ProfileWorker : ProfileWorkerService
{
    RecordingServices& r;
    explicit ProfileWorker(RecordingServices& owner) : r(owner) { }
    void RaiseBusyCount() override { r.Record("ProfileWorker::RaiseBusyCount"); }
    void LowerBusyCount() override { r.Record("ProfileWorker::LowerBusyCount"); }
    void Join() override { r.Record("ProfileWorker::Join"); }
    // Fills in only the length and the result; the buffer is not written. The length is
    // m_profileReadLength on success and 0 for any other result, so a failed read does not report
    // data.
    int32_t ReadProfileDataFile(int32_t length, uint8_t*, int32_t& bytesRead) override
    {
        // This line and the one for writing carry no "ProfileWorker::" prefix, so a search for
        // that prefix does not find them.
        r.Record("ReadProfileDataFile " + std::to_string(length));
        bytesRead = r.m_profileReadResult == ProfileWorkerService::ReadSucceeded ? r.m_profileReadLength : 0;
        return r.m_profileReadResult;
    }
    // Reports success and keeps no bytes, so a later read does not return what was written.
    bool WriteProfileDataFile(int32_t length, const uint8_t*) override
    {
        r.Record("WriteProfileDataFile " + std::to_string(length));
        return true;
    }
};

struct RecordingServices::ScoreRanking : ScoreRankingManagerService
{
    RecordingServices& r;
    explicit ScoreRanking(RecordingServices& owner) : r(owner) { }
    void Update() override { r.Record("ScoreRankingManager::Update"); }
};

struct RecordingServices::Network : NetworkObjectService
{
    RecordingServices& r;
    explicit Network(RecordingServices& owner) : r(owner) { }
    void PumpPendingMessages() override { r.Record("NetworkObject::PumpPendingMessages"); }
};

// Holds the service objects by value in a single allocation, so their addresses stay put and the
// slots can use plain pointers to them. A further service needs a struct, a member here, an entry
// in the constructor and a line in Install.
struct RecordingServices::Services
{
    Renderer renderer;
    CodeEffects codeEffects;
    PostProcessing postProcessing;
    CameraLens cameraLens;
    Physics physics;
    Sound sound;
    Movies movies;
    Scene scene;
    Pools pools;
    Assets assets;
    EntityTypes entityTypes;
    Game game;
    Script script;
    VScript vscript;
    InputActions inputActions;
    Input input;
    Options options;
    Localization localization;
    Manager uiManager;
    Manager progression;
    Manager stats;
    Achievements achievements;
    SaveData saveData;
    ProfileWorker profileWorker;
    ScoreRanking scoreRanking;
    Network network;

    explicit Services(RecordingServices& r)
        : renderer(r), codeEffects(r), postProcessing(r), cameraLens(r), physics(r), sound(r), movies(r), scene(r),
          pools(r), assets(r), entityTypes(r), game(r), script(r), vscript(r), inputActions(r), input(r), options(r),
          localization(r), uiManager(r, "UIManager"), progression(r, "ProgressionManager"), stats(r, "StatsManager"),
          achievements(r), saveData(r), profileWorker(r), scoreRanking(r), network(r)
    { }
};

// The owner is still under construction when it is passed on, so the service constructors may only
// store the reference and must not record calls or read its fields.
RecordingServices::RecordingServices() : m_services(std::make_unique<Services>(*this))
{ }

// Defaulted at this point because Services is a complete type here, which destroying m_services
// requires.
RecordingServices::~RecordingServices() = default;

// Pairs each slot with its object. Ownership stays with m_services, and the same objects are
// passed if this is called for another set of slots, so their calls end up in the same log.
void RecordingServices::Install(ServiceSlots& slots)
{
    Services& s = *m_services;
    slots.Install(&ServiceTable::m_rendererService, &s.renderer);
    slots.Install(&ServiceTable::m_codeEffectsService, &s.codeEffects);
    slots.Install(&ServiceTable::m_postProcessingService, &s.postProcessing);
    slots.Install(&ServiceTable::m_cameraLensService, &s.cameraLens);
    slots.Install(&ServiceTable::m_physicsService, &s.physics);
    slots.Install(&ServiceTable::m_soundService, &s.sound);
    slots.Install(&ServiceTable::m_moviesService, &s.movies);
    slots.Install(&ServiceTable::m_sceneService, &s.scene);
    slots.Install(&ServiceTable::m_spawnPoolsService, &s.pools);
    slots.Install(&ServiceTable::m_assetsService, &s.assets);
    slots.Install(&ServiceTable::m_entityTypesService, &s.entityTypes);
    slots.Install(&ServiceTable::m_game, &s.game);
    slots.Install(&ServiceTable::m_scriptService, &s.script);
    slots.Install(&ServiceTable::m_vscriptService, &s.vscript);
    slots.Install(&ServiceTable::m_inputActionsService, &s.inputActions);
    slots.Install(&ServiceTable::m_inputService, &s.input);
    slots.Install(&ServiceTable::m_optionsService, &s.options);
    slots.Install(&ServiceTable::m_localizationService, &s.localization);
    slots.Install(&ServiceTable::m_uiManagerService, &s.uiManager);
    slots.Install(&ServiceTable::m_progressionService, &s.progression);
    slots.Install(&ServiceTable::m_statsService, &s.stats);
    slots.Install(&ServiceTable::m_achievementsService, &s.achievements);
    slots.Install(&ServiceTable::m_saveDataService, &s.saveData);
    slots.Install(&ServiceTable::m_profileWorkerService, &s.profileWorker);
    slots.Install(&ServiceTable::m_scoreRankingService, &s.scoreRanking);
    slots.Install(&ServiceTable::m_networkService, &s.network);
}

// The same object that Install registers, so calls made through this pointer and through the slot
// share one device and one log.
RendererService* RecordingServices::GetRenderer()
{
    return &m_services->renderer;
}

// Every logged line passes through here. The call is stored before the hook runs, so a hook that
// looks at the log finds the current call as its last entry.
void RecordingServices::Record(std::string call)
{
    // Copied and not moved, because the hook still needs the text. The hook gets the parameter and
    // not the stored element, so it stays valid if the hook causes more calls and the vector
    // grows.
    m_calls.push_back(call);
    if (m_onCall)
        m_onCall(call);
}

// Returns copies in the order of the calls, repeats included. An empty prefix matches everything,
// and no match gives an empty list.
std::vector<std::string> RecordingServices::CallsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> matching;
    for (const std::string& call : m_calls) {
        // Compares at most the prefix's length, so a call shorter than the prefix does not match.
        // The prefix "Renderer::SetInactive" finds the lines ending in 0 as well as those ending
        // in 1.
        if (call.compare(0, prefix.size(), prefix) == 0)
            matching.push_back(call);
    }
    return matching;
}

/*
 * Runs the sound entities against a real SoundManager on top of a null audio system, so that
 * nothing is heard and time moves only when a test advances it. The fixture installs the services,
 * starts the manager, loads one project and three tones, and Make takes an entity through its
 * start-up calls. Tests then tick entities, call them or send them script events, and read the
 * outcome from the manager and from the null system's call counts. Assets are named by the address
 * of their bytes. Take-down goes entities first, then assets, then the manager, since each needs
 * the one after it.
 */
#include "audio/SoundEntities.h"
#include "audio/AudioAssetTypes.h"
#include "audio/SoundEmitterEntity.h"
#include "audio/SoundManager.h"
#include "audio/SoundScriptServices.h"
#include "core/Random.h"
#include "core/StringUtil.h"
#include "engine/app/Engine.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/services/SceneManagerService.h"
#include "engine/services/ServiceTable.h"
#include "platform/audio/NullAudioSystem.h"
#include "support/AssetTestSupport.h"
#include "support/AudioBankWriter.h"
#include "support/ServiceSlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace asset_bytes;
namespace pa = platform::audio;

// A scene whose only answer is its camera.
class CameraScene final : public SceneManagerService {
public:
    void Initialize() override { }
    void Update() override { }
    void PreTickPhysics() override { }
    void PostTickPhysics() override { }
    void EndFrame() override { }
    void Pause(bool, bool, bool) override { }
    bool IsPaused() const override { return false; }
    void AddEntity(EntityHandle*) override { }
    Entity* RemoveEntity(EntityHandle*) override { return nullptr; }
    void Shutdown() override { }
    Viewport* GetFirstViewport() const override { return nullptr; }
    // Places the camera at m_camera with no rotation and always reports success, so a test moves
    // the listener's side of a distance by setting m_camera alone.
    bool GetCurrentCameraMatrix(Matrix& out) const override
    {
        out.SetIdentity();
        out.SetTranslationFromVector(m_camera);
        return true;
    }
    Vector m_camera{0.0f, 0.0f, 0.0f, 1.0f};
};

std::vector<uint8_t> Project()
{
    AudioProjectWriter project("Level.fev");
    project.AddCategory("Ingame");
    const auto group = project.AddGroup(AudioProjectWriter::Top, "Level");
    AudioEventSpec hum;
    hum.m_mode = pa::Mode3D;
    hum.m_looping = true;
    // This names the first of the fixture's three tones, so the hum finds its wave once that tone
    // is loaded.
    hum.m_waves = {"Tone0.wav"};
    project.AddEvent(group, "Hum", hum);
    return project.Write();
}

std::vector<uint8_t> ToneBank()
{
    AudioBankWriter bank;
    bank.AddSubSound(8000, 1, 16, AudioBankWriter::Tone(8000, 440.0f, 1.0f, 0.5f));
    return bank.Write();
}

class SoundEntitiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // State shared by the whole process is cleared first, so that channels and handles from an
        // earlier test can't be found by this one.
        EventSystem::ResetForTests();
        EntityClassChannel::ForgetAllForTests();
        EntityHandleMap::ResetForTests();
        AudioAssetTypes::Register();
        Engine::ResetForTests();
        m_slots.Install(&ServiceTable::m_sceneService, &m_scene);
        InstallService(&ServiceTable::m_soundManager, &m_manager);
        // The factory has to be in place before Initialize, which asks it for the audio system. It
        // captures the fixture, so TearDown must take it out again.
        SoundManager::SetLayerFactory([this] { return pa::CreateNullEventSystem(&m_control); });
        m_manager.Initialize();
        ASSERT_TRUE(m_manager.IsActive());
        // Assets are loaded after the manager has started, because a load does nothing while the
        // manager isn't initialised.
        Load(AssetTypeTable::TypeDesigner, m_project);
        for (int32_t i = 0; i < 3; ++i) {
            // Growing m_tones moves the inner vectors but not their buffers, so the addresses
            // under which earlier tones were loaded stay valid.
            m_tones.push_back(Wav(0, "Tone" + std::to_string(i) + ".wav", ToneBank()));
            Load(AssetTypeTable::TypeWav, m_tones.back());
        }
        for (const EntityTypeFactory* type : {SoundGroupEntity::TypeDescriptor(), SoundMixGroupEntity::TypeDescriptor(),
                                              SoundReverbConfigEntity::TypeDescriptor()})
            type->SetUpClassChannel();
        // A fixed seed makes the random picks the same on each run.
        Random::GetShared() = Random(12345);
    }
    void TearDown() override
    {
        // Entities let go of their sounds and mix groups while the manager and the assets still
        // exist.
        for (auto& entity : m_entities)
            entity->Uninitialize();
        m_entities.clear();
        for (std::vector<uint8_t>& tone : m_tones)
            Unload(AssetTypeTable::TypeWav, tone);
        Unload(AssetTypeTable::TypeDesigner, m_project);
        m_manager.Shutdown();
        SoundManager::SetLayerFactory(nullptr);
        InstallService(&ServiceTable::m_soundManager, nullptr);
        m_slots.Restore();
        Engine::ResetForTests();
        Random::GetShared() = Random();
    }

    // The result only points into the vector. Load and Unload build it anew and still mean the
    // same asset, as long as the vector isn't resized in between.
    static AssetData DataOf(std::vector<uint8_t>& bytes)
    {
        AssetData data;
        data.m_cpu = bytes.data();
        data.m_cpuSize = static_cast<uint32_t>(bytes.size());
        return data;
    }
    static void Load(uint32_t type, std::vector<uint8_t>& bytes) { AssetTypeTable::Get(type)->m_load(DataOf(bytes)); }
    static void Unload(uint32_t type, std::vector<uint8_t>& bytes)
    {
        AssetTypeTable::Get(type)->m_unload(DataOf(bytes));
    }

    // Writes a fresh id into the caller's data, then initialises, registers and post-initialises
    // the entity in that order, so its handle can be found by the time PostInitialize runs. The
    // reference returned stays valid while m_entities grows, because the vector moves pointers and
    // not entities.
    template <typename T> T& Make(EntityData& data)
    {
        data.m_id = EntityID::Dynamic(++m_serial);
        auto entity = std::make_unique<T>();
        entity->Initialize(data);
        EntityHandle::Register(entity.get(), data.m_id);
        entity->PostInitialize(&data);
        m_entities.push_back(std::move(entity));
        return static_cast<T&>(*m_entities.back());
    }
    // Gives the group the three tones in order, so the index it reports as its last one is also
    // the index into m_tones.
    SoundGroupEntity& MakeGroup()
    {
        SoundGroupEntityData data;
        for (std::vector<uint8_t>& tone : m_tones)
            data.m_assets.push_back(tone.data());
        return Make<SoundGroupEntity>(data);
    }
    // Sends an event to the entity: the receiver's handle, then the floats given.
    static void Send(Entity& entity, const char* event, std::vector<float> floats)
    {
        // The block starts out zeroed and is sent at its full size, so whatever the floats don't
        // fill reaches the receiver as zeros. The order of packing must match the order in which
        // the event's handler reads.
        alignas(4) uint8_t block[EventChannel::SendBufferSize] = {};
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackPointer(writer, EntityHandle::Get(entity.GetEntityID()));
        for (float value : floats)
            EventArgs::PackFloat(writer, value);
        entity.GetChannel()->SendEvent(event, block, sizeof(block));
    }

    CameraScene m_scene;
    pa::NullAudioControl m_control;
    SoundManager m_manager;
    std::vector<uint8_t> m_project = Designer(Project());
    std::vector<std::vector<uint8_t>> m_tones;
    std::vector<std::unique_ptr<Entity>> m_entities;
    uint32_t m_serial = 0;
    ServiceSlots m_slots;
};

TEST_F(SoundEntitiesTest, AnEmitterPlaysWhileTheCameraIsInsideItsRadiusAndFollowsItsEntity)
{
    SoundEmitterEntityData data;
    data.m_sound.m_soundAsset = m_project.data();
    StringCopy(data.m_sound.m_eventName, "Level/Hum", sizeof(data.m_sound.m_eventName));
    // An inner radius of 0 counts as not set, and the emitter falls back to 10, as checked below.
    data.m_sound.m_radius = 0.0f;
    data.m_sound.m_outerRadius = 100.0f;
    SoundEmitterEntity& emitter = Make<SoundEmitterEntity>(data);
    EXPECT_FLOAT_EQ(emitter.GetPlayParams().m_radius, 10.0f);
    EXPECT_EQ(emitter.GetPlayParams().m_userValue, reinterpret_cast<uintptr_t>(&emitter));

    // The border at 100 works differently in the two directions. A playing sound goes on at
    // exactly 100 and stops at 101, but a silent one doesn't start at 100, only nearer. The steps
    // visit 100 once in each state to show this.
    struct Step
    {
        float x;
        bool playing;
    } const steps[] = {{150.0f, false}, {99.0f, true}, {100.0f, true}, {101.0f, false}, {100.0f, false}, {50.0f, true}};
    for (const Step& step : steps) {
        m_scene.m_camera.x = step.x;
        emitter.Tick(0.016f);
        EXPECT_EQ(emitter.GetSoundHandle() != 0, step.playing) << step.x;
        EXPECT_EQ(m_manager.IsSoundPlaying(emitter.GetSoundHandle()), step.playing) << step.x;
    }

    // A script stop with the camera inside: the next tick starts it again.
    const uint32_t first = emitter.GetSoundHandle();
    emitter.Stop();
    EXPECT_FALSE(m_manager.IsSoundPlaying(first));
    emitter.Tick(0.016f);
    const uint32_t again = emitter.GetSoundHandle();
    EXPECT_NE(again, 0u);
    // The second start is a new play with a handle of its own; the stopped handle doesn't come
    // back to life.
    EXPECT_NE(again, first);

    // Moving the entity moves its sound; pausing it pauses the sound.
    Matrix moved;
    moved.SetIdentity();
    moved.SetTranslationFromVector(Vector(10.0f, 2.0f, 0.0f, 1.0f));
    emitter.SetProposedWorldMatrix(moved);
    // The position is read from the instance straight after the move, with no tick between, so the
    // matrix call itself has to pass it on.
    EXPECT_FLOAT_EQ(m_manager.GetInstance(again)->m_params.m_position.x, 10.0f);
    emitter.DisableTick(true);
    bool paused = false;
    m_manager.GetInstance(again)->m_event->getPaused(&paused);
    EXPECT_TRUE(paused);
    // Disabling stops the sound and clears the handle, where stopping the tick only paused it.
    emitter.Enable(false);
    EXPECT_FALSE(m_manager.IsSoundPlaying(again));
    EXPECT_EQ(emitter.GetSoundHandle(), 0u);
}

TEST_F(SoundEntitiesTest, AnEmitterWithNoRadiusOfItsOwnOrEventsNeverStartsByItself)
{
    SoundEmitterEntityData data;
    data.m_sound.m_soundAsset = m_project.data();
    StringCopy(data.m_sound.m_eventName, "Level/Hum", sizeof(data.m_sound.m_eventName));
    data.m_sound.m_outerRadius = -1.0f;
    SoundEmitterEntity& emitter = Make<SoundEmitterEntity>(data);
    // The event's own maximum distance (the writer's default) is taken.
    EXPECT_GT(emitter.GetActivationRadiusSquared(), 0.0f);
    SoundEmitterEntityData none;
    none.m_sound.m_outerRadius = -1.0f;
    SoundEmitterEntity& silent = Make<SoundEmitterEntity>(none);
    // With neither a radius nor an event to take one from, the squared radius stays at -1. A
    // squared distance is never negative, so no camera position lies inside it.
    EXPECT_EQ(silent.GetActivationRadiusSquared(), -1.0f);
    silent.Tick(0.016f);
    EXPECT_EQ(silent.GetSoundHandle(), 0u);
}

// Covers the three ways a group picks its next asset, each on a group of its own so that no pick
// depends on an earlier mode.
TEST_F(SoundEntitiesTest, RandomPicksNeverTheLastAssetNoRepeatCyclesAndSequentialGoesInTurn)
{
    SoundGroupEntity& group = MakeGroup();
    for (int32_t i = 0; i < 30; ++i) {
        group.PlayRandom();
        // With three assets PlayRandom picks index 0 or 1, never 2. The handle lookup after the
        // loop confirms that the third tone was not played.
        EXPECT_NE(group.GetLastIndex(), 2);
    }
    EXPECT_EQ(m_manager.FindAssetHandle(m_tones[2].data()), 0u);
    group.Stop();
    // One Stop has to end whatever the thirty calls left playing.
    EXPECT_EQ(m_manager.GetActiveCount(), 0);

    SoundGroupEntity& noRepeat = MakeGroup();
    // Carried over from one cycle to the next, so the last pick of a cycle may not open the
    // following one either. It starts at -1, which no index equals.
    int32_t previous = -1;
    for (int32_t cycle = 0; cycle < 5; ++cycle) {
        std::vector<int32_t> seen;
        for (int32_t i = 0; i < 3; ++i) {
            noRepeat.PlayRandomNoRepeat();
            seen.push_back(noRepeat.GetLastIndex());
            EXPECT_NE(noRepeat.GetLastIndex(), previous) << cycle;
            previous = noRepeat.GetLastIndex();
        }
        // The order within a cycle is free; sorted, the three picks must be 0, 1 and 2.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2})) << cycle;
    }

    SoundGroupEntity& sequential = MakeGroup();
    std::vector<int32_t> order;
    for (int32_t i = 0; i < 4; ++i) {
        Send(sequential, "PlaySequential", {});
        order.push_back(sequential.GetLastIndex());
    }
    // The first pick is asset 0, and the fourth wraps round to it.
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 0}));

    // "Play" restarts every asset.
    sequential.Play();
    const uint32_t first = m_manager.FindAssetHandle(m_tones[0].data());
    sequential.Play();
    EXPECT_FALSE(m_manager.IsSoundPlaying(first));
    EXPECT_NE(m_manager.FindAssetHandle(m_tones[0].data()), 0u);
    // The manager hands out a pointer to the group's asset array and its length, in the order the
    // data listed them.
    void* const* assets = nullptr;
    int32_t count = 0;
    EXPECT_TRUE(m_manager.GetSoundGroupAssets(&sequential, assets, count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(assets[2], m_tones[2].data());
}

TEST_F(SoundEntitiesTest, MixGroupEntitiesSetTheirLevelsAndApplyOnlyReverbConfigurations)
{
    SoundMixGroupEntityData silentData;
    StringCopy(silentData.m_category, "Quiet", sizeof(silentData.m_category));
    SoundMixGroupEntity& silent = Make<SoundMixGroupEntity>(silentData);
    // A group whose data sets no volume starts at 0.
    EXPECT_EQ(m_manager.FindMixGroupById(silent.GetEntityID())->m_fadeVolume, 0.0f);

    SoundMixGroupEntityData data;
    StringCopy(data.m_category, "Ingame", sizeof(data.m_category));
    data.m_volume = 1.0f;
    data.m_default = 1;
    // The parent's entity was made first, so its mix group is there when this id is looked up.
    data.m_parent = silent.GetEntityID();
    SoundMixGroupEntity& ingame = Make<SoundMixGroupEntity>(data);
    SoundMixGroup* group = m_manager.FindMixGroupById(ingame.GetEntityID());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->m_parent, m_manager.FindMixGroupById(silent.GetEntityID()));
    // The two floats are the volume and the wet level.
    Send(ingame, "SetVolume", {0.5f, 0.2f});
    EXPECT_FLOAT_EQ(group->m_fadeVolume, 0.5f);
    EXPECT_FLOAT_EQ(group->m_reverbWet, 0.2f);
    // (time, volume): the wet level stays.
    Send(ingame, "SetReverbWet", {0.0f, 0.75f});
    EXPECT_FLOAT_EQ(group->m_fadeVolume, 0.75f);
    EXPECT_FLOAT_EQ(group->m_reverbWet, 0.2f);

    SoundReverbConfigEntityData reverbData;
    EXPECT_FLOAT_EQ(reverbData.m_setting.m_decayTime, 1.5f);
    EXPECT_EQ(reverbData.m_setting.m_reflections, -2600);
    SoundReverbConfigEntity& reverb = Make<SoundReverbConfigEntity>(reverbData);
    // Starting the manager has already made such calls, so the count is compared with this value
    // and not with zero.
    const int32_t calls = m_control.Count("EventSystem::setReverbProperties");
    // An entity that isn't a reverb configuration makes the whole call do nothing: no reverb is
    // set, and the 0.1 meant for the volume isn't applied either.
    ingame.SetReverbConfig(&silent, 0.0f, 0.1f);
    EXPECT_EQ(m_control.Count("EventSystem::setReverbProperties"), calls);
    EXPECT_FLOAT_EQ(group->m_fadeVolume, 0.75f);
    ingame.SetReverbConfig(&reverb, 0.0f, 0.1f);
    EXPECT_EQ(m_control.Count("EventSystem::setReverbProperties"), calls + 1);
    EXPECT_FLOAT_EQ(m_manager.GetReverbSetting(m_manager.GetCurrentReverb()).m_decayTime, 1.5f);
    EXPECT_FLOAT_EQ(group->m_fadeVolume, 0.1f);

    ingame.Uninitialize();
    EXPECT_EQ(m_manager.FindMixGroup("Ingame"), nullptr);
    // The group at index 1 is the one just uninitialised. It is taken out so that TearDown doesn't
    // uninitialise it a second time; its reference is dead from here on.
    m_entities.erase(m_entities.begin() + 1);
}

TEST_F(SoundEntitiesTest, TheScriptServicesFadeAndExemptThroughTheManager)
{
    SoundScriptServices services;
    const uint32_t handle = m_manager.Play(nullptr, m_tones[0].data());
    // No delay and no fade time are left to wait for, so the next update ends the sound. The tone
    // lasts a second, so a step of 0.01 can't have ended it by itself.
    services.StartFadeOut(handle, 0.0f, 0.0f);
    m_control.Advance(0.01);
    m_manager.Update(0.01f);
    EXPECT_FALSE(m_manager.IsSoundPlaying(handle));
    services.AddNoPauseAsset(m_tones[1].data(), nullptr);
    const uint32_t kept = m_manager.Play(nullptr, m_tones[1].data());
    m_manager.PauseAll(true, 0.0f, true);
    // The sound of an exempted asset reports -1 after PauseAll, which tells it from a sound that
    // was paused.
    EXPECT_EQ(m_manager.GetPauseState(kept), -1);
}

} // namespace

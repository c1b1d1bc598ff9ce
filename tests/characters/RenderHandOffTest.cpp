/*
 * Tests that what the renderer gathered for a frame stays valid and is drawn even when the game
 * destroys or changes it during that frame. The fixture sets up a headless device, a viewport, two
 * small models and a "Gun" template, and counts the mesh draws the device records. Each frame runs
 * through RunHandOffFrame, with the test's changes passed as the update. Things released in the
 * update wait in the RetireQueue, which must be empty again once the frame is over. The first test
 * checks each kind of release alone; the stress test repeats them for 600 frames against a running
 * render thread.
 */
#include "CharacterTestSupport.h"

#include "anim/ModelEntityData.h"
#include "core/DynamicEntityID.h"
#include "engine/app/EngineSettings.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/RetireQueue.h"
#include "engine/scene/SceneTemplate.h"
#include "platform/gpu/Types.h"
#include "platform/gpu/headless/Gpu.h"
#include "render/GraphicsDevice.h"
#include "render/ModelRenderInstance.h"
#include "render/PostProcessingPipeline.h"
#include "render/RenderAssetTypes.h"
#include "support/GraphicsAssetWriter.h"
#include "support/HandOffFrame.h"

#include <list>
#include <string>
#include <vector>

namespace {

using Writer = GraphicsAssetWriter;

const char* const CharacterIds[] = {
    "00000022-0000-0000-0000-000000000a01",
    "00000022-0000-0000-0000-000000000a02",
    "00000022-0000-0000-0000-000000000a03",
    "00000022-0000-0000-0000-000000000a04",
};

// Builds an identity matrix moved to (x, 0, z). The translation lies in row 3, which is where the
// stress test reads x back.
Matrix RenderHandOffAt(float x, float z)
{
    Matrix m = Matrix::Identity;
    m.SetTranslationFromVector(Vector(x, 0.0f, z, 1.0f));
    return m;
}

// Model entities, characters with attachments and template entities of a scene drawn by the
// renderer over a headless device, each frame run as the engine runs it: what the test
// destroys, makes and changes happens between the kick and the wait.
class RenderHandOffTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        SceneManager::Instance().Initialize();
        m_system = new platform::HeadlessGpuSystem();
        // The only mode offered matches the width, height and refresh rate put into the settings
        // below, which have to be set before the device is initialised.
        m_system->SetModes({{1280, 720, 60, platform::GPU_FORMAT_X8R8G8B8}});
        GraphicsDevice::ResetForTests(m_system);
        Renderer::ResetForTests();
        PostProcessingPipeline::ResetForTests();
        EngineSettings::ScreenWidth().GetValue()->SetInt(1280);
        EngineSettings::ScreenHeight().GetValue()->SetInt(720);
        EngineSettings::RefreshRate().GetValue()->SetInt(60);
        GraphicsDevice::Init();
        // Has to come before LoadModel, which looks up the load routine in the asset type table.
        RenderAssetTypes::Register();
        ASSERT_TRUE(Renderer::Instance().InitDevice());
        m_viewport = SceneManager::Instance().CreateViewport("Main");
        m_viewport->GetView().SetCameraMatrix(Matrix::Identity);

        // The two models differ in strip count, 2 against 3, so the number of draws tells which
        // one was drawn.
        m_rock = LoadModel(2);
        m_crate = LoadModel(3);
        SceneTemplate* gun = SceneManager::Instance().CreateTemplate("Gun", ModelEntityData::TypeName);
        ASSERT_NE(gun, nullptr);
        // The template's data is constructed in its own storage and then flagged as present,
        // before it is fetched and filled in.
        ModelEntity::TypeDescriptor()->ConstructEntityDataInPlace(gun->m_data);
        gun->m_hasData = true;
        auto* data = static_cast<ModelEntityData*>(gun->GetData());
        data->m_modelAsset = m_rock;
        data->m_renderType = RenderInstance::RenderTypeDynamic;
        data->m_worldMatrix = RenderHandOffAt(0.0f, 20.0f);
    }

    void TearDown() override
    {
        // A test that ends early on a failed assertion can leave the render thread running, so it
        // is joined before anything it draws from is torn down.
        if (m_thread.IsRunning())
            m_thread.Join();
        // DestroyModel also takes the handle out of m_models, which is what ends this loop.
        while (!m_models.empty())
            DestroyModel(m_models.back());
        // The characters end their attachments before the scene ends its template entities.
        while (!m_entities.empty())
            RemoveEntity(m_entities.back().get());
        SceneManager::Instance().DestroyAllTemplateEntities();
        CharacterTest::TearDown();
        Renderer::Instance().ReleaseDeviceResources();
        PostProcessingPipeline::ResetForTests();
        Renderer::ResetForTests();
        GraphicsDevice::ResetForTests();
        // The system was created in SetUp and is released only after the device, the renderer and
        // the pipeline have been reset.
        m_system->Release();
        EngineSettings::BindDefaults();
        // The model bytes go last, because the entities and the template refer to them through
        // their asset handles.
        for (Writer::Bytes& bytes : m_assets)
            if (AssetUnloadRoutine unload = AssetTypeTable::Get(bytes.m_type)->m_unload)
                unload(DataOf(bytes));
    }

    // Copies nothing: the result points into the vectors of the given bytes, so it is good only
    // while they live and keep their size. An empty GPU part becomes null.
    static AssetData DataOf(Writer::Bytes& bytes)
    {
        AssetData data;
        data.m_cpu = bytes.m_cpu.data();
        data.m_cpuSize = static_cast<uint32_t>(bytes.m_cpu.size());
        data.m_gpu = bytes.m_gpu.empty() ? nullptr : bytes.m_gpu.data();
        data.m_gpuSize = static_cast<uint32_t>(bytes.m_gpu.size());
        return data;
    }

    // A unit box of the given number of four-vertex strips.
    AssetHandle LoadModel(int meshes)
    {
        Writer::Model model;
        model.m_bounds = {0, 0, 0, 1, 1, 1, 1, 0};
        for (int i = 0; i < meshes; ++i) {
            Writer::Mesh mesh;
            // One stream holding a three-float position, which is 12 bytes a vertex; four vertices
            // make the 48 bytes given below.
            mesh.m_declaration = {{0, 0, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_POSITION, 0}};
            mesh.m_vertexCount = 4;
            mesh.m_indexCount = 4;
            // Two entries for each index, low byte first, giving 0, 1, 2, 3.
            mesh.m_indices = {0, 0, 1, 0, 2, 0, 3, 0};
            mesh.m_streams = {{std::vector<uint8_t>(48, 1), 12, false}};
            model.m_meshes.push_back(mesh);
        }
        m_assets.push_back(Writer::Write(model));
        AssetData data = DataOf(m_assets.back());
        AssetTypeTable::Get(m_assets.back().m_type)->m_load(data);
        // The handle is the CPU pointer itself, so the bytes in m_assets have to outlive every
        // entity that uses the model.
        return data.m_cpu;
    }

    // A model entity of the model in the scene, 20 ahead of the camera.
    EntityHandle* MakeModel(AssetHandle model, float x)
    {
        auto* entity = new ModelEntity();
        ModelEntityData data;
        // A fresh ID for each entity, so that many can be registered at the same time.
        DynamicEntityID::MakeDynamic(data.m_id);
        data.m_modelAsset = model;
        data.m_renderType = RenderInstance::RenderTypeDynamic;
        data.m_worldMatrix = RenderHandOffAt(x, 20.0f);
        // The order matters: the entity is initialised before its handle is registered and added
        // to the scene, and PostInitialize comes last, when it is already in the scene.
        entity->Initialize(data);
        EntityHandle* handle = EntityHandle::Register(entity, data.m_id);
        SceneManager::Instance().AddEntity(handle);
        entity->PostInitialize(&data);
        m_models.push_back(handle);
        return handle;
    }

    // Out of the scene, uninitialised and deleted, as the scene destroys an entity.
    void DestroyModel(EntityHandle* handle)
    {
        // Fetched first, because the handle is cleared before the entity is uninitialised and
        // deleted. The handle parameter is a copy, so callers may pass an element of m_models even
        // though that element is erased here.
        Entity* entity = handle->GetEntity();
        SceneManager::Instance().RemoveEntity(handle);
        EntityHandle::ClearHandle(handle->GetID());
        entity->Uninitialize();
        delete entity;
        std::erase(m_models, handle);
    }

    static ModelRenderInstance* InstanceOf(EntityHandle* handle)
    {
        return static_cast<ModelEntity*>(handle->GetEntity())->GetRenderInstance();
    }

    // The sub-mesh draws (strips) the device saw since the last call.
    size_t TakeMeshDraws()
    {
        platform::HeadlessGpuDevice& gpu = *m_system->GetDevice();
        // Only indexed triangle strips are counted, the form the test models are written in, so
        // draws of other kinds do not disturb the totals.
        size_t count = 0;
        for (const platform::HeadlessDraw& draw : gpu.GetDraws())
            if (draw.kind == platform::HeadlessDraw::Kind::Indexed && draw.type == platform::GPU_PT_TRIANGLESTRIP)
                ++count;
        // Empties the record, so the next call starts from zero.
        gpu.ClearDraws();
        m_system->ClearCalls();
        return count;
    }

    // The thread is handed over in both tests, but only the stress test starts it.
    void Frame(const std::function<void()>& update) { RunHandOffFrame(m_viewport, &m_thread, update); }

    platform::HeadlessGpuSystem* m_system = nullptr;
    Viewport* m_viewport = nullptr;
    RenderThread m_thread;
    // A list keeps each entry in place as further models are added, and pointers into the entries
    // serve as asset handles.
    std::list<Writer::Bytes> m_assets;
    AssetHandle m_rock = nullptr;
    AssetHandle m_crate = nullptr;
    std::vector<EntityHandle*> m_models;
};

TEST_F(RenderHandOffTest, EntitiesDestroyedAfterTheGatherAreDrawnAndFreedAfterTheWait)
{
    struct Case
    {
        const char* what;
        // Makes what is gathered; the release the update makes.
        std::function<void()> make;
        std::function<void()> release;
    };
    // These are captured by reference: a case's make stores what it created here and its release
    // finds it again.
    EntityHandle* model = nullptr;
    EntityHandle* templated = nullptr;
    CharacterEntity* carrier = nullptr;
    // Every case shows one rock model at the gather, so 2 strips are expected each time. In the
    // second case the update switches to the crate with 3 strips, and a count of 3 would mean that
    // the change reached the frame already gathered. The fourth case keeps its carrier, which is
    // why the fifth uses another ID.
    const Case cases[] = {
        {"a model entity uninitialised and deleted", [&] { model = MakeModel(m_rock, 0.0f); },
         [&] { DestroyModel(model); }},
        {"a model entity given another model", [&] { model = MakeModel(m_rock, 0.0f); },
         [&] { InstanceOf(model)->SetModel(m_crate); }},
        {"a template entity destroyed",
         [&] { templated = SceneManager::Instance().CreateEntityFromTemplate("Gun", "Gun"); },
         [&] { EXPECT_TRUE(SceneManager::Instance().DestroyEntityFromTemplate(templated)); }},
        {"a character's attachments destroyed",
         [&] {
             carrier = AddCharacter("Carrier", CharacterIds[0], Vector(0.0f, 0.0f, 40.0f, 1.0f), nullptr);
             ASSERT_NE(carrier, nullptr);
             ASSERT_NE(carrier->CreateAttachment(0, "Gun", "LeftGun"), nullptr);
         },
         [&] { carrier->DestroyAllAttachments(); }},
        {"a character uninitialised with its attachments",
         [&] {
             carrier = AddCharacter("Carrier", CharacterIds[1], Vector(0.0f, 0.0f, 40.0f, 1.0f), nullptr);
             ASSERT_NE(carrier, nullptr);
             ASSERT_NE(carrier->CreateAttachment(3, "Gun", "RightGun"), nullptr);
         },
         [&] { RemoveEntity(carrier); }},
    };
    for (const Case& c : cases) {
        c.make();
        // Drops draws recorded earlier, so the count below belongs to this case's frame.
        TakeMeshDraws();

        Frame([&] {
            c.release();
            // Checked inside the update, while the gathered frame is still in use: the release
            // must have queued something instead of freeing it at once.
            EXPECT_GT(RetireQueue::Instance().GetQueuedCount(), 0u) << c.what;
        });
        EXPECT_EQ(TakeMeshDraws(), 2u) << c.what << ": drawn as gathered";
        EXPECT_EQ(RetireQueue::Instance().GetQueuedCount(), 0u) << c.what;
        // The case that swaps models leaves its entity in the scene, where it would add its strips
        // to the next case.
        while (!m_models.empty())
            DestroyModel(m_models.back());
    }
}

// A headless run of the game's frame on the real render thread: every frame destroys and
// makes again 50 model entities, the attachments of four characters and eight template
// entities, and swaps the models of 20 more, all while the render thread draws.
class FrameStressTest : public RenderHandOffTest { };

TEST_F(FrameStressTest, SixHundredFramesOfRespawnsAndModelSwaps)
{
    constexpr int Frames = 600;
    constexpr int Respawned = 50;
    constexpr int Swapped = 20;
    constexpr int Templated = 8;
    constexpr int Slots = 4;
    SceneManager& scene = SceneManager::Instance();
    std::vector<EntityHandle*> respawned;
    for (int i = 0; i < Respawned; ++i)
        respawned.push_back(MakeModel(m_rock, static_cast<float>(i % 9) - 4.0f));
    std::vector<EntityHandle*> swapped;
    for (int i = 0; i < Swapped; ++i)
        swapped.push_back(MakeModel(m_rock, static_cast<float>(i % 9) - 4.0f));
    std::vector<CharacterEntity*> characters;
    for (const char* id : CharacterIds) {
        // The IDs are 36 characters long and differ in the last one, so the names become Carrier1
        // to Carrier4.
        characters.push_back(
            AddCharacter(std::string("Carrier") + id[35], id, Vector(0.0f, 0.0f, 40.0f, 1.0f), nullptr));
        ASSERT_NE(characters.back(), nullptr);
    }
    std::vector<EntityHandle*> templated;

    // The thread gets its renderer before it starts.
    m_thread.SetRenderer(&Renderer::Instance());
    ASSERT_TRUE(m_thread.Start(2, Thread::PriorityNormal, 256 * 1024, "Render"));
    size_t drawn = 0;
    for (int frame = 0; frame < Frames; ++frame) {
        Frame([&] {
            // Taken by reference so that the new handle replaces the destroyed one in the vector.
            // The position is read before the entity is deleted, and each replacement appears
            // where the old one stood.
            for (EntityHandle*& handle : respawned) {
                const float x = InstanceOf(handle)->m_worldMatrix.m[3][0];
                DestroyModel(handle);
                handle = MakeModel(frame % 2 == 0 ? m_crate : m_rock, x);
            }
            // These entities live through the whole run and change only their model: crate on even
            // frames, rock on odd ones.
            for (EntityHandle* handle : swapped)
                InstanceOf(handle)->SetModel(frame % 2 == 0 ? m_crate : m_rock);
            // On the first frame there are no attachments yet; from then on each pass removes the
            // four made by the previous one.
            for (CharacterEntity* character : characters) {
                character->DestroyAllAttachments();
                for (int slot = 0; slot < Slots; ++slot)
                    ASSERT_NE(character->CreateAttachment(slot, "Gun", "Gun"), nullptr);
            }
            for (EntityHandle* handle : templated)
                EXPECT_TRUE(scene.DestroyEntityFromTemplate(handle));
            // The handles just destroyed must not be passed to DestroyEntityFromTemplate again on
            // the next frame.
            templated.clear();
            for (int i = 0; i < Templated; ++i) {
                // Places the eight loose guns at x from -4 to 3, z 30.
                const Matrix world = RenderHandOffAt(static_cast<float>(i) - 4.0f, 30.0f);
                templated.push_back(scene.CreateEntityFromTemplate("Gun", "Loose", &world));
                ASSERT_NE(templated.back(), nullptr);
            }
        });
        // Read every frame, which also keeps the device's record from growing over the run.
        drawn += TakeMeshDraws();
        // What the engine's frame end frees of the entities gone: their channels and handles.
        EventSystem::Instance().FlushQueuedEvents();
        EntityHandle::PurgeUnbound();
    }
    // The thread is stopped before the final counts are read.
    m_thread.Join();
    EXPECT_EQ(RetireQueue::Instance().GetQueuedCount(), 0u);
    // Four characters with four attachments each, plus the eight loose guns, make 24; more would
    // mean that some respawned entity was never removed.
    EXPECT_EQ(scene.GetTemplateEntityCount(), static_cast<int32_t>(characters.size()) * Slots + Templated);
    // RenderHandOffAt least the persistent models and the template entities show every frame.
    EXPECT_GE(drawn, static_cast<size_t>(Frames - 1) * (Respawned + Swapped) * 2);
}

} // namespace

/*
 * Drives scene payloads through their whole life: built with SceneWriter, loaded from a byte
 * buffer, queued as pending, turned into entities by ProcessPendingScenes and taken down by
 * Unload. Loading only queues a scene, so a test that looks for entities must call
 * ProcessPendingScenes first. The tests share the SceneManager singleton and the log and hooks of
 * LoggingEntity, which is why the fixture's TearDown undoes what a test leaves there. FirstScene
 * and SecondScene are the common input; other scenes cover unload order, cut names and payloads
 * that are damaged, too large or loaded twice.
 */
#include "support/SceneTestTypes.h"

#include "core/ObjectToken.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneAsset.h"
#include "support/SceneWriter.h"

#include <cstring>
#include <list>
#include <set>

namespace {

using namespace scenetest;
using Log = std::vector<std::string>;

// The three fixed words let a test rebuild an id from its serial alone: Disabled has serial 3 and
// is looked up as EntityID(3, 0x1111, 0x2222, 0x3333). Scenes loaded together need different
// serials, as FirstScene (1 to 5) and SecondScene (6) have.
SceneWriter::EntityFields Fields(const char* name, uint32_t serial, float order = 1000.0f)
{
    SceneWriter::EntityFields fields;
    fields.name = name;
    fields.id = EntityID(serial, 0x1111, 0x2222, 0x3333);
    fields.tickOrder = order;
    return fields;
}

// Holds the payloads a test loads and unloads those still in m_payloads at the end, so a test that
// unloads one by hand also takes it out of the list.
class SceneAssetTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        RegisterTypes(m_access);
    }

    void TearDown() override
    {
        // The hooks capture locals of the test body by reference, and those are gone by now. They
        // must be cleared before the loop below, because unloading uninitialises entities and
        // would call into them.
        LoggingEntity::OnAnyPostInitialize() = nullptr;
        LoggingEntity::OnAnyUninitialize() = nullptr;
        for (std::vector<uint8_t>& payload : m_payloads)
            SceneAsset::Unload(Asset(payload));
        // Drops the template records as well as the entities made from them. A name left behind
        // would count as taken when a later test creates a template under it.
        SceneManager::Instance().DestroyAllTemplateEntities();
        SceneTest::TearDown();
    }

    // Points at the payload's own bytes. Their address also identifies the scene, since
    // SceneAsset::Find and the announced tokens are checked against payload.data(), so Load and
    // Unload must be given the same buffer and it must not be resized in between.
    static AssetData Asset(std::vector<uint8_t>& payload)
    {
        AssetData data;
        data.m_cpu = payload.data();
        data.m_cpuSize = static_cast<uint32_t>(payload.size());
        return data;
    }

    // Loads the scene's payload as the database would; it stays alive for the test.
    std::vector<uint8_t>& Load(const SceneWriter& scene)
    {
        // The payload goes into the list before it is loaded, so the address that Load sees is the
        // one that lasts for the test.
        m_payloads.push_back(scene.WritePayload());
        SceneAsset::Load(Asset(m_payloads.back()));
        return m_payloads.back();
    }

    void Unload(std::vector<uint8_t>& payload) { SceneAsset::Unload(Asset(payload)); }

    // A scene with: A (order 5, lookup name), a template "Drone", a disabled entity, a
    // character "Player" asking for 40 copies at (10, 0, 20), an element of an unknown type.
    static SceneWriter FirstScene()
    {
        SceneWriter scene;
        SceneWriter::EntityFields a = Fields("A", 1, 5.0f);
        // Makes the entity reachable through GetEntityFromLookup by its name. The batch test asks
        // for "a" and expects A, so the match ignores case.
        a.lookup = 1;
        scene.AddElement(LoggingType, a);
        // The "template:" prefix makes this element a template kept under the rest of its name,
        // Drone, and not an entity of the scene.
        const DocumentWriter::NodeId drone =
            scene.AddElement(SceneManager::CharacterTypeName, Fields("template:Drone", 2));
        scene.GetDocument().AddInt32(drone, "PlayerKind", SpawnPoolCharacterAccess::PlayerAI);
        SceneWriter::EntityFields disabled = Fields("Disabled", 3);
        disabled.enabledAtStart = 0;
        scene.AddElement(LoggingType, disabled);
        SceneWriter::EntityFields player = Fields("Player", 4);
        // The last four values are the translation, x 10, y 0, z 20, around which the pool
        // scatters its copies.
        player.world = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 20, 1};
        const DocumentWriter::NodeId pool = scene.AddElement(SceneManager::CharacterTypeName, player);
        // More than a pool makes: the number is capped at SpawnPool::MaxCopies, 32, and the
        // remaining 8 are left out without failing the scene.
        scene.GetDocument().AddInt32(pool, "NumberToSpawn", 40);
        scene.AddElement("No.Such.TypeData", Fields("Unknown", 5));
        return scene;
    }

    static SceneWriter SecondScene()
    {
        SceneWriter scene;
        // Order 1 is below A's 5, so B ticks ahead of A although its scene is loaded second.
        SceneWriter::EntityFields b = Fields("B", 6, 1.0f);
        b.lookup = 1;
        scene.AddElement(LoggingType, b);
        return scene;
    }

    CharacterAccess m_access;
    // A list, so that references to loaded payloads stay valid.
    std::list<std::vector<uint8_t>> m_payloads;
};

TEST_F(SceneAssetTest, TwoPendingScenesBecomeOneBatchOfEntities)
{
    SceneManager& manager = SceneManager::Instance();
    std::vector<uint8_t>& first = Load(FirstScene());
    std::vector<uint8_t>& second = Load(SecondScene());
    EXPECT_EQ(manager.GetPendingSceneCount(), 2);

    // Every entity of both scenes is in the scene before the first post-initialise step.
    std::vector<int32_t> countsAtPostInitialize;
    bool peersFound = true;
    // Runs inside ProcessPendingScenes and notes the manager's entity count at each
    // post-initialise step. Building one scene at a time would show 34 here for the first scene
    // (A, Disabled and 32 copies); 35 means B is there already, so an entity may look up peers
    // from another scene in this step.
    LoggingEntity::OnAnyPostInitialize() = [&](LoggingEntity&) {
        countsAtPostInitialize.push_back(manager.GetEntityCount());
        peersFound =
            peersFound && manager.GetEntityFromLookup("a") != nullptr && manager.GetEntityFromLookup("B") != nullptr;
    };
    std::vector<uint32_t> announced;
    struct Listener
    {
        std::vector<uint32_t>* tokens;
        void Added(uint32_t token) { tokens->push_back(token); }
    } listener{&announced};
    manager.GetChannel()->Subscribe("SceneAssetAdded", &listener, &Listener::Added);

    manager.ProcessPendingScenes();
    EXPECT_EQ(manager.GetPendingSceneCount(), 0);
    // A, Disabled, 32 copies of Player, B.
    EXPECT_EQ(manager.GetEntityCount(), 35);
    ASSERT_FALSE(countsAtPostInitialize.empty());
    for (int32_t count : countsAtPostInitialize)
        EXPECT_EQ(count, 35);
    EXPECT_TRUE(peersFound);

    // The disabled element was added, post-initialised, then disabled with its scene.
    const Log& log = LoggingEntity::Log();
    // Gives a line's position in the log, or the log's size if it is absent. An absent line on the
    // left of EXPECT_LT therefore fails the check.
    const auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    EXPECT_LT(at("A PostInitialize"), at("Disabled Disable"));
    EXPECT_LT(at("Disabled PostInitialize"), at("Disabled Disable"));
    // Adding is done for both scenes at once, but the later steps go scene by scene: the first
    // scene has disabled its entities before the second one's post-initialise begins.
    EXPECT_LT(at("Disabled Disable"), at("B PostInitialize"));
    EntityHandle* disabled = manager.GetEntity(EntityID(3, 0x1111, 0x2222, 0x3333));
    ASSERT_NE(disabled, nullptr);
    EXPECT_FALSE(disabled->GetEntity()->IsEnabled());

    // "SceneAssetAdded" waits for the flush, then comes once per scene in pending order.
    EXPECT_TRUE(announced.empty());
    EventSystem::Instance().FlushQueuedEvents();
    ASSERT_EQ(announced.size(), 2u);
    // A token resolves to the start of the payload buffer, which tells the two scenes apart.
    EXPECT_EQ(ObjectTokenTable::Instance().Resolve(announced[0], ObjectType::Asset), first.data());
    EXPECT_EQ(ObjectTokenTable::Instance().Resolve(announced[1], ObjectType::Asset), second.data());

    // The template is no entity; the unknown type and the pool's template made none either.
    EXPECT_EQ(manager.GetEntity(EntityID(2, 0x1111, 0x2222, 0x3333)), nullptr);
    EXPECT_EQ(manager.GetEntity(EntityID(4, 0x1111, 0x2222, 0x3333)), nullptr);
    EXPECT_EQ(manager.GetEntity(EntityID(5, 0x1111, 0x2222, 0x3333)), nullptr);
    ASSERT_NE(manager.FindTemplate("DRONE"), nullptr);

    // One update ticks both scenes' entities in tick order.
    LoggingEntity::Log().clear();
    Advance(0.05);
    manager.Update();
    // Disabled is missing because a disabled entity does not tick. The copies share the default
    // order of 1000 and follow one another in the order of their numbers.
    Log expected = {"B Tick", "A Tick"};
    for (int i = 1; i <= 32; ++i)
        expected.push_back("Player" + std::to_string(i) + " Tick");
    EXPECT_EQ(LogOf("Tick"), expected);
}

TEST_F(SceneAssetTest, APoolOf32CopiesScattersOverTheWholeRadius)
{
    SceneManager& manager = SceneManager::Instance();
    Load(FirstScene());
    manager.ProcessPendingScenes();

    SpawnPool* pool = SpawnPools::Instance().Find("Player");
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(pool->GetCopyCount(), SpawnPool::MaxCopies);
    std::set<uint32_t> serials;
    // The starting values lie outside the allowed -0.5 to 0.5, so the first copy replaces all
    // four.
    float lowX = 1.0f, highX = -1.0f, lowZ = 1.0f, highZ = -1.0f;
    for (int32_t i = 0; i < pool->GetCopyCount(); ++i) {
        const SpawnPool::Copy* copy = pool->GetCopy(i);
        EXPECT_EQ(copy->m_data->m_name, "Player" + std::to_string(i + 1));
        EXPECT_TRUE(copy->m_data->m_id.IsDynamic());
        // The set drops duplicates, so its size of 32 at the end shows that the first id word
        // alone differs between all copies.
        serials.insert(copy->m_data->m_id.m_words[0]);
        EXPECT_EQ(manager.GetEntity(copy->m_data->m_id), copy->m_handle);
        const Vector at = copy->m_data->m_worldMatrix.GetTranslation();
        const float dx = at.x - 10.0f;
        const float dz = at.z - 20.0f;
        EXPECT_GE(dx, -0.5f);
        EXPECT_LE(dx, 0.5f);
        EXPECT_GE(dz, -0.5f);
        EXPECT_LE(dz, 0.5f);
        EXPECT_FLOAT_EQ(at.y, 0.0f);
        lowX = std::min(lowX, dx);
        highX = std::max(highX, dx);
        lowZ = std::min(lowZ, dz);
        highZ = std::max(highZ, dz);
    }
    EXPECT_EQ(serials.size(), 32u);
    // Spread over [-R, R], not bunched at -R.
    EXPECT_LT(lowX, -0.25f);
    EXPECT_GT(highX, 0.25f);
    EXPECT_LT(lowZ, -0.25f);
    EXPECT_GT(highZ, 0.25f);
    // The pool's template is in no scene list.
    EXPECT_EQ(manager.GetNumCharacterEntities(), 32);
}

TEST_F(SceneAssetTest, TemplatesMakeEntitiesUnderNewNamesAndDynamicIds)
{
    SceneManager& manager = SceneManager::Instance();
    Load(FirstScene());
    manager.ProcessPendingScenes();

    std::vector<EntityHandle*> created;
    struct Listener
    {
        std::vector<EntityHandle*>* handles;
        void Created(EntityHandle* handle) { handles->push_back(handle); }
    } listener{&created};
    // Unlike "SceneAssetAdded", this event arrives without a flush: the handles are compared below
    // with no call to FlushQueuedEvents.
    manager.GetChannel()->Subscribe("TemplateEntityCreated", &listener, &Listener::Created);

    // An unknown template gives null and announces nothing, as the list of created handles later
    // holds just the two drones.
    EXPECT_EQ(manager.CreateEntityFromTemplate("Nothing", "X"), nullptr);
    const int32_t before = manager.GetEntityCount();

    Matrix place = Matrix::Identity;
    place.SetTranslationFromVector(Vector(7.0f, 8.0f, 9.0f, 1.0f));
    EntityHandle* one = manager.CreateEntityFromTemplate("drone", "Drone1", &place);
    EntityHandle* two = manager.CreateEntityFromTemplate("Drone", "Drone2");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(created, (std::vector<EntityHandle*>{one, two}));
    EXPECT_EQ(manager.GetEntityCount(), before + 2);
    EXPECT_TRUE(one->GetID().IsDynamic());
    EXPECT_NE(one->GetID(), two->GetID());
    EXPECT_STREQ(one->GetEntity()->GetName(), "Drone1");
    EXPECT_EQ(LogOf("PostInitialize").back(), "Drone2 PostInitialize");
    // The matrix places the first; the second stands where the template does.
    Matrix world;
    const Vector placed = one->GetEntity()->GetWorldMatrix(world).GetTranslation();
    EXPECT_EQ(std::vector<float>({placed.x, placed.y, placed.z}), std::vector<float>({7.0f, 8.0f, 9.0f}));
    const Vector standing = two->GetEntity()->GetWorldMatrix(world).GetTranslation();
    EXPECT_EQ(std::vector<float>({standing.x, standing.y, standing.z}), std::vector<float>({0.0f, 0.0f, 0.0f}));

    SceneTemplate* drone = manager.FindTemplate("Drone");
    // The template reuses one record for all its entities, so name and id are those of the entity
    // made last. The matrix passed for Drone1 is not kept in it: x is still 0 and not 7, which is
    // why Drone2 stood at the origin.
    EXPECT_STREQ(drone->GetData()->m_name, "Drone2");
    // The template's record read the element's own fields.
    const auto* droneData = dynamic_cast<const CharacterData*>(drone->GetData());
    ASSERT_NE(droneData, nullptr);
    EXPECT_EQ(droneData->m_playerKind, SpawnPoolCharacterAccess::PlayerAI);
    EXPECT_EQ(drone->GetData()->m_id, two->GetID());
    EXPECT_EQ(drone->GetData()->m_worldMatrix.GetTranslation().x, 0.0f) << "the template keeps its own place";

    EXPECT_TRUE(manager.DestroyEntityFromTemplate(one));
    // A handle outlives its entity, so it can still be asked after the destroy; a second destroy
    // finds nothing and returns false.
    EXPECT_FALSE(manager.DestroyEntityFromTemplate(one));
    EXPECT_EQ(one->GetEntity(), nullptr);
    EXPECT_EQ(manager.GetEntity(one->GetID()), nullptr);

    manager.DestroyAllTemplateEntities();
    EXPECT_EQ(two->GetEntity(), nullptr);
    EXPECT_EQ(manager.GetTemplateEntityCount(), 0);
    EXPECT_EQ(manager.FindTemplate("Drone"), nullptr);
    // The entities of the scene itself, pool copies included, are left alone.
    EXPECT_EQ(manager.GetEntityCount(), before);
}

TEST_F(SceneAssetTest, LongTemplateNamesAreCutAndTerminated)
{
    SceneManager& manager = SceneManager::Instance();
    const std::string longName(80, 'x');
    const std::string longType = std::string(LoggingType) + std::string(70, 'y');
    SceneTemplate* record = manager.CreateTemplate(longName.c_str(), longType.c_str());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(record->m_name), longName.substr(0, 63));
    EXPECT_EQ(std::string(record->m_typeName), longType.substr(0, 63));
    // Names are compared in their stored form: the 80 letters were kept as 63, so a name of
    // exactly those 63 collides with it.
    EXPECT_EQ(manager.CreateTemplate(longName.substr(0, 63).c_str(), LoggingType), nullptr) << "the name is taken";

    // A template read from a scene takes a new name of any length, cut to 63 characters.
    SceneWriter scene;
    scene.AddElement(LoggingType, Fields("template:Crate", 1));
    Load(scene);
    manager.ProcessPendingScenes();
    EntityHandle* made = manager.CreateEntityFromTemplate("crate", longName.c_str());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made->GetEntity()->GetName()), longName.substr(0, 63));
}

TEST_F(SceneAssetTest, UnloadPreUninitialisesAllThenRemovesAllBeforeUninitialising)
{
    SceneManager& manager = SceneManager::Instance();
    SceneWriter scene;
    scene.AddElement(LoggingType, Fields("One", 1));
    scene.AddElement(LoggingType, Fields("Two", 2));
    std::vector<uint8_t>& payload = Load(scene);
    Load(SecondScene());
    manager.ProcessPendingScenes();
    const EntityID one(1, 0x1111, 0x2222, 0x3333);
    const EntityID two(2, 0x1111, 0x2222, 0x3333);

    std::vector<int32_t> countsAtUninitialize;
    // Notes how many entities remain at each uninitialise. Removing and uninitialising one entity
    // at a time would give 2 for the first (Two and B), while removing both beforehand gives 1 and
    // 1.
    LoggingEntity::OnAnyUninitialize() = [&](LoggingEntity&) {
        countsAtUninitialize.push_back(manager.GetEntityCount());
    };
    // Clears the lines from loading, so that the exact comparison below sees the unload alone.
    LoggingEntity::Log().clear();
    Unload(payload);
    EXPECT_EQ(LoggingEntity::Log(),
              (Log{"One PreUninitialize", "Two PreUninitialize", "One Uninitialize", "Two Uninitialize"}));
    EXPECT_EQ(countsAtUninitialize, (std::vector<int32_t>{1, 1})) << "only B is left";
    // The handles stay registered under their ids after the unload and merely lose their entity.
    EXPECT_EQ(EntityHandle::Get(one)->GetEntity(), nullptr);
    EXPECT_EQ(EntityHandle::Get(two)->GetEntity(), nullptr);
    EXPECT_EQ(manager.GetEntityFromLookup("B")->GetEntity()->GetName(), std::string("B"));
    // Already unloaded above, so it leaves the list before TearDown goes through it; SecondScene's
    // payload stays for TearDown. The reference is invalid from here on.
    m_payloads.pop_front();
}

TEST_F(SceneAssetTest, AScenePendingWhenUnloadedLeavesNothingBehind)
{
    SceneManager& manager = SceneManager::Instance();
    std::vector<uint8_t>& payload = Load(SecondScene());
    // Taken after the load, so it includes the pending scene and must fall by one when that is
    // unloaded.
    const int32_t live = SceneAsset::GetLiveCount();
    ASSERT_EQ(manager.GetPendingSceneCount(), 1);
    Unload(payload);
    // Frees the bytes before the queue is processed, so an entry left in the queue would refer to
    // memory that is gone.
    m_payloads.clear();
    EXPECT_EQ(manager.GetPendingSceneCount(), 0);
    EXPECT_EQ(SceneAsset::GetLiveCount(), live - 1);
    manager.ProcessPendingScenes();
    EXPECT_EQ(manager.GetEntityCount(), 0);
}

TEST_F(SceneAssetTest, BadPayloadsGiveEmptyScenes)
{
    SceneManager& manager = SceneManager::Instance();
    std::vector<uint8_t> oversized = SecondScene().WritePayload();
    const uint32_t tooBig = static_cast<uint32_t>(oversized.size());
    // Overwrites the first four bytes with the size of the whole payload, more than can follow
    // them.
    std::memcpy(oversized.data(), &tooBig, sizeof(tooBig));
    std::vector<uint8_t> garbage(64, 0xAB);
    // The first four bytes read as 32 in little-endian order, which fits in the 64 bytes, so here
    // it is the 0xAB content behind them that cannot be read as a scene.
    std::memcpy(garbage.data(), "\x20\0\0\0", 4);
    std::vector<uint8_t> tiny(8, 0);
    // The list takes copies, so loading has to go through its elements: those are the buffers that
    // TearDown unloads and Find is asked about.
    m_payloads = {oversized, garbage, tiny};
    for (std::vector<uint8_t>& payload : m_payloads)
        SceneAsset::Load(Asset(payload));
    EXPECT_EQ(manager.GetPendingSceneCount(), 2) << "a payload without its header is no scene";
    manager.ProcessPendingScenes();
    EXPECT_EQ(manager.GetEntityCount(), 0);
    EXPECT_EQ(SceneAsset::Find(m_payloads.front().data())->GetCount(), 0u);
}

TEST_F(SceneAssetTest, ASceneTooLargeForTheOverflowHeapLoadsAsAnEmptyScene)
{
    SceneManager& manager = SceneManager::Instance();
    NamedHeap* overflow = NamedHeapManager::Instance().FindHeap("Overflow");
    ASSERT_NE(overflow, nullptr);
    SceneWriter scene;
    const DocumentWriter::NodeId element = scene.AddElement(LoggingType, Fields("Huge", 1));
    // The padding alone is 4096 bytes larger than the entire heap, so the load fails however much
    // of the heap is free.
    scene.GetDocument().AddByteArray(element, "Padding",
                                     std::vector<uint8_t>(static_cast<size_t>(overflow->GetTotalBytes()) + 4096, 7));
    // Read before the load, so that memory taken in either loading or processing would show up in
    // the comparison.
    const int32_t usedBefore = overflow->GetUsedBytes();
    std::vector<uint8_t>& payload = Load(scene);
    manager.ProcessPendingScenes();
    EXPECT_EQ(manager.GetEntityCount(), 0);
    EXPECT_EQ(SceneAsset::Find(payload.data())->GetCount(), 0u);
    EXPECT_EQ(overflow->GetUsedBytes(), usedBefore) << "the failed load gave its memory back";

    Load(SecondScene());
    manager.ProcessPendingScenes();
    EXPECT_NE(manager.GetEntityFromLookup("B"), nullptr) << "the next scene loads as usual";
}

TEST_F(SceneAssetTest, ASceneLoadedTwiceIsQueuedOnce)
{
    SceneManager& manager = SceneManager::Instance();
    std::vector<uint8_t>& payload = Load(SecondScene());
    // The same buffer again, thus the same address, which is recognised as the scene already
    // waiting. The list holds it once, so TearDown unloads it once.
    SceneAsset::Load(Asset(payload));
    EXPECT_EQ(manager.GetPendingSceneCount(), 1);
    manager.ProcessPendingScenes();
    EXPECT_EQ(manager.GetEntityCount(), 1);
}

} // namespace

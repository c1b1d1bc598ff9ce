/*
 * Drives sector entities through loading and unloading with no real loader behind them. The
 * fixture puts a game object with its own event channel into the scene, records the requests that
 * sectors send to it, and leaves the tests to send the answering announcements by hand. A sector's
 * state is thus the result of its own events plus announcements that match its database and index.
 * The game has to be installed and initialised before a sector is added, and sectors have to be
 * uninitialised before the game goes.
 */
#include "support/SceneTestFixture.h"

#include "engine/app/GameApplication.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/EntityChannel.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SectorEntity.h"
#include "support/SceneWriter.h"

#include <functional>
#include <map>

namespace {

// The game object's channel as the sector entity sees it: the two requests and the two
// announcements.
class TestGameChannel : public ChannelDefinition {
public:
    // SetUp subscribes to the first two names and the tests send the last two, so these strings
    // must match the ones used there.
    TestGameChannel() : ChannelDefinition("TestGameChannel", EntityChannel::Instance())
    {
        for (const char* name : {"LoadSector", "UnloadSector", "SectorLoaded", "SectorUnloaded"})
            m_channel->AddEvent(name);
    }
};

class TestGame : public GameApplication {
public:
    // Only the pointer is kept: the definition has to outlive the game, which the fixture ensures
    // by resetting the game in TearDown while m_gameChannel still stands.
    explicit TestGame(const ChannelDefinition* channel) : m_definition(channel) { }
    const ChannelDefinition* GetChannelDefinition() const override { return m_definition; }

private:
    const ChannelDefinition* m_definition;
};

// A request as a handler received it. The database name is copied into a string, so it stays
// readable after the event's own argument is gone.
struct Request
{
    std::string name;
    EntityHandle* game;
    std::string database;
    int32_t index;
};

class SectorEntityTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        m_gameChannel = std::make_unique<TestGameChannel>();
        m_game = std::make_unique<TestGame>(m_gameChannel.get());
        // The game goes into the service table before it is initialised and before any sector
        // exists, so code that looks the game up there finds this one.
        m_slots.Install(&ServiceTable::m_game, m_game.get());
        EntityData gameData;
        gameData.m_id = m_game->GetEntityID();
        m_game->Initialize(gameData);
        SceneManager::Instance().AddEntity(m_game->GetHandle());
        SectorEntityChannel::SetUp();

        // The handlers only record, they load nothing. A sector that has asked therefore stays in
        // its loading or unloading state until the test sends an announcement or cancels.
        EventChannel* game = m_game->GetChannel();
        game->Subscribe("LoadSector", this, &SectorEntityTest::OnLoadSector);
        game->Subscribe("UnloadSector", this, &SectorEntityTest::OnUnloadSector);
        SectorEntityChannel::Instance()->GetChannel()->Subscribe("SectorLoading", this, &SectorEntityTest::OnLoading);
    }

    void TearDown() override
    {
        // The list holds just the sectors that are still initialised; a test that uninitialises
        // one itself must also take it out of the list. The game and its channel are still alive
        // during this loop.
        for (SectorEntity* sector : m_sectors) {
            SceneManager::Instance().RemoveEntity(EntityHandle::Get(sector->GetEntityID()));
            sector->Uninitialize();
        }
        SceneManager::Instance().RemoveEntity(m_game->GetHandle());
        // Without this reset the game would live until the fixture is destroyed, which is after
        // the base class has torn the scene down.
        m_game.reset();
        SceneTest::TearDown();
    }

    void OnLoadSector(EntityHandle* game, const char* database, int32_t index)
    {
        m_requests.push_back({"LoadSector", game, database, index});
    }
    void OnUnloadSector(EntityHandle* game, const char* database, int32_t index)
    {
        m_requests.push_back({"UnloadSector", game, database, index});
    }
    // The handle is ignored, so the count adds up the events of all sectors in the test.
    void OnLoading(EntityHandle*) { ++m_loadingEvents; }

    // The entity is named after its index, for example "Sector2" for index 2, so two sectors with
    // one index share a name and differ by their dynamic id. The returned pointer is not the
    // caller's to delete: m_entities holds the entity.
    SectorEntity* AddSector(const char* database, int32_t index)
    {
        SectorEntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "Sector%d", index);
        std::snprintf(data.m_databaseName, sizeof(data.m_databaseName), "%s", database);
        data.m_sectorIndex = index;
        Entity* entity = SectorEntity::TypeDescriptor()->CreateEntity();
        entity->Initialize(data);
        EntityHandle::Register(entity, data.m_id);
        SceneManager::Instance().AddEntity(EntityHandle::Get(data.m_id));
        m_entities.emplace_back(entity);
        m_sectors.push_back(static_cast<SectorEntity*>(entity));
        return m_sectors.back();
    }

    // The records are never cleared during a test, so this is a running total and not the number
    // since the last check.
    int32_t CountRequests(const std::string& name) const
    {
        int32_t n = 0;
        for (const Request& r : m_requests)
            n += r.name == name ? 1 : 0;
        return n;
    }

    std::unique_ptr<TestGameChannel> m_gameChannel;
    std::unique_ptr<TestGame> m_game;
    std::vector<SectorEntity*> m_sectors;
    std::vector<Request> m_requests;
    int32_t m_loadingEvents = 0;
};

// One sector for "Level01", index 2, goes through all the steps in turn, each starting from the
// state the previous one left. Reordering or removing a step changes what the later ones expect.
TEST_F(SectorEntityTest, FollowsItsLoadStateThroughRequestsAndAnnouncements)
{
    SectorEntity* sector = AddSector("Level01", 2);
    EventChannel* game = m_game->GetChannel();
    EntityHandle* own = EntityHandle::Get(sector->GetEntityID());
    // The keys are the labels used in the steps below, and at() throws on a label that is not
    // here. The announcements vary one thing at a time: letter case must not matter, while another
    // index or another database must leave the sector alone.
    const std::map<std::string, std::function<void()>> actions = {
        {"Load", [&] { sector->GetChannel()->SendEventEntity("Load", own); }},
        {"CancelLoad", [&] { sector->GetChannel()->SendEventEntity("CancelLoad", own); }},
        {"Unload", [&] { sector->GetChannel()->SendEventEntity("Unload", own); }},
        {"Loaded", [&] { game->SendEventStringInt("SectorLoaded", "Level01", 2); }},
        {"Loaded other case", [&] { game->SendEventStringInt("SectorLoaded", "LEVEL01", 2); }},
        {"Loaded other index", [&] { game->SendEventStringInt("SectorLoaded", "Level01", 3); }},
        {"Loaded other database", [&] { game->SendEventStringInt("SectorLoaded", "Level02", 2); }},
        {"Unloaded", [&] { game->SendEventStringInt("SectorUnloaded", "level01", 2); }},
    };
    // The three numbers are totals since the start of the test, so a repeated action that must
    // send nothing shows as an unchanged row.
    struct Step
    {
        const char* action;
        int32_t state;
        int32_t loads;
        int32_t unloads;
        int32_t loadingEvents;
        bool shown;
    };
    // Loading, loaded and unloaded all keep the entity shown; only unloading hides it. A "Loaded"
    // that arrives during unloading brings the sector back to loaded and shown with no new
    // request. "CancelLoad" goes from loading to unloaded and leaves the unload total at 1, so
    // cancelling sends no "UnloadSector".
    const Step steps[] = {
        {"Load", SectorEntity::StateLoading, 1, 0, 1, true},
        {"Load", SectorEntity::StateLoading, 1, 0, 1, true},
        {"Loaded other index", SectorEntity::StateLoading, 1, 0, 1, true},
        {"Loaded other database", SectorEntity::StateLoading, 1, 0, 1, true},
        {"Loaded other case", SectorEntity::StateLoaded, 1, 0, 1, true},
        {"Load", SectorEntity::StateLoaded, 1, 0, 1, true},
        {"Unload", SectorEntity::StateUnloading, 1, 1, 1, false},
        {"Unload", SectorEntity::StateUnloading, 1, 1, 1, false},
        {"Loaded", SectorEntity::StateLoaded, 1, 1, 1, true},
        {"Unloaded", SectorEntity::StateUnloaded, 1, 1, 1, true},
        {"Unload", SectorEntity::StateUnloaded, 1, 1, 1, true},
        {"Load", SectorEntity::StateLoading, 2, 1, 2, true},
        {"CancelLoad", SectorEntity::StateUnloaded, 2, 1, 2, true},
        {"Load", SectorEntity::StateLoading, 3, 1, 3, true},
        {"Unloaded", SectorEntity::StateUnloaded, 3, 1, 3, true},
        {"CancelLoad", SectorEntity::StateUnloaded, 3, 1, 3, true},
    };
    int i = 0;
    for (const Step& step : steps) {
        actions.at(step.action)();
        // Whatever the step has queued must be delivered before the totals are compared.
        EventSystem::Instance().FlushQueuedEvents();
        EXPECT_EQ(sector->GetState(), step.state) << "step " << i << " " << step.action;
        EXPECT_EQ(CountRequests("LoadSector"), step.loads) << "step " << i << " " << step.action;
        EXPECT_EQ(CountRequests("UnloadSector"), step.unloads) << "step " << i << " " << step.action;
        EXPECT_EQ(m_loadingEvents, step.loadingEvents) << "step " << i << " " << step.action;
        EXPECT_EQ((sector->GetFlags() & Entity::FlagShown) != 0, step.shown) << "step " << i << " " << step.action;
        ++i;
    }
    // Stops the test before the first record is read from an empty list.
    ASSERT_FALSE(m_requests.empty());
    EXPECT_EQ(m_requests[0].game, m_game->GetHandle());
    EXPECT_EQ(m_requests[0].database, "Level01");
    EXPECT_EQ(m_requests[0].index, 2);
}

// Only the first entity asks, yet the second, with the same database and index, goes straight from
// unloaded to loaded on the shared announcement. The third differs by its index alone and stays
// unloaded.
TEST_F(SectorEntityTest, OneAnnouncementLoadsEveryEntityOfThatSector)
{
    SectorEntity* first = AddSector("Level01", 4);
    SectorEntity* second = AddSector("Level01", 4);
    SectorEntity* other = AddSector("Level01", 5);
    // Passing true sends the request without the queue, which is why no flush comes before the
    // count.
    first->Load(true);
    EXPECT_EQ(CountRequests("LoadSector"), 1) << "sent at once";
    m_game->GetChannel()->SendEventStringInt("SectorLoaded", "Level01", 4);
    EXPECT_EQ(first->GetState(), SectorEntity::StateLoaded);
    EXPECT_EQ(second->GetState(), SectorEntity::StateLoaded);
    EXPECT_EQ(other->GetState(), SectorEntity::StateUnloaded);

    // Uninitialised, it hears nothing more and forgets its sector.
    SceneManager::Instance().RemoveEntity(EntityHandle::Get(second->GetEntityID()));
    second->Uninitialize();
    // The second sector sits at position 1 because it was added second. Taking it out keeps
    // TearDown from uninitialising it again, while m_entities still holds the object for the
    // checks below.
    m_sectors.erase(m_sectors.begin() + 1);
    EXPECT_EQ(second->GetSectorIndex(), SectorEntity::NoSector);
    m_game->GetChannel()->SendEventStringInt("SectorUnloaded", "Level01", 4);
    EXPECT_EQ(first->GetState(), SectorEntity::StateUnloaded);
    EXPECT_EQ(second->GetState(), SectorEntity::StateUnloaded);
}

TEST_F(SectorEntityTest, ReadsItsDatabaseAndSectorFromTheSceneElement)
{
    // The scene can build the entity only from a registered type. The cast is needed because the
    // descriptor is handed out as const and Register takes a non-const pointer.
    EntityTypeRegistry::Register(const_cast<EntityTypeFactory*>(SectorEntity::TypeDescriptor()));
    SceneWriter writer;
    SceneWriter::EntityFields fields;
    fields.id = EntityID(9, 0x1111, 0x2222, 0x3333);
    fields.name = "Gate";
    const DocumentWriter::NodeId gate = writer.AddElement(SectorEntityData::TypeName, fields);
    writer.GetDocument().AddString(gate, "DatabaseName", "Level03");
    writer.GetDocument().AddInt32(gate, "SectorIndex", 7);
    std::vector<uint8_t> payload = writer.WritePayload();
    AssetData asset;
    // The asset points into the vector, so the payload must stay alive and unchanged until the
    // unload at the end.
    asset.m_cpu = payload.data();
    asset.m_cpuSize = static_cast<uint32_t>(payload.size());
    SceneAsset::Load(asset);
    SceneManager::Instance().ProcessPendingScenes();

    EntityHandle* handle = SceneManager::Instance().GetEntity(fields.id);
    ASSERT_NE(handle, nullptr);
    auto* sector = static_cast<SectorEntity*>(handle->GetEntity());
    EXPECT_STREQ(sector->GetName(), "Gate") << "the base record comes first";
    EXPECT_STREQ(sector->GetDatabaseName(), "Level03");
    EXPECT_EQ(sector->GetSectorIndex(), 7);
    // The element says "Level03" and the announcement "level03": the name read from the scene is
    // matched without regard to case as well.
    m_game->GetChannel()->SendEventStringInt("SectorLoaded", "level03", 7);
    EXPECT_EQ(sector->GetState(), SectorEntity::StateLoaded);
    // This sector is not in m_sectors, so TearDown does not handle it; it belongs to the scene
    // asset.
    SceneAsset::Unload(asset);
}

} // namespace

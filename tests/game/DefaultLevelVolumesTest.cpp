/*
 * Starts the game on the default database and checks that the entities placed in its level act on
 * one another. The fixture writes the databases, starts the game and hangs logging handlers on the
 * class channels; each event that then fires adds one text line to a shared log, which the tests
 * search or compare whole. The handlers must be in place before frames are run to the running
 * state, because the lines looked for first come from the level starting. The second test unloads
 * the level at its end, so its checks on placed entities have to come before that.
 */
#include "DefaultGameFixture.h"

#include "anim/ModelEntity.h"
#include "characters/CharacterEntity.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/Event.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventHandler.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SpawnGroups.h"
#include "game/KTGame.h"
#include "gameplay/CheckpointEntity.h"
#include "gameplay/CollectionEntity.h"
#include "gameplay/PathAttachEmitterEntities.h"
#include "gameplay/PickupEntity.h"
#include "physics/TriggerPhantom.h"
#include "render/EffectList.h"
#include "render/ModelRenderInstance.h"
#include "render/RenderCommands.h"
#include "script/ScriptGlobalsGame.h"
#include "script/ScriptManager.h"
#include "support/GameDatabaseWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string NameOf(EntityHandle* handle)
{
    return handle != nullptr && handle->GetEntity() != nullptr ? handle->GetEntity()->GetName() : "<none>";
}

// What follows the payload's first handle in a log line.
enum class Second { Handle, Number, None };

// Logs "label first [second]": the payload's first handle's name, then its second word as a
// handle's name or as a number.
class PayloadLog final : public EventHandler {
public:
    PayloadLog(std::vector<std::string>& log, std::string label, Second second)
        : m_log(log), m_label(std::move(label)), m_second(second)
    { }
    void Invoke(const EventPayload& payload) override
    {
        // The reader is positional: each read moves on one word, so the first handle has to be
        // taken before the second word.
        EventArgsReader reader(payload.m_block, payload.m_size);
        std::string line = m_label + " " + NameOf(EntityHandle::FromToken(EventArgs::ReadUnsignedInt(reader)));
        // The second word is read whatever the mode is; with None it is dropped and the line ends
        // after the first name, as in "Completed Beacons".
        const uint32_t word = EventArgs::ReadUnsignedInt(reader);
        if (m_second == Second::Handle)
            line += " " + NameOf(EntityHandle::FromToken(word));
        else if (m_second == Second::Number)
            line += " " + std::to_string(word);
        m_log.push_back(line);
    }
    // Handlers match by identity, so two logs with the same label still count as different
    // handlers.
    bool Matches(const EventHandler* candidate) const override { return candidate == this; }

private:
    // Refers to the fixture's vector, so the handler must not be invoked after the fixture is
    // destroyed.
    std::vector<std::string>& m_log;
    std::string m_label;
    Second m_second;
};

// The game started on the default game database (without the HUD, so the level start itself
// places Player1 at the checkpoint), as the game flow runs it, with the level's volumes and
// collection heard on their class channels.
class DefaultLevelVolumesTest : public DefaultGameTest {
protected:
    void SetUp() override
    {
        DefaultGameTest::SetUp();
        // The databases have to be on disk before Start, which runs the game on them.
        WriteDatabases({});
        ASSERT_TRUE(Start());
        Listen(CheckpointEntityChannel::Instance(), "Entered", "Checkpoint", Second::Number);
        Listen(TriggerEntityChannel::Instance(), "Entered", "Trigger", Second::Handle);
        Listen(CollectionEntityChannel::Instance(), "Completed", "Completed", Second::None);
    }

    void Listen(const ChannelDefinition* definition, const char* event, const char* label, Second second)
    {
        // A failed ASSERT returns from this helper only; the calling test or SetUp goes on, with
        // the failure recorded.
        ASSERT_NE(definition, nullptr);
        Event* found = definition->GetChannel()->FindEvent(event);
        ASSERT_NE(found, nullptr) << event;
        found->AddHandler(new PayloadLog(m_log, label, second));
    }

    // Looks for the whole line at any position, so other volumes reporting at the start do not
    // disturb the check.
    bool Logged(const std::string& line) const { return std::find(m_log.begin(), m_log.end(), line) != m_log.end(); }

    std::vector<std::string> m_log;
};

TEST_F(DefaultLevelVolumesTest, Player1EntersTheSpawnAndTheStartZoneAndTheBeaconsCompleteTheirCollection)
{
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    for (int i = 0; i < 3; ++i)
        GetEngine().Frame();
    EXPECT_TRUE(Logged("Checkpoint Objective1_Spawn 0")) << ::testing::PrintToString(m_log);
    EXPECT_TRUE(Logged("Trigger StartZone Player1")) << ::testing::PrintToString(m_log);

    // With both helper switches on, the two volumes draw their boxes green (Player1 inside).
    Entity* checkpoint = Named(GameDatabaseWriter::Sector1Checkpoint);
    Entity* zone = Named(GameDatabaseWriter::StartZoneName);
    ASSERT_NE(checkpoint, nullptr);
    ASSERT_NE(zone, nullptr);
    GetRegistry().FindValue("Entity\\Checkpoint", "RenderHelpers")->SetBool(true);
    GetRegistry().FindValue("Entity\\Trigger", "RenderHelpers")->SetBool(true);
    // Empties the command window so that it holds just what the two Ticks below write; commands of
    // earlier frames would upset the word count and the offsets.
    RenderCommands::ResetForTests();
    checkpoint->Tick(0.0f);
    zone->Tick(0.0f);
    const uint8_t* window = RenderCommands::GetWindow();
    // The cursor counts bytes, so a quarter of it is the number of 32-bit words.
    std::vector<uint32_t> words(RenderCommands::GetCursor() / 4);
    std::memcpy(words.data(), window, words.size() * 4);
    // Colour (opcode, ARGB), then a wire box (opcode, centre, half extents, matrix), twice.
    ASSERT_EQ(words.size(), 2u * (2 + 1 + 24));
    // One volume writes 2 words of colour, 1 opcode and 24 words of box (4 + 4 + 16), 27 in all,
    // so the second volume's commands start at word 27 of 54.
    for (size_t at : {size_t{0}, size_t{27}}) {
        EXPECT_EQ(words[at], static_cast<uint32_t>(RenderCommandOpcode::SetColor));
        EXPECT_EQ(words[at + 1], 0xFF00FF00u);
        EXPECT_EQ(words[at + 2], static_cast<uint32_t>(RenderCommandOpcode::WireBox));
    }

    // Consuming the three beacons sets bits 0 to 2 of the collection's first word.
    Entity* collection = Named(GameDatabaseWriter::CollectionName);
    ASSERT_NE(collection, nullptr);
    // Drops the lines from the level start, so that the exact comparison at the end sees only what
    // the beacons cause.
    m_log.clear();
    for (const char* name : {"Beacon1", "Beacon2", "Beacon3"}) {
        Entity* beacon = Named(name);
        ASSERT_NE(beacon, nullptr) << name;
        // The event goes out on the beacon's own channel, with the beacon's own handle as its
        // argument.
        beacon->GetChannel()->SendEventEntity("Consume", SceneManager::Instance().GetEntityFromLookup(name));
    }
    char id[EntityID::TextSize];
    // The collection's saved words are keyed by its entity ID as text, not by its name.
    collection->GetEntityID().GetString(id);
    const std::string key = std::string("SaveData\\Chapter0\\Collections\\") + id;
    RegistryValue* word = GetRegistry().FindValue(key.c_str(), "Data0");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->GetType(), RegistryValue::TypeUInt);
    // Bits 0, 1 and 2 add up to 1 + 2 + 4 = 7.
    EXPECT_EQ(word->GetUInt(), 7u);
    // Three beacons give a single line: completion is reported once, not per beacon.
    EXPECT_EQ(m_log, (std::vector<std::string>{"Completed Beacons"}));
}

TEST_F(DefaultLevelVolumesTest, TheLevelsPlacedEntitiesWorkOnTheDefaultData)
{
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    GetEngine().Frame();

    // The sparks are found by scripts and their effect runs.
    EntityHandle* sparks = ScriptGlobals::GetParticleEmitterEntityByName("sparks");
    ASSERT_NE(sparks, nullptr);
    auto* emitter = dynamic_cast<ParticleEmitterEntity*>(sparks->GetEntity());
    ASSERT_NE(emitter, nullptr);
    EXPECT_TRUE(emitter->IsEmitterOn());
    EXPECT_NE(EffectList::Instance().Find(emitter->GetEffect()), nullptr);

    // Player1 moved onto the health pickup: the contact of their bodies takes the pickup.
    Listen(PickupEntityChannel::Instance(), "PickedUp", "PickedUp", Second::Handle);
    auto* player = dynamic_cast<CharacterEntity*>(Named(KTGame::PlayerName));
    Entity* health = Named(GameDatabaseWriter::HealthPickupName);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(health, nullptr);
    ASSERT_NE(health->GetPhysicsComponent(), nullptr);
    m_log.clear();
    Matrix onPickup;
    health->GetWorldMatrix(onPickup);
    player->Reset(onPickup, false);
    // Stops at the first logged pickup and gives up after four frames, in which case the
    // comparison below fails on an empty log.
    for (int i = 0; i < 4 && m_log.empty(); ++i)
        GetEngine().Frame();
    EXPECT_EQ(m_log, (std::vector<std::string>{"PickedUp HealthPickup Player1"}));
    EXPECT_EQ(health->GetFlags() & Entity::FlagShown, 0u);
    EXPECT_FALSE(health->IsPhysicsEnabled());
    // Player1 has not been moved away, so these frames would log a second line if the hidden
    // pickup could still be touched.
    for (int i = 0; i < 3; ++i)
        GetEngine().Frame();
    EXPECT_EQ(m_log.size(), 1u) << "hidden, it is not collected again";

    // Moving the hull carries the marker held on it.
    auto* hull = dynamic_cast<ModelEntity*>(Named("Hull"));
    Entity* marker = Named(GameDatabaseWriter::HullMarkerName);
    Entity* attach = Named("HullAttach");
    ASSERT_NE(hull, nullptr);
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(attach, nullptr);
    Matrix before;
    hull->GetWorldMatrix(before);
    // The marker's place relative to the hull, taken before the move; the marker must keep it
    // afterwards.
    const Vector offset = Vector::Subtract(marker->GetPosition(), before.GetTranslation());
    Matrix moved = before;
    moved.SetTranslationFromVector(Vector::Sum(before.GetTranslation(), Vector(0.0f, 0.0f, 10.0f, 0.0f)));
    // No engine frame runs here. The move is written by hand to the proposed matrix and to the
    // render instance, and then the attachment alone is ticked, so the marker's new place comes
    // from that one Tick.
    hull->SetProposedWorldMatrix(moved);
    ASSERT_NE(hull->GetRenderInstance(), nullptr);
    hull->GetRenderInstance()->SetWorldMatrix(moved);
    attach->Tick(0.0f);
    const Vector expected = Vector::Sum(moved.GetTranslation(), offset);
    // The hull moved 10 along z only, so the marker's z should grow by 10 and its y stay as it
    // was.
    EXPECT_NEAR(marker->GetPosition().z, expected.z, 1e-3f);
    EXPECT_NEAR(marker->GetPosition().y, expected.y, 1e-3f);

    // Both spawn groups have a point, and none is left once the level unloads.
    SpawnGroups& groups = SpawnGroups::Instance();
    EXPECT_EQ(groups.GetGroupSize(SpawnGroup_A), 1);
    EXPECT_EQ(groups.GetGroupSize(SpawnGroup_B), 1);
    // Asking for the front end makes the game drop the current level; one frame later the old
    // level is gone and the next is not yet loaded, which is the moment the checks below need.
    m_game.GetChannel()->SendEventEntityTwoStrings("LoadLevel", m_game.GetHandle(), "FrontEnd", "Checkpoint");
    GetEngine().Frame();
    EXPECT_FALSE(m_game.IsLevelLoaded());
    EXPECT_EQ(groups.GetCount(), 0);
    Vector at = Vector::ZeroVector;
    // With no points left the pick reports false, even when no particular group is asked for.
    EXPECT_FALSE(groups.PickRandomPoint(SpawnGroup_None, at));
    EXPECT_EQ(ScriptGlobals::GetParticleEmitterEntityByName("sparks"), nullptr);
}

} // namespace

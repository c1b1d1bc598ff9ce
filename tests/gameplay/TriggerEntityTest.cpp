/*
 * Checks that triggers, mission triggers, two-sided gates and checkpoints report what enters and
 * leaves them, with the right events and the right filtering. A test builds its entities from
 * documents, moves craft with Put, then calls Tick, which runs one volume, flushes the event queue
 * and returns what was logged. All listeners write to one log, so the order of events from
 * different channels can be compared; queued events appear at the flush, checkpoint events as soon
 * as they fire. Volumes are kept in m_volumes so that teardown can remove them before the physics
 * world goes, and a test that removes one itself has to clear that list.
 */
#include "tests/characters/FlightCraftTestSupport.h"

#include "engine/entity/EntityChannel.h"
#include "engine/events/Event.h"
#include "engine/events/EventSystem.h"
#include "gameplay/CheckpointEntity.h"
#include "gameplay/GameplayEntityTypes.h"
#include "gameplay/TriggerEntity.h"
#include "render/RenderCommands.h"
#include "script/ScriptCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using TriggerEntityEvents = std::vector<std::string>;

// A null handle, or one whose entity is gone, becomes a visible text, so a wrong payload shows up
// as a failed comparison instead of a crash.
std::string TriggerEntityNameOf(EntityHandle* handle)
{
    return handle != nullptr && handle->GetEntity() != nullptr ? handle->GetEntity()->GetName() : "<none>";
}

// Real craft (bodies in the physics world) around trigger, mission-trigger and gate entities
// built from documents; every event the volumes queue is logged as "event trigger entity".
class TriggerEntityTest : public FlightCraftTest {
protected:
    void SetUp() override
    {
        FlightCraftTest::SetUp();
        GameplayEntityTypes::Catalogue();
        // The lock is global script state, so it is cleared both here and in TearDown; left set,
        // it would hold back entries in later tests.
        ScriptGlobals::SetTriggerLock(false);
        EventChannel* trigger = TriggerEntityChannel::Instance()->GetChannel();
        for (const char* name : {"Entered", "Exited"})
            Listen(trigger, name);
        EventChannel* gate = GateEntityChannel::Instance()->GetChannel();
        for (const char* name : {"EnteredA", "ExitedA", "EnteredB", "ExitedB"})
            Listen(gate, name);
        // These come from the volume itself and name the visitor first, as in "TriggerEntered
        // Human Zone", while the trigger's and gate's own events name the volume first, as in
        // "Entered Zone Human".
        EventChannel* root = EntityChannel::Instance()->GetChannel();
        for (const char* name : {"TriggerEntered", "TriggerExited"})
            Listen(root, name);
        AddTuning("Tuning", TuningId, CraftHandling());
    }
    void TearDown() override
    {
        ScriptGlobals::SetTriggerLock(false);
        // The volumes leave the world before it goes.
        while (!m_volumes.empty()) {
            RemoveEntity(m_volumes.back());
            m_volumes.pop_back();
        }
        FlightCraftTest::TearDown();
    }

    // Logs "event first second" with the payload's two handles.
    void Listen(EventChannel* channel, const char* name)
    {
        // The handler writes to the fixture's log through a pointer, so it must not be invoked
        // once the fixture is gone.
        class Logger final : public EventHandler {
        public:
            Logger(TriggerEntityEvents* log, std::string name) : m_log(log), m_name(std::move(name)) { }
            void Invoke(const EventPayload& payload) override
            {
                EventArgsReader reader(payload.m_block, payload.m_size);
                // The reader advances with each read, so the two tokens are taken in separate
                // statements: as arguments of one call their order would not be fixed.
                EntityHandle* first = EntityHandle::FromToken(EventArgs::ReadUnsignedInt(reader));
                EntityHandle* second = EntityHandle::FromToken(EventArgs::ReadUnsignedInt(reader));
                m_log->push_back(m_name + " " + TriggerEntityNameOf(first) + " " + TriggerEntityNameOf(second));
            }
            // Matches by identity, so two loggers for the same event stay distinct.
            bool Matches(const EventHandler* candidate) const override { return candidate == this; }

        private:
            TriggerEntityEvents* m_log;
            std::string m_name;
        };
        // A name the channel does not know is skipped without a failure; a test waiting for it
        // would then see a missing log line.
        if (Event* event = channel->FindEvent(name))
            event->AddHandler(new Logger(&m_log, name));
    }

    // Writes the shape and size below the given object. What the three numbers mean depends on the
    // shape.
    static void AddVolume(DocumentWriter& doc, DocumentWriter::NodeId parent, const char* shape, float x, float y,
                          float z)
    {
        const DocumentWriter::NodeId volume = doc.AddObject(parent, "Volume", "JX.Data.Common.Volume");
        doc.AddEnum(volume, "Shape", shape);
        doc.AddVector3(volume, "Dimensions", x, y, z);
    }

    // A 10-unit box trigger at the origin.
    TriggerEntity* AddTrigger(const char* filter = nullptr)
    {
        // The parts follow the order of the type names, so parts[0] holds the trigger's own
        // fields.
        auto* trigger = Add<TriggerEntity>("Zone", {TriggerEntityData::TypeName, "JX.Data.Level.EntityData"}, ZoneId,
                                           Vector::ZeroVector, [=](DocumentWriter& doc, const Parts& parts) {
                                               AddVolume(doc, parts[0], "Box", 10.0f, 10.0f, 10.0f);
                                               // Without a filter the field is left out altogether,
                                               // so such a trigger runs on the reader's default.
                                               if (filter != nullptr)
                                                   doc.AddEnum(parts[0], "PlayerTypeFilter", filter);
                                           });
        m_volumes.push_back(trigger);
        return trigger;
    }

    // The record has one more level than a plain trigger: parts[0] takes the mission fields and
    // parts[1] the inherited trigger fields, which is why the volume goes into the second.
    MissionTriggerEntity* AddMissionTrigger(bool hub, bool dev, uint32_t id)
    {
        auto* trigger = Add<MissionTriggerEntity>(
            "Mission", {MissionTriggerEntityData::TypeName, TriggerEntityData::TypeName, "JX.Data.Level.EntityData"},
            ZoneId, Vector::ZeroVector, [=](DocumentWriter& doc, const Parts& parts) {
                AddVolume(doc, parts[1], "Box", 10.0f, 10.0f, 10.0f);
                doc.AddUInt32(parts[0], "MissionId", id);
                doc.AddBoolean(parts[0], "Hub", hub);
                doc.AddBoolean(parts[0], "DevMission", dev);
                doc.AddString(parts[0], "Name", "Sector1StoryMission1");
            });
        m_volumes.push_back(trigger);
        return trigger;
    }

    // A gate at the origin looking along +z: box halves 10 x 10 x depthA and depthB.
    TriggerGateEntity* AddGate(float depthA, float depthB, const char* shape = "Box")
    {
        auto* gate =
            Add<TriggerGateEntity>("Gate", {TriggerGateEntityData::TypeName, "JX.Data.Level.EntityData"}, ZoneId,
                                   Vector::ZeroVector, [=](DocumentWriter& doc, const Parts& parts) {
                                       // The gate's two volumes sit one level deeper, in a record
                                       // of their own, and differ only in their third dimension.
                                       const DocumentWriter::NodeId record =
                                           doc.AddObject(parts[0], "TriggerGate", "JX.Data.Common.TriggerGate");
                                       const DocumentWriter::NodeId a =
                                           doc.AddObject(record, "TriggerVolumeA", "JX.Data.Common.TriggerVolume");
                                       AddVolume(doc, a, shape, 10.0f, 10.0f, depthA);
                                       const DocumentWriter::NodeId b =
                                           doc.AddObject(record, "TriggerVolumeB", "JX.Data.Common.TriggerVolume");
                                       AddVolume(doc, b, shape, 10.0f, 10.0f, depthB);
                                   });
        m_volumes.push_back(gate);
        return gate;
    }

    FlightCharacterEntity* Craft(const char* name, const char* id, bool human, const Vector& at)
    {
        FlightCharacterEntity* craft = AddCraft(name, id, at, TuningId, human);
        // The failure is only recorded; the pointer is still returned, null or not.
        EXPECT_NE(craft, nullptr);
        return craft;
    }

    // The craft and its body at the point, its trigger matrix there too.
    static void Put(FlightCharacterEntity* craft, float x, float y, float z)
    {
        // The craft is placed outright with no physics step in between, so two calls of Put around
        // a Tick make it appear on the other side of a volume without passing through.
        Matrix m = Matrix::Identity;
        m.SetTranslationFromVector(Vector(x, y, z, 1.0f));
        {
            // The lock is held only while the body is written; the braces release it before the
            // craft is synchronised.
            ScopedPhysicsLock lock;
            if (PhysicsObject* physics = craft->GetPhysicsObject())
                physics->SetWorldMatrix(m);
        }
        craft->SyncFromPhysics();
        craft->SyncFromPhysics();
    }

    // One tick of the volume and the end-of-frame flush.
    TriggerEntityEvents Tick(Entity* volume)
    {
        // Cleared first, so the result holds the events of this tick alone. Only the given volume
        // is ticked, neither the craft nor the other entities.
        m_log.clear();
        volume->Tick(Step);
        // Queued events reach the loggers here; without the flush the log of a trigger would stay
        // empty.
        EventSystem::Instance().FlushQueuedEvents();
        return m_log;
    }

    static constexpr const char* TuningId = "00000038-0000-0000-0000-00000000d001";
    // Shared by all volumes of these tests, so one has to be removed before the next is added.
    static constexpr const char* ZoneId = "00000038-0000-0000-0000-00000000a001";
    static constexpr const char* HumanId = "00000038-0000-0000-0000-00000000c001";
    static constexpr const char* AiId = "00000038-0000-0000-0000-00000000c002";

    TriggerEntityEvents m_log;
    // Not owned here, only listed for removal; an entry must be dropped when its entity is
    // removed, or TearDown would remove it a second time.
    std::vector<Entity*> m_volumes;
};

TEST_F(TriggerEntityTest, TheRecordsReadTheirFieldsAndTheFilterTexts)
{
    // Texts that match nothing, differ in case or are null give 0, the value of an unfiltered
    // trigger.
    const struct
    {
        const char* text;
        int32_t filter;
    } cases[] = {{"Human", 1}, {"AI", 2}, {"ModelEntity", 6}, {"Ghost", 0}, {"human", 0}, {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PlayerTypeFilter::FromText(c.text), c.filter) << (c.text != nullptr ? c.text : "(null)");

    TriggerEntity* trigger = AddTrigger("AI");
    EXPECT_EQ(trigger->GetPlayerTypeFilter(), PlayerTypeFilter::AI);
    EXPECT_FLOAT_EQ(trigger->GetPhantom().GetVolume().m_dimensions.z, 10.0f);
    EXPECT_TRUE(trigger->IsA(TriggerEntity::TypeDescriptor()));
    EXPECT_FALSE(trigger->IsA(MissionTriggerEntity::TypeDescriptor()));
    // The phantom knows the trigger that owns it; a gate's phantom has no owner, as the gate test
    // shows.
    EXPECT_EQ(trigger->GetPhantom().GetOwner(), HandleOf(trigger));
}

TEST_F(TriggerEntityTest, FilterAIIgnoresTheHumansCraftAndReportsTheAIs)
{
    FlightCharacterEntity* human = Craft("Human", HumanId, true, Vector(0.0f, 0.0f, 100.0f, 1.0f));
    FlightCharacterEntity* ai = Craft("Bandit", AiId, false, Vector(0.0f, 0.0f, 200.0f, 1.0f));
    TriggerEntity* trigger = AddTrigger("AI");
    Put(human, 0.0f, 0.0f, 0.0f);
    // The filter holds back only the trigger's own "Entered". The event on the root channel is
    // still sent for the human, as the volume did detect the craft.
    EXPECT_EQ(Tick(trigger), (TriggerEntityEvents{"TriggerEntered Human Zone"}));
    Put(ai, 1.0f, 0.0f, 0.0f);
    // The human is still inside but gives no new line: an entry is reported once, not on each
    // tick.
    EXPECT_EQ(Tick(trigger), (TriggerEntityEvents{"Entered Zone Bandit", "TriggerEntered Bandit Zone"}));
    Put(ai, 0.0f, 0.0f, 200.0f);
    Put(human, 0.0f, 0.0f, 100.0f);
    const TriggerEntityEvents exits = Tick(trigger);
    // Two lines for the bandit and one for the human, who gets only "TriggerExited". Two craft
    // leave in the same tick, so the test searches the log instead of fixing their order.
    EXPECT_EQ(exits.size(), 3u);
    EXPECT_NE(std::find(exits.begin(), exits.end(), "Exited Zone Bandit"), exits.end());
    EXPECT_EQ(std::find(exits.begin(), exits.end(), "Exited Zone Human"), exits.end());
}

TEST_F(TriggerEntityTest, FilterModelEntityIgnoresCharactersAndAnUnfilteredTriggerIgnoresModels)
{
    FlightCharacterEntity* human = Craft("Human", HumanId, true, Vector(0.0f, 0.0f, 100.0f, 1.0f));
    TriggerEntity* trigger = AddTrigger("ModelEntity");
    Put(human, 0.0f, 0.0f, 0.0f);
    // One unit off the centre and so inside the box, next to the craft.
    ModelEntity* rock = AddMarker("Rock", Vector(1.0f, 0.0f, 0.0f, 1.0f), m_physics[0].data());
    const TriggerEntityEvents log = Tick(trigger);
    EXPECT_EQ(log, (TriggerEntityEvents{"TriggerEntered Human Zone", "Entered Zone Rock", "TriggerEntered Rock Zone"}))
        << "the phantom's own events are not filtered";
    // The next trigger reuses the same name and id, so the first has to go, and the list is
    // cleared because TearDown would otherwise remove it again.
    RemoveEntity(trigger);
    m_volumes.clear();

    TriggerEntity* unfiltered = AddTrigger();
    const TriggerEntityEvents plain = Tick(unfiltered);
    // One "TriggerEntered" each for the craft and the rock, plus "Entered" for the craft alone:
    // without a filter the trigger answers to characters, not to models.
    EXPECT_EQ(plain.size(), 3u);
    EXPECT_NE(std::find(plain.begin(), plain.end(), "TriggerEntered Rock Zone"), plain.end());
    EXPECT_NE(std::find(plain.begin(), plain.end(), "Entered Zone Human"), plain.end());
    EXPECT_EQ(std::find(plain.begin(), plain.end(), "Entered Zone Rock"), plain.end());
    (void)rock;
}

TEST_F(TriggerEntityTest, TheTriggerLockHoldsEntriesUntilItIsCleared)
{
    FlightCharacterEntity* human = Craft("Human", HumanId, true, Vector(0.0f, 0.0f, 100.0f, 1.0f));
    TriggerEntity* trigger = AddTrigger();
    Put(human, 0.0f, 0.0f, 0.0f);
    // Set while the craft is already inside but not yet reported.
    ScriptGlobals::SetTriggerLock(true);
    EXPECT_TRUE(Tick(trigger).empty());
    // The second tick shows that the entry is held back, not used up: once the lock is cleared,
    // the next tick reports it although the craft has not moved.
    EXPECT_TRUE(Tick(trigger).empty());
    ScriptGlobals::SetTriggerLock(false);
    EXPECT_EQ(Tick(trigger), (TriggerEntityEvents{"Entered Zone Human", "TriggerEntered Human Zone"}));
}

TEST_F(TriggerEntityTest, DisablingTheTriggerReportsTheExitAndMovingItMovesItsVolume)
{
    FlightCharacterEntity* human = Craft("Human", HumanId, true, Vector(0.0f, 0.0f, 100.0f, 1.0f));
    TriggerEntity* trigger = AddTrigger();
    Put(human, 0.0f, 0.0f, 0.0f);
    // The entry has to be reported first, as only a visitor already known to the trigger can be
    // reported as leaving.
    Tick(trigger);
    m_log.clear();
    // Disabling sends the exits itself, with no tick needed; the flush below only delivers them.
    trigger->Enable(false);
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_EQ(m_log, (TriggerEntityEvents{"Exited Zone Human", "TriggerExited Human Zone"}));
    EXPECT_FALSE(trigger->IsEnabled());
    trigger->Enable(true);
    Matrix far = Matrix::Identity;
    far.SetTranslationFromVector(Vector(0.0f, 0.0f, 100.0f, 1.0f));
    // Had the volume stayed at the origin, the craft at z = 100 would be far outside the box and
    // the tick below would log nothing.
    trigger->SetProposedWorldMatrix(far);
    Put(human, 0.0f, 0.0f, 100.0f);
    EXPECT_EQ(Tick(trigger), (TriggerEntityEvents{"Entered Zone Human", "TriggerEntered Human Zone"}));
}

TEST_F(TriggerEntityTest, AMissionTriggerSendsExitedOnlyAndCarriesItsFlags)
{
    FlightCharacterEntity* human = Craft("Human", HumanId, true, Vector(0.0f, 0.0f, 100.0f, 1.0f));
    MissionTriggerEntity* mission = AddMissionTrigger(true, true, 7);
    // The id carries its flags in the top bits: 0x80000000 for the hub and 0x40000000 for the dev
    // mission, together with 7, give 0xC0000007.
    EXPECT_EQ(mission->GetMissionId(), 0xC0000007u);
    EXPECT_STREQ(mission->GetMissionName(), "Sector1StoryMission1");
    EXPECT_TRUE(mission->IsA(TriggerEntity::TypeDescriptor()));
    Put(human, 0.0f, 0.0f, 0.0f);
    // A plain trigger would log "Entered Mission Human" as well; here the entry shows only on the
    // root channel, while the exit below sends both events.
    EXPECT_EQ(Tick(mission), (TriggerEntityEvents{"TriggerEntered Human Mission"}));
    Put(human, 0.0f, 0.0f, 100.0f);
    EXPECT_EQ(Tick(mission), (TriggerEntityEvents{"Exited Mission Human", "TriggerExited Human Mission"}));
}

TEST_F(TriggerEntityTest, MissionFlagsAreSetOnlyByTheirSwitches)
{
    MissionTriggerEntity* plain = AddMissionTrigger(false, false, 7);
    // With both switches off the id is just the number written.
    EXPECT_EQ(plain->GetMissionId(), 7u);
    RemoveEntity(plain);
    m_volumes.clear();
    MissionTriggerEntity* hub = AddMissionTrigger(true, false, 7);
    // Only the top bit is added, so each switch sets a bit of its own.
    EXPECT_EQ(hub->GetMissionId(), 0x80000007u);
}

TEST_F(TriggerEntityTest, AGateOfDepthsFourAndSixSpansTenAndTellsItsSides)
{
    FlightCharacterEntity* human = Craft("Human", HumanId, true, Vector(0.0f, 0.0f, 100.0f, 1.0f));
    TriggerGateEntity* gate = AddGate(4.0f, 6.0f);
    // The two depths are added, 4 + 6 = 10, into one volume, while the width stays that of a
    // single side.
    EXPECT_FLOAT_EQ(gate->GetGate().m_phantom.GetVolume().m_dimensions.z, 10.0f);
    EXPECT_FLOAT_EQ(gate->GetGate().m_phantom.GetVolume().m_dimensions.x, 10.0f);
    // With no owner on the phantom, the root channel hears nothing from a gate, as the ticks below
    // confirm.
    EXPECT_EQ(gate->GetGate().m_phantom.GetOwner(), nullptr);
    // Positive z, the way the gate looks, is side A.
    Put(human, 0.0f, 0.0f, 3.0f);
    EXPECT_EQ(Tick(gate), (TriggerEntityEvents{"EnteredA Gate Human"})) << "no TriggerEntered from a gate";
    Put(human, 0.0f, 0.0f, -3.0f);
    // Changing sides within the gate is no event; it only decides which exit is sent later.
    EXPECT_TRUE(Tick(gate).empty());
    Put(human, 0.0f, 0.0f, -30.0f);
    // The exit names the side on which the craft left, not the one it came in by: in through A at
    // z = 3, out through B at z = -30.
    EXPECT_EQ(Tick(gate), (TriggerEntityEvents{"ExitedB Gate Human"}));
}

TEST_F(TriggerEntityTest, OnTheGatePlaneCountsAsSideAAndACylinderSpansAlongY)
{
    FlightCharacterEntity* human = Craft("Human", HumanId, true, Vector(0.0f, 0.0f, 100.0f, 1.0f));
    TriggerGateEntity* gate = AddGate(4.0f, 6.0f);
    // Exactly on the plane neither side is obvious; zero is counted with the positive side.
    Put(human, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Tick(gate), (TriggerEntityEvents{"EnteredA Gate Human"}));
    RemoveEntity(gate);
    m_volumes.clear();
    TriggerGateEntity* cylinder = AddGate(4.0f, 6.0f, "Cylinder");
    // For a cylinder the y values of both sides are added, 10 + 10 = 20, and z is not: it stays at
    // 4, the value of side A.
    EXPECT_FLOAT_EQ(cylinder->GetGate().m_phantom.GetVolume().m_dimensions.y, 20.0f);
    EXPECT_FLOAT_EQ(cylinder->GetGate().m_phantom.GetVolume().m_dimensions.z, 4.0f);
}

TEST_F(TriggerEntityTest, AGateFiltersByPlayerTypeAndIgnoresModels)
{
    FlightCharacterEntity* ai = Craft("Bandit", AiId, false, Vector(0.0f, 0.0f, 200.0f, 1.0f));
    auto* gate = Add<TriggerGateEntity>("Gate", {TriggerGateEntityData::TypeName, "JX.Data.Level.EntityData"}, ZoneId,
                                        Vector::ZeroVector, [](DocumentWriter& doc, const Parts& parts) {
                                            const DocumentWriter::NodeId record =
                                                doc.AddObject(parts[0], "TriggerGate", "JX.Data.Common.TriggerGate");
                                            const DocumentWriter::NodeId a =
                                                doc.AddObject(record, "TriggerVolumeA", "JX.Data.Common.TriggerVolume");
                                            // Only side A is written here, deep enough to hold
                                            // both the craft and the rock.
                                            AddVolume(doc, a, "Box", 10.0f, 10.0f, 10.0f);
                                            // The filter belongs to the gate entity's own fields,
                                            // not to the nested record with the volumes.
                                            doc.AddEnum(parts[0], "PlayerTypeFilter", "Human");
                                        });
    m_volumes.push_back(gate);
    EXPECT_EQ(gate->GetPlayerTypeFilter(), PlayerTypeFilter::Human);
    AddMarker("Rock", Vector(1.0f, 0.0f, 0.0f, 1.0f), m_physics[0].data());
    Put(ai, 0.0f, 0.0f, 1.0f);
    // Both are inside, yet nothing is logged: the AI craft fails the filter and the rock is no
    // character.
    EXPECT_TRUE(Tick(gate).empty());
}

// Checkpoints over the same craft: "Entered" and "Exited" fired at once on the checkpoint's
// channel, logged with the chapter end as "event checkpoint chapterEnd".
class CheckpointVolumeTest : public TriggerEntityTest {
protected:
    // The base fixture goes first, as it brings the world, the tuning and the loggers on the root
    // channel that these tests also compare against.
    void SetUp() override
    {
        TriggerEntityTest::SetUp();
        // Called for its effect alone; the result is dropped.
        CheckpointEntity::TypeDescriptor();
        // The command cursor is compared by a test below, so it starts from a reset here and is
        // reset again at the end.
        RenderCommands::ResetForTests();
        EventChannel* channel = CheckpointEntityChannel::Instance()->GetChannel();
        channel->Subscribe("Entered", this, &CheckpointVolumeTest::OnEntered);
        channel->Subscribe("Exited", this, &CheckpointVolumeTest::OnExited);
    }
    void TearDown() override
    {
        RenderCommands::ResetForTests();
        TriggerEntityTest::TearDown();
    }

    // Writes to the same log as the queued events but at the moment of firing, which is why
    // "Entered" stands before "TriggerEntered" in the expected lists.
    void OnEntered(EntityHandle* checkpoint, int32_t chapterEnd)
    {
        m_log.push_back("Entered " + TriggerEntityNameOf(checkpoint) + " " + std::to_string(chapterEnd));
    }
    void OnExited(EntityHandle* checkpoint, int32_t chapterEnd)
    {
        m_log.push_back("Exited " + TriggerEntityNameOf(checkpoint) + " " + std::to_string(chapterEnd));
    }

    // The character type decides which craft the checkpoint answers to; it is matched against the
    // prefix that CraftInside writes.
    CheckpointEntity* AddCheckpoint(const char* characterType, bool chapterEnd = false)
    {
        auto* checkpoint =
            Add<CheckpointEntity>("Spawn", {CheckpointEntityData::TypeName, "JX.Data.Level.EntityData"}, ZoneId,
                                  Vector::ZeroVector, [=](DocumentWriter& doc, const Parts& parts) {
                                      AddVolume(doc, parts[0], "Box", 10.0f, 10.0f, 10.0f);
                                      doc.AddEnum(parts[0], "CharacterType", characterType);
                                      doc.AddBoolean(parts[0], "ChapterEnd", chapterEnd);
                                  });
        m_volumes.push_back(checkpoint);
        return checkpoint;
    }

    // A craft of the prefix far out, then put inside the volume.
    FlightCharacterEntity* CraftInside(const char* name, const char* id, bool human, const char* prefix)
    {
        // Created at z = 100, well outside the box, and moved in afterwards, so that the
        // checkpoint's next tick is the first to find it inside. The prefix belongs to the second
        // part of the craft's record.
        FlightCharacterEntity* craft = AddCraft(
            name, id, Vector(0.0f, 0.0f, 100.0f, 1.0f), TuningId, human,
            [=](DocumentWriter& doc, const Parts& parts) { doc.AddString(parts[1], "CharacterPrefix", prefix); });
        EXPECT_NE(craft, nullptr);
        // The check above does not end the function, so the pointer is tested again before use.
        if (craft != nullptr)
            Put(craft, 0.0f, 0.0f, 0.0f);
        return craft;
    }
};

TEST_F(CheckpointVolumeTest, AIAndNetworkCraftSendNothingButStillHearTheirOwnEntry)
{
    CheckpointEntity* checkpoint = AddCheckpoint("FlightCharacterPrototype");
    FlightCharacterEntity* ai = CraftInside("Bandit", AiId, false, "FCP");
    // The prefix matches the checkpoint, so only the kind of player can be what holds back
    // "Entered".
    EXPECT_EQ(Tick(checkpoint), (TriggerEntityEvents{"TriggerEntered Bandit Spawn"}));
    FlightCharacterEntity* remote = CraftInside("Remote", HumanId, true, "FCP");
    // The craft is made as a local human and changed before the first tick that could see it. The
    // bandit, still inside, adds nothing to the next log.
    remote->GetPlayer()->SetKind(Player::KindNetworkHuman);
    EXPECT_EQ(Tick(checkpoint), (TriggerEntityEvents{"TriggerEntered Remote Spawn"}));
    (void)ai;
}

TEST_F(CheckpointVolumeTest, TheCodeDecidesAndChapterEndTravelsWithBothEvents)
{
    const struct
    {
        const char* type;
        const char* prefix;
        bool chapterEnd;
        // Also gives the number of lines expected on exit: two when the checkpoint answers to the
        // craft, one when it does not.
        TriggerEntityEvents entry;
    } cases[] = {
        {"BrawlerMale", "RMA", false, {"Entered Spawn 0", "TriggerEntered Human Spawn"}},
        {"FlightCharacterPrototype", "FCP", true, {"Entered Spawn 1", "TriggerEntered Human Spawn"}},
        {"Dragon", "FCP", false, {"TriggerEntered Human Spawn"}},
        {"RangerMale", "FCP", false, {"TriggerEntered Human Spawn"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CheckpointEntity* checkpoint = AddCheckpoint(c.type, c.chapterEnd);
        FlightCharacterEntity* human = CraftInside("Human", HumanId, true, c.prefix);
        ASSERT_NE(human, nullptr);
        m_log.clear();
        // Ticked directly instead of through the helper, to look at the log before the flush.
        checkpoint->Tick(Step);
        // The last line of each list is the queued event. A matching craft therefore shows one
        // line at this point, and one that does not match shows none.
        EXPECT_EQ(m_log.size(), c.entry.size() - 1) << "fired at once, before the flush";
        EventSystem::Instance().FlushQueuedEvents();
        EXPECT_EQ(m_log, c.entry);
        Put(human, 0.0f, 0.0f, 100.0f);
        const TriggerEntityEvents exit = Tick(checkpoint);
        EXPECT_EQ(exit.size(), c.entry.size());
        if (c.entry.size() == 2) {
            // The checkpoint's own event comes first and carries the chapter end as 1 or 0.
            EXPECT_EQ(exit.front(), c.chapterEnd ? "Exited Spawn 1" : "Exited Spawn 0");
        }
        // Each case reuses the same ids, so craft and checkpoint are both removed before the next
        // round.
        RemoveEntity(human);
        RemoveEntity(checkpoint);
        m_volumes.clear();
    }
}

TEST_F(CheckpointVolumeTest, DisablingReportsThePlayersExitAndStopsTheUpdateAndTheDrawing)
{
    CheckpointEntity* checkpoint = AddCheckpoint("FlightCharacterPrototype");
    CraftInside("Human", HumanId, true, "FCP");
    RegistryValue* helpers = GetRegistry().FindValue("Entity\\Checkpoint", "RenderHelpers");
    ASSERT_NE(helpers, nullptr);
    // Turns on the drawing of the volume, which gives the test something to measure: the command
    // cursor moves when the checkpoint draws.
    helpers->SetBool(true);
    Tick(checkpoint);
    // Taken after a tick that drew, as the mark for the two comparisons below.
    const uint32_t drawn = RenderCommands::GetCursor();
    EXPECT_GT(drawn, 0u);
    m_log.clear();
    checkpoint->Enable(false);
    EventSystem::Instance().FlushQueuedEvents();
    // No tick was needed: disabling sends the checkpoint's exit at once and queues the one for the
    // root channel.
    EXPECT_EQ(m_log, (TriggerEntityEvents{"Exited Spawn 0", "TriggerExited Human Spawn"}));
    EXPECT_EQ(checkpoint->IsEnabledCheckpoint(), 0);
    EXPECT_TRUE(Tick(checkpoint).empty());
    EXPECT_EQ(RenderCommands::GetCursor(), drawn) << "a disabled checkpoint draws nothing";
    checkpoint->Enable(true);
    // The craft never left the box, yet it is reported as entering again, because disabling had
    // already counted it out.
    EXPECT_EQ(Tick(checkpoint), (TriggerEntityEvents{"Entered Spawn 0", "TriggerEntered Human Spawn"}));
    EXPECT_GT(RenderCommands::GetCursor(), drawn);
}

// The lock scripts set (Engine.SetTriggerLock) holds a player's entry into a checkpoint too.
TEST_F(CheckpointVolumeTest, TheTriggerLockHoldsThePlayersEntryUntilItIsCleared)
{
    CheckpointEntity* checkpoint = AddCheckpoint("FlightCharacterPrototype");
    CraftInside("Human", HumanId, true, "FCP");
    ScriptGlobals::SetTriggerLock(true);
    EXPECT_TRUE(Tick(checkpoint).empty());
    // Neither the immediate nor the queued event comes through while locked, and the entry is
    // still pending after two ticks.
    EXPECT_TRUE(Tick(checkpoint).empty());
    ScriptGlobals::SetTriggerLock(false);
    EXPECT_EQ(Tick(checkpoint), (TriggerEntityEvents{"Entered Spawn 0", "TriggerEntered Human Spawn"}));
}

TEST_F(CheckpointVolumeTest, MovingTheCheckpointLeavesItsVolumeWhereItWasMade)
{
    CheckpointEntity* checkpoint = AddCheckpoint("FlightCharacterPrototype");
    Matrix far = Matrix::Identity;
    far.SetTranslationFromVector(Vector(0.0f, 0.0f, 100.0f, 1.0f));
    // A trigger moved in the same way takes its volume along; a checkpoint does not.
    checkpoint->SetProposedWorldMatrix(far);
    checkpoint->PostTickPhysics();
    CraftInside("Human", HumanId, true, "FCP");
    // The craft stands at the origin, 100 units from the entity's new place, and is still
    // detected, so the volume is where it was created.
    EXPECT_EQ(Tick(checkpoint), (TriggerEntityEvents{"Entered Spawn 0", "TriggerEntered Human Spawn"}));
    Matrix world;
    // Shows that the entity itself did move, so the entry above is not owed to a move that had no
    // effect.
    EXPECT_FLOAT_EQ(checkpoint->GetWorldMatrix(world).GetTranslation().z, 100.0f);
}

} // namespace

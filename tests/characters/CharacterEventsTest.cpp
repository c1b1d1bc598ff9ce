/*
 * Drives characters through their event channels and checks the state each event leaves behind. A
 * test packs an argument block with the receiving character's handle first and the payload after
 * it, sends it on that character's channel, then reads the result from getters or from a recorder
 * hooked to an answering event. SendEvent delivers at once, so a check can follow directly;
 * animation tree events are queued and show nothing until FlushQueuedEvents runs.
 */
#include "CharacterTestSupport.h"

#include "engine/events/ChannelDefinition.h"
#include "engine/events/Event.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventSystem.h"

#include <cstring>
#include <set>
#include <string>

namespace {

const char* const AlphaId = "00000024-0000-0000-0000-000000000001";
const char* const BravoId = "00000024-0000-0000-0000-000000000002";
// The collision test uses this id for a handle with no entity behind it, the trigger test for a
// third character and the reaction test for a hand-built one.
const char* const MarkerId = "00000024-0000-0000-0000-000000000003";

// A character whose surface a test can choose.
class SurfaceCharacter : public CharacterEntity {
public:
    void SetSurfaceType(int32_t type) { m_currentSurfaceType = type; }
};

class CharacterEventsTest : public CharacterTest {
protected:
    CharacterEntity* Alpha() { return AddCharacter("Alpha", AlphaId, Vector(0.0f, 0.0f, 0.0f, 1.0f), nullptr); }
    CharacterEntity* Bravo() { return AddCharacter("Bravo", BravoId, Vector(5.0f, 0.0f, 0.0f, 1.0f), nullptr); }

    // The event must exist on the character's channel, since the lookup result is used straight
    // away. The recorder goes to the event's handler list, and callers only read it.
    static BlockRecorder* Record(CharacterEntity* character, const char* event)
    {
        auto* recorder = new BlockRecorder();
        character->GetChannel()->FindEvent(event)->AddHandler(recorder);
        return recorder;
    }

    // Sends {handle, other} at once on the character's own channel.
    static void SendPair(CharacterEntity* character, const char* event, EntityHandle* other)
    {
        // Zeroed and sent whole, so the words after the two handles reach the handler as 0 rather
        // than as leftover stack contents. The alignment lets the block be read as 32-bit words.
        alignas(4) uint8_t block[EventChannel::SendBufferSize] = {};
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackPointer(writer, HandleOf(character));
        EventArgs::PackPointer(writer, other);
        character->GetChannel()->SendEvent(event, block, sizeof(block));
    }
};

TEST_F(CharacterEventsTest, TheClassChannelDeclaresTheCharacterEvents)
{
    EXPECT_EQ(CharacterEntityChannel::EventCount, 81);
    std::set<std::string> unique(std::begin(CharacterEntityChannel::EventNames),
                                 std::end(CharacterEntityChannel::EventNames));
    EXPECT_EQ(unique.size(), 81u);
    EventChannel* channel = CharacterEntityChannel::Instance()->GetChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_STREQ(channel->GetParent()->GetName(), "ModelEntityChannel");
    for (const char* name : {"EnableProxy", "WarpToMatrix", "AI_Activated", "CombatStateMachineDeactivated"})
        EXPECT_NE(channel->FindEvent(name), nullptr) << name;
    EXPECT_EQ(channel->FindEvent("SpeedUp"), nullptr) << "a prototype's event";
}

TEST_F(CharacterEventsTest, CollisionExceptionsKeepOneEntryPerEntity)
{
    CharacterEntity* alpha = Alpha();
    CharacterEntity* bravo = Bravo();
    EXPECT_EQ(alpha->GetDisableCollisionList().GetSize(), 1);
    EXPECT_EQ(alpha->GetDisableCollisionList()[0], HandleOf(alpha)) << "always itself";
    SendPair(alpha, "DisableCollision", HandleOf(bravo));
    SendPair(alpha, "DisableCollision", HandleOf(bravo));
    EXPECT_EQ(alpha->GetDisableCollisionList().GetSize(), 2);
    // No character is added under this id here, so the handle has no entity to resolve to.
    SendPair(alpha, "DisableCollision", EntityHandle::Get(MakeEntityID(MarkerId)));
    EXPECT_EQ(alpha->GetDisableCollisionList().GetSize(), 2) << "an entity that is gone is not added";
    SendPair(alpha, "EnableCollision", HandleOf(bravo));
    EXPECT_FALSE(alpha->IsCollisionDisabled(HandleOf(bravo)));
    // Bravo is already out, so the return value is the length of the untouched list: 1, Alpha's
    // own entry.
    EXPECT_EQ(alpha->EnableCollision(HandleOf(bravo)), 1) << "absent: the count";
    alpha->DisableCollision(HandleOf(bravo));
    alpha->ClearDisableCollisionList();
    EXPECT_EQ(alpha->GetDisableCollisionList().GetSize(), 1);
}

TEST_F(CharacterEventsTest, OccupiedTriggersFollowEnterAndExit)
{
    CharacterEntity* alpha = Alpha();
    CharacterEntity* bravo = Bravo();
    CharacterEntity* marker = AddCharacter("Marker", MarkerId, Vector(0.0f, 0.0f, 0.0f, 1.0f), nullptr);
    SendPair(alpha, "TriggerEntered", HandleOf(bravo));
    SendPair(alpha, "TriggerEntered", HandleOf(marker));
    // Bravo enters a second time without leaving. Entries are not counted per enter: the list
    // stays at 2, and the single exit below removes Bravo completely.
    SendPair(alpha, "TriggerEntered", HandleOf(bravo));
    ASSERT_EQ(alpha->GetOccupiedTriggers().GetSize(), 2);
    SendPair(alpha, "TriggerExited", HandleOf(bravo));
    ASSERT_EQ(alpha->GetOccupiedTriggers().GetSize(), 1);
    EXPECT_EQ(alpha->GetOccupiedTriggers()[0], HandleOf(marker));
}

TEST_F(CharacterEventsTest, WarpToMatrixCarriesTheMatrixItself)
{
    CharacterEntity* alpha = Alpha();
    Matrix target = Matrix::MakeRotationY(0.5f);
    target.SetTranslationFromVector(Vector(4.0f, 5.0f, 6.0f, 1.0f));
    alignas(4) uint8_t block[EventChannel::SendBufferSize] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackPointer(writer, HandleOf(alpha));
    EventArgs::PackMatrix(writer, target);
    alpha->GetChannel()->SendEvent("WarpToMatrix", block, sizeof(block));
    Matrix world;
    alpha->GetWorldMatrix(world);
    // A byte comparison rather than a tolerance: the matrix must arrive as sent, without its
    // rotation being rebuilt.
    EXPECT_EQ(std::memcmp(&world, &target, sizeof(Matrix)), 0);
    Matrix proposed;
    EXPECT_EQ(std::memcmp(&alpha->GetProposedWorldMatrix(proposed), &target, sizeof(Matrix)), 0);

    // A block cut after the handle warps to the zero words it holds, and reads nothing else.
    alpha->GetChannel()->SendEventEntity("WarpToMatrix", HandleOf(alpha));
    alpha->GetWorldMatrix(world);
    // The first warp left 4 here, so 0 shows that the short block was acted on, not ignored.
    EXPECT_FLOAT_EQ(world.m[3][0], 0.0f);

    CharacterEntity* bravo = Bravo();
    SendPair(alpha, "WarpToMarker", HandleOf(bravo));
    EXPECT_FLOAT_EQ(alpha->GetPosition().x, 5.0f);
}

TEST_F(CharacterEventsTest, KillsDeathsAndTargetingAnswerOnTheOwnChannel)
{
    CharacterEntity* alpha = Alpha();
    CharacterEntity* bravo = Bravo();
    BlockRecorder* frags = Record(alpha, "FPS_Frag");
    BlockRecorder* otherFrags = Record(bravo, "FPS_Frag");
    BlockRecorder* collection = Record(alpha, "SetCollectionFlags");
    // The kill is answered by one FPS_Frag on the same character's channel; Bravo's recorder
    // listens for the same event name and must stay empty.
    alpha->GetChannel()->SendEventEntity("FPS_KilledHim", HandleOf(alpha));
    ASSERT_EQ(frags->m_blocks.size(), 1u);
    EXPECT_EQ(frags->FirstEntity(0), HandleOf(alpha));
    EXPECT_TRUE(otherFrags->m_blocks.empty());
    alpha->GetChannel()->SendEventEntity("Die", HandleOf(alpha));
    ASSERT_EQ(collection->m_blocks.size(), 1u);
    EXPECT_EQ(collection->FirstEntity(0), HandleOf(alpha));

    alpha->GetChannel()->SendEventEntity("AllowTargeting", HandleOf(alpha));
    EXPECT_FALSE(alpha->GetAllowTargeting());
    BlockRecorder* tandem = Record(alpha, "EnteredTandem");
    // The two calls together may raise EnteredTandem once; a setter that fired on both would
    // record 2.
    alpha->SetTandemPartner(false);
    alpha->SetTandemPartner(true);
    EXPECT_EQ(tandem->m_blocks.size(), 1u);
}

TEST_F(CharacterEventsTest, AnimTreeEventsOpenWindowsAndEndStuns)
{
    CharacterEntity* alpha = Alpha();
    alpha->GetChannel()->SendEventEntity("Stunned", HandleOf(alpha));
    EXPECT_TRUE(alpha->IsStunned());
    // The rows run in order on one character and build on each other: the window opened by the
    // first stays open through the second, which changes neither flag, and is closed by the third,
    // while the stun lasts until the fourth.
    struct Case
    {
        const char* event;
        bool window;
        bool stunned;
    } cases[] = {
        {"attackwindowopened", true, true},
        {"CheckFalling", true, true},
        {"AttackWindowClosed", false, true},
        {"UNSTUNNED", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        const bool before = alpha->IsAttackWindowOpen();
        alpha->OnAnimTreeEvent(c.event);
        EXPECT_EQ(alpha->IsAttackWindowOpen(), before) << "queued, not yet delivered";
        EventSystem::Instance().FlushQueuedEvents();
        EXPECT_EQ(alpha->IsAttackWindowOpen(), c.window);
        EXPECT_EQ(alpha->IsStunned(), c.stunned);
    }
}

TEST_F(CharacterEventsTest, AnEndedTreeIsReportedAtTheNextFlush)
{
    CharacterEntity* alpha = Alpha();
    BlockRecorder* ended = Record(alpha, "AnimTreeEnded");
    // The last argument has its top bit set when held in a byte: 0xFE read as signed would come
    // back as -2 instead of 254.
    CharacterEntity::QueueAnimTreeEnded(alpha->GetChannel(), HandleOf(alpha), 3, 0xFE);
    EXPECT_TRUE(ended->m_blocks.empty());
    EventSystem::Instance().FlushQueuedEvents();
    ASSERT_EQ(ended->m_blocks.size(), 1u);
    EventArgsReader reader(ended->m_blocks[0].data(), static_cast<uint32_t>(ended->m_blocks[0].size()));
    EXPECT_EQ(EventArgs::ReadEntity(reader), HandleOf(alpha));
    EXPECT_EQ(EventArgs::ReadInt(reader), 3);
    EXPECT_EQ(EventArgs::ReadInt(reader), 0xFE) << "the reason byte widened, not sign-extended";
}

TEST_F(CharacterEventsTest, EveryCharacterHearsAReactionOnItsGround)
{
    // Owned here rather than by the fixture, because AddCharacter gives back a plain
    // CharacterEntity without the surface setter. The test therefore registers and clears the
    // handles itself.
    struct Character
    {
        std::unique_ptr<SurfaceCharacter> entity;
        int32_t surface;
    };
    // Surfaces 2 and 16 take the reaction and 4 does not, so one event separates the three.
    Character characters[3] = {{std::make_unique<SurfaceCharacter>(), 2},
                               {std::make_unique<SurfaceCharacter>(), 16},
                               {std::make_unique<SurfaceCharacter>(), 4}};
    const char* ids[3] = {AlphaId, BravoId, MarkerId};
    for (int32_t i = 0; i < 3; ++i) {
        CharacterEntityData data;
        data.m_id = MakeEntityID(ids[i]);
        characters[i].entity->Initialize(data);
        EntityHandle::Register(characters[i].entity.get(), data.m_id);
        characters[i].entity->SetSurfaceType(characters[i].surface);
    }
    // Sent on the first character's channel alone, yet the others are checked too. Only the third
    // word varies between the calls.
    auto react = [&](uint32_t third) {
        alignas(4) uint8_t block[EventChannel::SendBufferSize] = {};
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackPointer(writer, HandleOf(characters[0].entity.get()));
        EventArgs::PackUnsignedInt(writer, 0);
        EventArgs::PackUnsignedInt(writer, third);
        characters[0].entity->GetChannel()->SendEvent("ReactionStarting", block, sizeof(block));
    };
    react(0);
    EXPECT_TRUE(characters[0].entity->GetReactionOnGround());
    EXPECT_TRUE(characters[1].entity->GetReactionOnGround()) << "heard from another character's channel";
    EXPECT_FALSE(characters[2].entity->GetReactionOnGround());
    // The first character is moved to a surface that would give false. Its flag staying true shows
    // that the second event was passed over, not evaluated again.
    characters[0].entity->SetSurfaceType(4);
    react(1);
    EXPECT_TRUE(characters[0].entity->GetReactionOnGround()) << "a non-zero third word changes nothing";
    // The handles were registered with raw pointers, so they are cleared before the array frees
    // the characters.
    for (Character& c : characters) {
        c.entity->Uninitialize();
        EntityHandle::ClearHandle(c.entity->GetEntityID());
    }
}

} // namespace

/*
 * Carries a character's pose and actions between machines. The sending side packs rotation,
 * position and network time into a CharacterStateRecord. On the receiving side ReceiveMessage
 * checks kind and sender, and ApplyMessage decodes the bytes of each kind. State records end up in
 * the snapshot history, which FollowSnapshots later uses to place the character and to tell its
 * player whether it is moving.
 */
#include "characters/CharacterEntity.h"
#include "characters/CharacterMessageRoute.h"
#include "characters/Player.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"

#include <algorithm>
#include <cstring>

namespace {

// Compared with a squared length, which saves a square root; the limit itself is 0.1 units. A step
// of 0.08 gives 0.0064 and counts as standing, a step of 0.2 gives 0.04 and counts as moving.
constexpr float MovingDistanceSquared = 0.01f;
// The name field always takes its full 32 bytes, however short the name, so the float starts at
// offset 32 and the message needs 36 bytes.
constexpr uint32_t EventFloatSize = CharacterEntity::MessageEventNameSize + sizeof(float);
// Three values of four bytes: slot, start value and fade time.
constexpr uint32_t StartAnimTreeSize = 12;
// Slot and fade time at four bytes each, then a single byte at offset 8.
constexpr uint32_t StopAnimTreeSize = 9;

// Events whose class handlers read more than the handle (and float) a message carries.
const char* const NotFromMessages[] = {
    "EnableCollision", "DisableCollision", "WarpToMatrix", "WarpToMarker", "AnimTreeEvent", "AllowTargeting",
};

float NetworkTime()
{
    return GameNetworkChannel::Instance().GetTime();
}

// The event name at the start of a message: terminated within its first 32 bytes (and the
// message), and one of the characters' events that a message may fire; null otherwise.
const char* MessageEventName(const void* message, uint32_t size)
{
    const auto* text = static_cast<const char*>(message);
    const uint32_t limit = std::min(size, CharacterEntity::MessageEventNameSize);
    // The terminator must be found before the strcmp calls below, which would otherwise run past
    // the message. In a message of 10 bytes only those 10 are searched, and an empty message fails
    // here.
    if (text == nullptr || std::memchr(text, '\0', limit) == nullptr)
        return nullptr;
    // These names also stand in EventNames, so they must be turned away before the search below
    // would accept them.
    for (const char* name : NotFromMessages)
        if (std::strcmp(text, name) == 0)
            return nullptr;
    // The result points into the message itself, not into the table, and is valid only as long as
    // the message is.
    for (const char* name : CharacterEntityChannel::EventNames)
        if (std::strcmp(text, name) == 0)
            return text;
    return nullptr;
}

} // namespace

// Returns the number of bytes written, or 0 when there is nothing to send. A network human's pose
// comes from another machine and is not sent back, and an AI's pose is written only with network
// authority. A character without a player counts as KindNone and is written.
int32_t CharacterEntity::WriteNetworkState(void* buffer, uint32_t capacity)
{
    const int32_t kind = m_player != nullptr ? m_player->GetKind() : Player::KindNone;
    if (kind == Player::KindNetworkHuman || (kind == Player::KindAI && !IsNetworkAuthority()))
        return 0;
    if (buffer == nullptr || capacity < sizeof(CharacterStateRecord))
        return 0;
    Matrix world;
    GetWorldMatrix(world);
    CharacterStateRecord record;
    record.m_rotation = world.GetQuaternion();
    record.m_position = world.GetTranslation();
    record.m_timestamp = NetworkTime();
    // The record goes out in its memory layout, and ApplyMessage copies it back the same way, so a
    // change to CharacterStateRecord affects both directions. Copying the bytes also spares the
    // buffer any alignment requirement.
    std::memcpy(buffer, &record, sizeof(record));
    return static_cast<int32_t>(sizeof(record));
}

// This entry point is not told the sender, so it refuses the character kinds; ReceiveMessage takes
// those, as it can compare the sender.
bool CharacterEntity::HandleMessage(int32_t kind, const void* message, uint32_t size)
{
    if (IsCharacterMessage(kind))
        return false;
    return ModelEntity::HandleMessage(kind, message, size);
}

// Names the machine whose state messages count: the player's id for a human, the host for an AI or
// a character without a player. It asks for the base kind, whereas WriteNetworkState and
// ApplyMessage go by GetKind.
uint32_t CharacterEntity::GetDrivingMachine() const
{
    if (m_player != nullptr) {
        const int32_t base = m_player->GetBaseKind();
        if (base == Player::KindLocalHuman || base == Player::KindNetworkHuman)
            return m_player->GetId();
    }
    return CharacterMessageRoute::GetHostMachine();
}

bool CharacterEntity::ReceiveMessage(uint32_t sender, int32_t kind, const void* message, uint32_t size)
{
    if (!IsCharacterMessage(kind) || message == nullptr)
        return false;
    // Only the pose may come from the driving machine; the other kinds must come from the host.
    // For a human player with id 3, a state message is taken from machine 3, but an event message
    // from that machine is refused unless it is also the host.
    const uint32_t expected = kind == MessageState ? GetDrivingMachine() : CharacterMessageRoute::GetHostMachine();
    if (sender != expected)
        return false;
    return ApplyMessageFrom(sender, kind, message, size);
}

// Returns false for an unknown kind or a malformed message. True means the message was well
// formed, even if it had no effect, for example because the character has no player. The sender is
// not checked here, and message must not be null.
bool CharacterEntity::ApplyMessage(int32_t kind, const void* message, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(message);
    switch (kind) {
    case MessageState: {
        if (size < sizeof(CharacterStateRecord))
            return false;
        // Only a network human follows received poses; for other characters the record is dropped
        // but still reported as handled.
        if (m_player != nullptr && m_player->GetKind() == Player::KindNetworkHuman) {
            CharacterStateRecord record;
            std::memcpy(&record, bytes, sizeof(record));
            InsertSnapshot(record);
        }
        return true;
    }
    case MessageCommand:
        if (size == 0)
            return false;
        if (m_player != nullptr)
            m_player->PushCommand(bytes, size);
        return true;
    case MessageEvent: {
        const char* name = MessageEventName(bytes, size);
        if (name == nullptr)
            return false;
        if (m_player != nullptr)
            SendOwnEvent(name);
        return true;
    }
    case MessageEventFloat: {
        // The size is tested first, so the name field and the float behind it are known to lie
        // within the message.
        const char* name = size >= EventFloatSize ? MessageEventName(bytes, size) : nullptr;
        if (name == nullptr)
            return false;
        float value = 0.0f;
        std::memcpy(&value, bytes + MessageEventNameSize, sizeof(value));
        if (m_player != nullptr && m_channel != nullptr) {
            // The whole block is sent, not just the packed part, so it is zeroed to keep the
            // unused bytes defined. The handle is packed before the float, and receivers have to
            // read them in that order.
            alignas(4) uint8_t block[EventChannel::SendBufferSize] = {};
            EventArgsWriter writer(block, sizeof(block));
            EventArgs::PackPointer(writer, GetHandle());
            EventArgs::PackFloat(writer, value);
            m_channel->SendEvent(name, block, sizeof(block));
        }
        return true;
    }
    case MessageStartAnimTree: {
        if (size < StartAnimTreeSize)
            return false;
        int32_t slot = 0;
        int32_t startValue = 0;
        float fadeTime = 0.0f;
        // The values are copied out because the message bytes need not be aligned for an int32_t
        // or a float.
        std::memcpy(&slot, bytes, sizeof(slot));
        std::memcpy(&startValue, bytes + 4, sizeof(startValue));
        std::memcpy(&fadeTime, bytes + 8, sizeof(fadeTime));
        StartAnimTree(slot, startValue, fadeTime, true);
        return true;
    }
    case MessageStopAnimTree: {
        if (size < StopAnimTreeSize)
            return false;
        int32_t slot = 0;
        float fadeTime = 0.0f;
        std::memcpy(&slot, bytes, sizeof(slot));
        std::memcpy(&fadeTime, bytes + 4, sizeof(fadeTime));
        // A negative slot is no index but a request to clear the active slots; fade time and the
        // last byte are then ignored.
        if (slot < 0)
            m_animTreeSlots.ClearActive();
        else
            StopAnimTree(slot, fadeTime, bytes[8], true);
        return true;
    }
    case MessageAIActive:
        if (size < 1)
            return false;
        SwitchAI(bytes[0] != 0);
        return true;
    default:
        return false;
    }
}

// Keeps the sender's timestamp next to the local time of arrival. The array is allocated with the
// first record, which fills every entry, so FollowSnapshots never meets an unset one and sees no
// step between the first two.
void CharacterEntity::InsertSnapshot(const CharacterStateRecord& record)
{
    const CharacterSnapshot entry = {record.m_timestamp, NetworkTime(), record.m_position, record.m_rotation};
    if (m_snapshots == nullptr) {
        m_snapshots = new CharacterSnapshot[SnapshotCount];
        NetworkStateHistory::Fill(m_snapshots, SnapshotCount, entry);
        return;
    }
    NetworkStateHistory::Insert(m_snapshots, SnapshotCount, entry);
}

// Does nothing until the first snapshot has arrived. After that it places the character for the
// current network time and updates the player's moving state.
void CharacterEntity::FollowSnapshots()
{
    if (m_snapshots == nullptr)
        return;
    const NetworkStateHistory::Placement placed = NetworkStateHistory::Place(m_snapshots, NetworkTime());
    Matrix matrix;
    matrix.SetFromQuaternion(placed.m_position, placed.m_rotation.x, placed.m_rotation.y, placed.m_rotation.z,
                             placed.m_rotation.w);
    ApplySnapshotTransform(matrix);
    if (m_player != nullptr) {
        const Vector step = Vector::Subtract(m_snapshots[0].m_position, m_snapshots[1].m_position);
        // Movement needs both a placement time below the extrapolation limit and a real step
        // between the first two entries. Without the first test, a character whose records stopped
        // arriving in mid-run would go on counting as moving.
        const bool moving = placed.m_t0 < NetworkStateHistory::MaxExtrapolation &&
            step.x * step.x + step.y * step.y + step.z * step.z > MovingDistanceSquared;
        m_player->SetMoving(moving ? 1.0f : 0.0f);
    }
}

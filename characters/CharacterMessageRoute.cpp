/*
 * Passes network records for characters through a message ring. Accept checks a record, stamps the
 * sender on a copy and pushes it; Deliver later empties the ring, looks up each target and offers
 * it the payload. The host machine number is kept here for the whole process.
 */
#include "characters/CharacterMessageRoute.h"

#include "characters/CharacterEntity.h"
#include "core/EntityID.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/NetMessageQueue.h"
#include "engine/scene/SceneManager.h"

#include <cstring>
#include <vector>

namespace {

uint32_t g_hostMachine = 0;

uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

void WriteBigEndian32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

} // namespace

bool CharacterMessageRoute::Accept(NetMessageQueue& ring, uint32_t sender, const void* record, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(record);
    if (bytes == nullptr || size < HeaderSize + TargetSize)
        return false;
    if (((uint32_t{bytes[2]} << 8) | bytes[3]) != Magic)
        return false;
    const uint32_t length = NetMessageQueue::PayloadLengthOf(bytes);
    // The length must match the size exactly: a 40-byte payload comes with a size of 60. As size
    // is at least 36 here, a huge length whose sum wraps round cannot match it.
    if (length < TargetSize || length + HeaderSize != size || size > NetMessageQueue::Capacity)
        return false;
    // The stamp goes on a copy because the caller's record is const.
    std::vector<uint8_t> copy(bytes, bytes + size);
    WriteBigEndian32(copy.data() + SenderOffset, sender);
    std::memset(copy.data() + SenderOffset + 4, 0, HeaderSize - SenderOffset - 4);
    return ring.Push(copy.data());
}

int32_t CharacterMessageRoute::Deliver(NetMessageQueue& ring)
{
    int32_t taken = 0;
    while (const uint8_t* record = ring.Peek()) {
        const uint32_t length = NetMessageQueue::PayloadLengthOf(record);
        if (length >= TargetSize) {
            EntityID target;
            // The id is copied byte for byte, without the big-endian conversion that the header
            // words get.
            std::memcpy(target.m_words, record + HeaderSize, sizeof(target.m_words));
            EntityHandle* handle = SceneManager::Instance().GetEntity(target);
            auto* character = dynamic_cast<CharacterEntity*>(handle != nullptr ? handle->GetEntity() : nullptr);
            const auto kind = static_cast<int32_t>(ReadBigEndian32(record + KindOffset));
            if (character != nullptr &&
                character->ReceiveMessage(ReadBigEndian32(record + SenderOffset), kind,
                                          record + HeaderSize + TargetSize, length - TargetSize))
                ++taken;
        }
        // Popped whether or not a character took it, or the loop would meet the same record again.
        // It comes last because record is read until then.
        ring.Pop();
    }
    return taken;
}

uint32_t CharacterMessageRoute::GetHostMachine()
{
    return g_hostMachine;
}

void CharacterMessageRoute::SetHostMachine(uint32_t machine)
{
    g_hostMachine = machine;
}

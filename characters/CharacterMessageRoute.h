#pragma once

#include <cstdint>

class NetMessageQueue;

// Game messages for characters through the game's message ring. A record is the ring's
// 20-byte header (big-endian payload length, magic 0x9A35, big-endian kind) whose bytes 8 to 11
// hold the sending machine (big-endian) and 12 to 19 are zero, then a payload that starts with
// the 16-byte id of the character it is for. The sender is what the transport reports:
// Accept writes it over whatever the record carried.
class CharacterMessageRoute {
public:
    static constexpr uint32_t HeaderSize = 20;
    static constexpr uint32_t KindOffset = 4;
    static constexpr uint32_t SenderOffset = 8;
    static constexpr uint32_t TargetSize = 16;
    static constexpr uint16_t Magic = 0x9A35;

    // Copies a record that arrived from sender into the ring, stamped with the sender; false
    // (nothing stored) for a record shorter than its header and target, with another magic or
    // a length that disagrees with size, or when the ring is full.
    static bool Accept(NetMessageQueue& ring, uint32_t sender, const void* record, uint32_t size);
    // Pops every record; each addressed to a character of the scene goes to its
    // ReceiveMessage. Returns how many records a character took.
    static int32_t Deliver(NetMessageQueue& ring);

    // The authoritative host of the network game, whose requests characters follow.
    static uint32_t GetHostMachine();
    static void SetHostMachine(uint32_t machine);
};

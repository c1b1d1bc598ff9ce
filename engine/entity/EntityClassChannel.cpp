/*
 * Creates class channel definitions on first request and remembers where each pointer is kept, so
 * tests can delete them and start afresh.
 */
#include "engine/entity/EntityClassChannel.h"

#include "core/TestReset.h"
#include "engine/events/ChannelDefinition.h"

namespace {

struct SlotList
{
    // Addresses of the callers' pointers, not the definitions, so a reset can null them.
    ChannelDefinition** m_slots[EntityClassChannel::MaxSlots] = {};
    int m_count = 0;
};

SlotList& Slots()
{
    static SlotList list;
    return list;
}

} // namespace

const ChannelDefinition* EntityClassChannel::Get(ChannelDefinition*& slot, Maker maker)
{
    if (slot == nullptr) {
        slot = maker();
        SlotList& list = Slots();
        if (list.m_count < MaxSlots)
            list.m_slots[list.m_count++] = &slot;
    }
    return slot;
}

namespace {
[[maybe_unused]] const bool g_testResetRegistered =
    RegisterTestReset(TestResetRank::ClassChannels, &EntityClassChannel::ForgetAllForTests);
} // namespace

// Nulling each pointer makes the next Get call its maker again and record the slot anew.
void EntityClassChannel::ForgetAllForTests()
{
    SlotList& list = Slots();
    for (int i = 0; i < list.m_count; ++i) {
        delete *list.m_slots[i];
        *list.m_slots[i] = nullptr;
    }
    list.m_count = 0;
}

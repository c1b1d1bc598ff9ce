/*
 * Hands out 32-bit tokens for objects and takes them back, using slots in chunks of 4096 that are
 * added on demand. Acquire takes the oldest free slot, raises its generation and publishes a
 * stamp; Release clears the stamp and queues the slot at the tail. m_lock guards the free list and
 * the counters, while readers without the lock rely on the order of the atomic stores.
 */
#include "core/ObjectToken.h"

#include "core/HeapScope.h"
#include "core/Memory.h"
#include "core/ScopedLock.h"

#include <new>

namespace {

constexpr uint32_t GenerationShift = ObjectTokenTable::GenerationShift;
// Ten bits remain above the shift of 22, so the limit is 1024 and the last usable generation is
// 1023.
constexpr uint32_t GenerationLimit = 1u << (32 - GenerationShift);
constexpr uint32_t NoSlot = ObjectTokenTable::MaxSlots;

// The token without its slot index. An Event (2) at generation 1 gives 0x400000 | 0x80000 =
// 0x480000; in slot 1 its token is 0x480001.
uint32_t MakeStamp(ObjectType type, uint32_t generation)
{
    return (generation << GenerationShift) | (static_cast<uint32_t>(type) << ObjectTokenTable::IndexBits);
}

} // namespace

ObjectTokenTable& ObjectTokenTable::Create()
{
    // Never destroyed: tokens may still be resolved by exit-time destructors.
    static const bool created = (s_instance.store(new ObjectTokenTable(), std::memory_order_release), true);
    (void)created;
    return *s_instance.load(std::memory_order_acquire);
}

ObjectTokenTable::~ObjectTokenTable()
{
    for (std::atomic<Slot*>& chunk : m_chunks) {
        Slot* slots = chunk.load();
        if (slots == nullptr)
            continue;
        for (uint32_t i = 0; i < SlotsPerChunk; ++i)
            slots[i].~Slot();
        MemFree(slots);
    }
}

void ObjectTokenTable::ResetForTests()
{
    ObjectTokenTable* old = &Instance();
    // The new table goes in before the old one is deleted, so Instance never returns the freed
    // one.
    s_instance.store(new ObjectTokenTable(), std::memory_order_release);
    delete old;
}

ObjectTokenTable::Slot* ObjectTokenTable::GetSlot(uint32_t index) const
{
    Slot* chunk = m_chunks[index / SlotsPerChunk].load(std::memory_order_acquire);
    return chunk != nullptr ? chunk + index % SlotsPerChunk : nullptr;
}

bool ObjectTokenTable::AddChunk()
{
    if (m_slotCount >= MaxSlots)
        return false;
    HeapScope scope("Engine", "ObjectToken");
    void* memory = MemAlloc(sizeof(Slot) * SlotsPerChunk);
    if (memory == nullptr)
        return false;
    Slot* slots = static_cast<Slot*>(memory);
    for (uint32_t i = 0; i < SlotsPerChunk; ++i)
        new (slots + i) Slot();
    const uint32_t first = m_slotCount;
    for (uint32_t i = 0; i < SlotsPerChunk; ++i)
        slots[i].nextFree = i + 1 < SlotsPerChunk ? first + i + 1 : NoSlot;
    // Stored only after every slot is built, since a reader without the lock may follow the
    // pointer at once.
    m_chunks[first / SlotsPerChunk].store(slots, std::memory_order_release);
    m_slotCount += SlotsPerChunk;
    // Slot 0 is never used, so no live token has index 0 and generation 0 can stay unused.
    const uint32_t head = first == 0 ? 1 : first;
    if (m_freeTail == NoSlot)
        m_freeHead = head;
    else
        GetSlot(m_freeTail)->nextFree = head;
    m_freeTail = first + SlotsPerChunk - 1;
    return true;
}

uint32_t ObjectTokenTable::Acquire(ObjectType type, void* object)
{
    if (object == nullptr || type == ObjectType::None)
        return 0;
    ScopedLock lock(m_lock);
    if (m_freeHead == NoSlot && !AddChunk())
        return 0;
    const uint32_t index = m_freeHead;
    Slot* slot = GetSlot(index);
    m_freeHead = slot->nextFree;
    // An emptied list must drop its tail too, or the next freed slot would be linked behind one in
    // use and be lost.
    if (m_freeHead == NoSlot)
        m_freeTail = NoSlot;
    ++slot->generation;
    const uint32_t stamp = MakeStamp(type, slot->generation);
    // The object goes in before the stamp, so a reader that sees the new stamp also sees the
    // object.
    slot->object.store(object, std::memory_order_relaxed);
    slot->stamp.store(stamp, std::memory_order_release);
    ++m_liveCount;
    return stamp | index;
}

void ObjectTokenTable::Release(uint32_t token)
{
    const uint32_t index = token & IndexMask;
    if (token == 0 || index == 0)
        return;
    ScopedLock lock(m_lock);
    if (index >= m_slotCount)
        return;
    Slot* slot = GetSlot(index);
    // A second release of a token finds stamp 0 or a later generation, so it cannot end the slot's
    // next token.
    if (slot->stamp.load(std::memory_order_relaxed) != (token & ~IndexMask))
        return;
    slot->stamp.store(0, std::memory_order_release);
    slot->object.store(nullptr, std::memory_order_release);
    --m_liveCount;
    // A slot at its last generation would hand out old tokens again: it stays out of use.
    if (slot->generation + 1 >= GenerationLimit)
        return;
    slot->nextFree = NoSlot;
    if (m_freeTail == NoSlot)
        m_freeHead = index;
    else
        GetSlot(m_freeTail)->nextFree = index;
    m_freeTail = index;
}

uint32_t ObjectTokenTable::GetLiveCount() const
{
    ScopedLock lock(m_lock);
    return m_liveCount;
}

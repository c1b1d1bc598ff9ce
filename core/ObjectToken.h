#pragma once

#include "core/CriticalSection.h"

#include <atomic>
#include <cstdint>

// Kinds of object that travel as 32-bit tokens inside argument blocks and records.
enum class ObjectType : uint8_t {
    None = 0,
    EntityHandle = 1,
    Event = 2,
    StateMachine = 3,
    Projectile = 4,
    Asset = 5,
    CameraBehavior = 6,
    Entity = 7,
    // An object that scripts may keep while the engine frees it (TokenedObject).
    ScriptObject = 8,
};

// Process-wide table of 32-bit object tokens. A token names one slot, the object's type and
// the slot's generation; it resolves to the object until the object releases it, then to null
// for good (the generation moves on). Token 0 is the null token.
//
// Layout: bits 0-17 slot index, bits 18-21 type, bits 22-31 generation (never 0). A slot whose
// generation has reached the last value is retired when its token is released, never reused,
// so no token is ever handed out twice; the table serves about 268 million tokens in all.
// Acquire and Release are locked; Resolve takes no lock and may run on any thread. Instance
// and Resolve are inline: script calls resolve a token on every call.
class ObjectTokenTable {
public:
    static constexpr uint32_t IndexBits = 18;
    static constexpr uint32_t TypeBits = 4;
    static constexpr uint32_t MaxSlots = 1u << IndexBits;
    static constexpr uint32_t SlotsPerChunk = 4096;
    static constexpr uint32_t MaxChunks = MaxSlots / SlotsPerChunk;
    static constexpr uint32_t IndexMask = MaxSlots - 1;
    static constexpr uint32_t GenerationShift = IndexBits + TypeBits;
    static constexpr uint32_t TypeMask = (1u << TypeBits) - 1;

    static ObjectTokenTable& Instance()
    {
        ObjectTokenTable* table = s_instance.load(std::memory_order_acquire);
        return table != nullptr ? *table : Create();
    }

    // A new token for the object, or 0 when the object is null or every slot is taken or retired.
    uint32_t Acquire(ObjectType type, void* object);
    // Ends the token: it and every copy of it resolve to null from now on. 0 and stale
    // tokens are ignored.
    void Release(uint32_t token);
    // The object of a live token of this type, or null.
    inline void* Resolve(uint32_t token, ObjectType type) const;

    // Whether the token is live and of this type: Resolve without reading the object, for
    // a caller that holds the object's address beside the token.
    inline bool IsLive(uint32_t token, ObjectType type) const;
    // Whether the token is live, of whatever type it names: for a caller that got the token
    // from the object itself.
    inline bool IsLive(uint32_t token) const;

    template <typename T> T* ResolveAs(uint32_t token, ObjectType type) const
    {
        return static_cast<T*>(Resolve(token, type));
    }

    // Tokens handed out and not yet released.
    uint32_t GetLiveCount() const;

    // Tests only: forgets every token (all resolve to null) and frees the slots.
    static void ResetForTests();

private:
    struct Slot
    {
        std::atomic<void*> object{nullptr};
        // Type and generation bits of the live token, 0 while the slot is free.
        std::atomic<uint32_t> stamp{0};
        uint32_t generation = 0;
        uint32_t nextFree = 0;
    };

    ObjectTokenTable() = default;
    ~ObjectTokenTable();
    static ObjectTokenTable& Create();
    Slot* GetSlot(uint32_t index) const;
    // The slot of a live token of this type, or null.
    inline const Slot* FindLive(uint32_t token, ObjectType type) const;
    bool AddChunk();

    mutable CriticalSection m_lock;
    std::atomic<Slot*> m_chunks[MaxChunks] = {};
    uint32_t m_slotCount = 0;
    // Free slots are reused oldest first, so slots age evenly and retire as late as possible.
    uint32_t m_freeHead = MaxSlots;
    uint32_t m_freeTail = MaxSlots;
    uint32_t m_liveCount = 0;

    static inline std::atomic<ObjectTokenTable*> s_instance{nullptr};
};

inline const ObjectTokenTable::Slot* ObjectTokenTable::FindLive(uint32_t token, ObjectType type) const
{
    const uint32_t index = token & IndexMask;
    const uint32_t stamp = token & ~IndexMask;
    // Index 0 is never handed out, so this also refuses token 0.
    if (index == 0 || (stamp & ~(~0u << GenerationShift)) != static_cast<uint32_t>(type) << IndexBits)
        return nullptr;
    const Slot* chunk = m_chunks[index / SlotsPerChunk].load(std::memory_order_acquire);
    if (chunk == nullptr)
        return nullptr;
    const Slot* slot = chunk + index % SlotsPerChunk;
    return slot->stamp.load(std::memory_order_acquire) == stamp ? slot : nullptr;
}

inline void* ObjectTokenTable::Resolve(uint32_t token, ObjectType type) const
{
    const Slot* slot = FindLive(token, type);
    if (slot == nullptr)
        return nullptr;
    void* object = slot->object.load(std::memory_order_acquire);
    // Released while read: the object may be gone.
    return slot->stamp.load(std::memory_order_acquire) == (token & ~IndexMask) ? object : nullptr;
}

inline bool ObjectTokenTable::IsLive(uint32_t token, ObjectType type) const
{
    return FindLive(token, type) != nullptr;
}

inline bool ObjectTokenTable::IsLive(uint32_t token) const
{
    return FindLive(token, static_cast<ObjectType>((token >> IndexBits) & TypeMask)) != nullptr;
}

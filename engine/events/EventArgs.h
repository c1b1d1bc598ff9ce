#pragma once

#include "core/Matrix.h"
#include "core/Vector.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

class EntityHandle;
class EntityHandleBase;

// Argument blocks: a flat run of values written by a cursor and read back in the same order.
// Words (ints, floats, object tokens), vectors and matrices start on a multiple of 4 from the
// block start; bytes are unaligned; a string is a 4-byte slot, then at most 123 characters
// and a NUL, zero-padded to 4. Object words are 32-bit tokens (core/ObjectToken.h), so a
// block means the same in every copy of it.

// Write cursor over a block of fixed capacity. A value that does not fit in the rest of the
// block is left out whole, so nothing is ever written past the end.
class EventArgsWriter {
public:
    EventArgsWriter(void* block, uint32_t capacity);

    // Bytes from the block start to the cursor.
    uint32_t GetSize() const { return static_cast<uint32_t>(m_pos - m_begin); }
    uint32_t GetCapacity() const { return static_cast<uint32_t>(m_end - m_begin); }
    uint8_t* GetCursor() const { return m_pos; }
    // Moves the cursor to an offset from the block start (clamped to the capacity).
    void SetOffset(uint32_t offset);

private:
    friend struct EventArgs;
    uint8_t* Take(uint32_t alignment, uint32_t bytes);

    uint8_t* m_begin;
    uint8_t* m_pos;
    uint8_t* m_end;
};

// Read cursor over a block of known size. Reading past the end yields zero values and the
// empty text instead of touching bytes outside the block.
class EventArgsReader {
public:
    EventArgsReader(const void* block, uint32_t size)
        : m_begin(static_cast<const uint8_t*>(block)), m_pos(m_begin),
          m_end(block != nullptr ? m_begin + size : m_begin)
    { }

    uint32_t GetOffset() const { return static_cast<uint32_t>(m_pos - m_begin); }
    // Moves the cursor to an offset from the block start (clamped to the size).
    void SetOffset(uint32_t offset);

private:
    friend struct EventArgs;
    // The next value's bytes at the alignment, or null (and the cursor at the end) when they
    // do not fit. Inline: handlers read their arguments through it.
    const uint8_t* Take(uint32_t alignment, uint32_t bytes)
    {
        const uint32_t size = static_cast<uint32_t>(m_end - m_begin);
        const uint32_t start = (GetOffset() + alignment - 1) / alignment * alignment;
        if (start > size || bytes > size - start) {
            m_pos = m_end;
            return nullptr;
        }
        m_pos = m_begin + start + bytes;
        return m_begin + start;
    }

    const uint8_t* m_begin;
    const uint8_t* m_pos;
    const uint8_t* m_end;
};

struct EventArgs
{
    // Longest text a string value keeps.
    static constexpr uint32_t MaxStringLength = 123;

    // Packers: true when the value was written.
    static bool PackInt(EventArgsWriter& w, int32_t value);
    static bool PackUnsignedInt(EventArgsWriter& w, uint32_t value);
    static bool PackFloat(EventArgsWriter& w, float value);
    // An object token word (state machines, projectiles, assets).
    static bool PackToken(EventArgsWriter& w, uint32_t token);
    // The handle's token word (0 for null).
    static bool PackPointer(EventArgsWriter& w, const EntityHandleBase* entity);
    static bool PackByte(EventArgsWriter& w, uint8_t value);
    static bool PackString(EventArgsWriter& w, const char* text);
    static bool PackVector(EventArgsWriter& w, const Vector& value);
    static bool PackMatrix(EventArgsWriter& w, const Matrix& value);

    // Pack in order and return the bytes from the block start to the final cursor.
    static uint32_t PackEntityString(EventArgsWriter& w, const EntityHandleBase* entity, const char* text);
    static uint32_t PackEntityTwoStrings(EventArgsWriter& w, const EntityHandleBase* entity, const char* text1,
                                         const char* text2);
    static uint32_t PackEntityByte(EventArgsWriter& w, const EntityHandleBase* entity, uint8_t value);

    static constexpr uint32_t WordAlignment = 4;

    // Readers: the address of the value inside the block (a zero value past the end).
    static const uint32_t* ReadWord(EventArgsReader& r)
    {
        static const uint32_t zero = 0;
        const uint8_t* value = r.Take(WordAlignment, 4);
        return value != nullptr ? reinterpret_cast<const uint32_t*>(value) : &zero;
    }
    static const uint8_t* ReadByte(EventArgsReader& r)
    {
        static const uint8_t zero = 0;
        const uint8_t* value = r.Take(1, 1);
        return value != nullptr ? value : &zero;
    }
    // The text that follows the slot; the empty text past the end or when unterminated.
    static const char* ReadString(EventArgsReader& r);
    static Vector ReadVector(EventArgsReader& r);
    static Matrix ReadMatrix(EventArgsReader& r);
    static int32_t ReadInt(EventArgsReader& r) { return static_cast<int32_t>(ReadUnsignedInt(r)); }
    static uint32_t ReadUnsignedInt(EventArgsReader& r)
    {
        uint32_t word = 0;
        if (const uint8_t* value = r.Take(WordAlignment, 4))
            std::memcpy(&word, value, 4);
        return word;
    }
    static float ReadFloat(EventArgsReader& r)
    {
        float value = 0.0f;
        if (const uint8_t* bytes = r.Take(WordAlignment, 4))
            std::memcpy(&value, bytes, 4);
        return value;
    }
    // The handle a token word names, or null once the handle is gone.
    static EntityHandle* ReadEntity(EventArgsReader& r);
    static EntityHandle* ResolveEntity(uint32_t token);

    // Handler argument reading by parameter type.
    template <typename T> static T Read(EventArgsReader& r);
    // Reads Args in order from the block and calls call(args...), as Read does one by one.
    // When every argument has a fixed size and the block holds them all, each is read from
    // its place without the cursor.
    template <typename... Args, typename Call> static void Apply(const void* block, uint32_t size, Call&& call);
};

template <> inline int32_t EventArgs::Read<int32_t>(EventArgsReader& r)
{
    return ReadInt(r);
}
template <> inline uint32_t EventArgs::Read<uint32_t>(EventArgsReader& r)
{
    return ReadUnsignedInt(r);
}
template <> inline float EventArgs::Read<float>(EventArgsReader& r)
{
    return ReadFloat(r);
}
template <> inline uint8_t EventArgs::Read<uint8_t>(EventArgsReader& r)
{
    return *ReadByte(r);
}
template <> inline const char* EventArgs::Read<const char*>(EventArgsReader& r)
{
    return ReadString(r);
}
template <> inline EntityHandle* EventArgs::Read<EntityHandle*>(EventArgsReader& r)
{
    return ReadEntity(r);
}
template <> inline Vector EventArgs::Read<Vector>(EventArgsReader& r)
{
    return ReadVector(r);
}

namespace eventargsdetail {

// Alignment and size of an argument that has a fixed place in a block; no bytes for a value
// of variable length (a string), which only the cursor can find.
template <typename T> struct FixedPlace
{
    static constexpr uint32_t Alignment = 1;
    static constexpr uint32_t Bytes = 0;
};
template <typename T> struct WordPlace
{
    static constexpr uint32_t Alignment = EventArgs::WordAlignment;
    static constexpr uint32_t Bytes = sizeof(T);
};
template <> struct FixedPlace<int32_t> : WordPlace<int32_t>
{ };
template <> struct FixedPlace<uint32_t> : WordPlace<uint32_t>
{ };
template <> struct FixedPlace<float> : WordPlace<float>
{ };
template <> struct FixedPlace<EntityHandle*> : WordPlace<uint32_t>
{ };
template <> struct FixedPlace<Vector> : WordPlace<Vector>
{ };
template <> struct FixedPlace<uint8_t>
{
    static constexpr uint32_t Alignment = 1;
    static constexpr uint32_t Bytes = 1;
};

// Where each of Args starts when all are read in order, and (last) where the final one ends.
template <typename... Args> struct FixedLayout
{
    static constexpr bool Fixed = ((FixedPlace<Args>::Bytes != 0) && ...);
    static constexpr auto Offsets = [] {
        constexpr uint32_t alignments[] = {FixedPlace<Args>::Alignment..., 1};
        constexpr uint32_t bytes[] = {FixedPlace<Args>::Bytes..., 0};
        std::array<uint32_t, sizeof...(Args) + 1> offsets{};
        uint32_t end = 0;
        for (size_t i = 0; i < sizeof...(Args); ++i) {
            offsets[i] = (end + alignments[i] - 1) / alignments[i] * alignments[i];
            end = offsets[i] + bytes[i];
        }
        offsets[sizeof...(Args)] = end;
        return offsets;
    }();
};

template <typename T> inline T ReadAt(const uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}
template <> inline EntityHandle* ReadAt<EntityHandle*>(const uint8_t* bytes)
{
    return EventArgs::ResolveEntity(ReadAt<uint32_t>(bytes));
}

template <typename... Args, typename Call, size_t... Index>
inline void ApplyAt([[maybe_unused]] const uint8_t* block, Call& call, std::index_sequence<Index...>)
{
    call(ReadAt<Args>(block + FixedLayout<Args...>::Offsets[Index])...);
}

} // namespace eventargsdetail

template <typename... Args, typename Call> inline void EventArgs::Apply(const void* block, uint32_t size, Call&& call)
{
    using Layout = eventargsdetail::FixedLayout<Args...>;
    if constexpr (Layout::Fixed) {
        if (block != nullptr && size >= Layout::Offsets[sizeof...(Args)]) [[likely]] {
            eventargsdetail::ApplyAt<Args...>(static_cast<const uint8_t*>(block), call,
                                              std::index_sequence_for<Args...>{});
            return;
        }
    }
    EventArgsReader reader(block, size);
    // Braced initialisation reads the arguments left to right.
    std::tuple<Args...> args{Read<Args>(reader)...};
    std::apply(call, args);
}

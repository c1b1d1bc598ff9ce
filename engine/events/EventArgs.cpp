/*
 * Packs event arguments into a flat byte block and reads back the kinds that take more than a
 * plain word read. Each packer asks the write cursor for a slot and copies its value in; a full
 * block yields no slot and leaves the cursor in place, whereas a failed read moves the read cursor
 * to the end. A block records neither types nor counts, so readers must ask for the same types in
 * the order they were packed. Entities travel as tokens and are looked up when read.
 */
#include "engine/events/EventArgs.h"

#include "core/ObjectToken.h"
#include "engine/events/EntityHandleBase.h"

#include <cstring>

namespace {

// Counts the NUL, then rounds up to 4: length 3 gives 4, length 4 gives 8, length 123 gives 124.
uint32_t PaddedTextBytes(uint32_t length)
{
    return (length + 1 + 3) & ~3u;
}

} // namespace

EventArgsWriter::EventArgsWriter(void* block, uint32_t capacity)
    : m_begin(static_cast<uint8_t*>(block)), m_pos(m_begin), m_end(m_begin + capacity)
{ }

void EventArgsWriter::SetOffset(uint32_t offset)
{
    m_pos = offset < GetCapacity() ? m_begin + offset : m_end;
}

uint8_t* EventArgsWriter::Take(uint32_t alignment, uint32_t bytes)
{
    // The offset is aligned, not the address: a cursor at 5 with alignment 4 starts at 8.
    const uint32_t start = (GetSize() + alignment - 1) / alignment * alignment;
    // The start is tested first because the unsigned subtraction would wrap: with capacity 6 and
    // cursor 5, start is 8.
    if (start > GetCapacity() || bytes > GetCapacity() - start)
        return nullptr;
    // Zeroes the skipped alignment bytes, so they hold no leftovers of the buffer.
    std::memset(m_pos, 0, start - GetSize());
    uint8_t* value = m_begin + start;
    m_pos = value + bytes;
    return value;
}

void EventArgsReader::SetOffset(uint32_t offset)
{
    m_pos = offset < static_cast<uint32_t>(m_end - m_begin) ? m_begin + offset : m_end;
}

bool EventArgs::PackUnsignedInt(EventArgsWriter& w, uint32_t value)
{
    uint8_t* slot = w.Take(WordAlignment, 4);
    if (slot == nullptr)
        return false;
    std::memcpy(slot, &value, 4);
    return true;
}

bool EventArgs::PackInt(EventArgsWriter& w, int32_t value)
{
    return PackUnsignedInt(w, static_cast<uint32_t>(value));
}

bool EventArgs::PackFloat(EventArgsWriter& w, float value)
{
    // Carries the bit pattern, not a converted number: 1.0f travels as 0x3F800000.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return PackUnsignedInt(w, bits);
}

bool EventArgs::PackToken(EventArgsWriter& w, uint32_t token)
{
    return PackUnsignedInt(w, token);
}

bool EventArgs::PackPointer(EventArgsWriter& w, const EntityHandleBase* entity)
{
    // Null still takes up a word, so the values after it keep their places.
    return PackUnsignedInt(w, entity != nullptr ? entity->GetToken() : 0);
}

bool EventArgs::PackByte(EventArgsWriter& w, uint8_t value)
{
    uint8_t* slot = w.Take(1, 1);
    if (slot == nullptr)
        return false;
    *slot = value;
    return true;
}

bool EventArgs::PackString(EventArgsWriter& w, const char* text)
{
    if (text == nullptr)
        text = "";
    // The bound also limits how far an unterminated text is read; longer text is cut by bytes, not
    // by characters.
    const uint32_t length = static_cast<uint32_t>(strnlen(text, MaxStringLength));
    const uint32_t padded = PaddedTextBytes(length);
    // No alignment, so after a single byte the slot itself may lie at an odd offset, hence the
    // memcpy below. "abcd" takes 4 + 8 = 12 bytes.
    uint8_t* slot = w.Take(1, 4 + padded);
    if (slot == nullptr)
        return false;
    // The slot holds the distance to the text, which stays right in every copy of the block.
    const uint32_t distance = 4;
    std::memcpy(slot, &distance, 4);
    std::memcpy(slot + 4, text, length);
    // Also writes the NUL, as padded exceeds length by 1 to 4.
    std::memset(slot + 4 + length, 0, padded - length);
    return true;
}

bool EventArgs::PackVector(EventArgsWriter& w, const Vector& value)
{
    uint8_t* slot = w.Take(WordAlignment, sizeof(Vector));
    if (slot == nullptr)
        return false;
    std::memcpy(slot, &value, sizeof(Vector));
    return true;
}

bool EventArgs::PackMatrix(EventArgsWriter& w, const Matrix& value)
{
    uint8_t* slot = w.Take(WordAlignment, sizeof(Matrix));
    if (slot == nullptr)
        return false;
    std::memcpy(slot, &value, sizeof(Matrix));
    return true;
}

uint32_t EventArgs::PackEntityString(EventArgsWriter& w, const EntityHandleBase* entity, const char* text)
{
    PackPointer(w, entity);
    PackString(w, text);
    return w.GetSize();
}

uint32_t EventArgs::PackEntityTwoStrings(EventArgsWriter& w, const EntityHandleBase* entity, const char* text1,
                                         const char* text2)
{
    PackPointer(w, entity);
    PackString(w, text1);
    PackString(w, text2);
    return w.GetSize();
}

uint32_t EventArgs::PackEntityByte(EventArgsWriter& w, const EntityHandleBase* entity, uint8_t value)
{
    PackPointer(w, entity);
    PackByte(w, value);
    return w.GetSize();
}

const char* EventArgs::ReadString(EventArgsReader& r)
{
    const uint8_t* slot = r.Take(1, 4);
    if (slot == nullptr)
        return "";
    const char* text = reinterpret_cast<const char*>(slot + 4);
    const size_t room = static_cast<size_t>(r.m_end - (slot + 4));
    // The search stops at the block end. Without a NUL the cursor goes to the end too, so later
    // reads give zero values.
    const void* terminator = std::memchr(text, 0, room);
    if (terminator == nullptr) {
        r.m_pos = r.m_end;
        return "";
    }
    const uint32_t length = static_cast<uint32_t>(static_cast<const char*>(terminator) - text);
    const uint32_t padded = PaddedTextBytes(length);
    // The block may end inside the padding: with 6 bytes of room, "abcd" and its NUL fit but the
    // padded 8 do not.
    r.m_pos = padded <= room ? slot + 4 + padded : r.m_end;
    // Points into the block, so the text lives no longer than the block does.
    return text;
}

Vector EventArgs::ReadVector(EventArgsReader& r)
{
    Vector value{0.0f, 0.0f, 0.0f, 0.0f};
    if (const uint8_t* bytes = r.Take(WordAlignment, sizeof(Vector)))
        std::memcpy(&value, bytes, sizeof(Vector));
    return value;
}

Matrix EventArgs::ReadMatrix(EventArgsReader& r)
{
    Matrix value;
    std::memset(&value, 0, sizeof(Matrix));
    if (const uint8_t* bytes = r.Take(WordAlignment, sizeof(Matrix)))
        std::memcpy(&value, bytes, sizeof(Matrix));
    return value;
}

EntityHandle* EventArgs::ReadEntity(EventArgsReader& r)
{
    // A word missing from the block reads as 0, the same token that a null entity is packed as.
    return ResolveEntity(ReadUnsignedInt(r));
}

EntityHandle* EventArgs::ResolveEntity(uint32_t token)
{
    return ObjectTokenTable::Instance().ResolveAs<EntityHandle>(token, ObjectType::EntityHandle);
}

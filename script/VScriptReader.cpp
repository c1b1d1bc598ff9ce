/*
 * Reads ints, floats, entity ids, counts and texts from a visual-script blob without passing its
 * end. Reads other than text go through Take, which compares the bytes wanted with the bytes left
 * and sets a failure flag that stays set. Callers can therefore read a whole record and check for
 * failure once.
 */
#include "script/VScriptReader.h"

#include "core/EntityID.h"
#include "core/StringTable.h"
#include "script/VScriptSystem.h"

#include <cstring>

VScriptReader::VScriptReader(const void* bytes, uint32_t size)
    : m_bytes(static_cast<const uint8_t*>(bytes)), m_reader(bytes, size, true)
{ }

uint32_t VScriptReader::GetRemaining() const
{
    return m_reader.GetSize() - m_reader.GetOffset();
}

bool VScriptReader::Take(uint32_t bytes)
{
    if (m_failed || GetRemaining() < bytes)
        m_failed = true;
    return !m_failed;
}

bool VScriptReader::ReadInt(int32_t& value)
{
    value = 0;
    if (!Take(4))
        return false;
    m_reader.ReadDwords(&value, 1);
    return true;
}

bool VScriptReader::ReadFloats(float* values, uint32_t count)
{
    std::memset(values, 0, count * sizeof(float));
    if (!Take(count * 4))
        return false;
    m_reader.ReadDwords(values, count);
    return true;
}

bool VScriptReader::ReadEntityID(EntityID& id)
{
    id = EntityID();
    if (!Take(EntityID::TextSize))
        return false;
    m_reader.ReadEntityIDs(&id, 1);
    return true;
}

bool VScriptReader::ReadCount(int32_t& count, uint32_t recordSize)
{
    if (!ReadInt(count))
        return false;
    // The bytes left are measured after the count itself. The product is 64-bit so that a huge
    // count cannot wrap: 3 records of 12 bytes need 36 and fail with 35 left.
    if (count < 0 || static_cast<uint64_t>(count) * recordSize > GetRemaining()) {
        m_failed = true;
        count = 0;
    }
    return !m_failed;
}

const char* VScriptReader::ReadString()
{
    if (m_failed)
        return "";
    const uint32_t remaining = GetRemaining();
    if (std::memchr(m_bytes + m_reader.GetOffset(), 0, remaining) == nullptr) {
        m_failed = true;
        return "";
    }
    return m_reader.ReadString();
}

bool VScriptReader::ReadInterned(InternedString*& string)
{
    string = nullptr;
    int32_t index = 0;
    if (!ReadInt(index))
        return false;
    // An index without a string gives null but still succeeds; otherwise the caller owns the new
    // reference.
    string = VScriptSystem::Instance().InternIndex(index);
    return true;
}

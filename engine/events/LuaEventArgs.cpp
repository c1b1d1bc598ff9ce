/*
 * Packs script values into one fixed buffer and reads them back in the same order. Adding goes
 * through Append and reading through ReadNext, both at the one shared m_cursor, so a filled buffer
 * needs BeginRead before it is read and Reset before it is filled again. Buffers are recycled
 * through a process-wide pool.
 */
#include "engine/events/LuaEventArgs.h"

#include "core/Array.h"
#include "core/HeapScope.h"
#include "core/ObjectToken.h"
#include "engine/events/EntityHandleBase.h"

#include <cstring>

namespace {

Array<LuaEventArgs*>& Pool()
{
    // The array itself is never deleted, so it stays usable while other statics are destroyed at
    // exit.
    static Array<LuaEventArgs*>* pool = [] {
        HeapScope scope("Engine", "LuaContext");
        auto* array = new Array<LuaEventArgs*>();
        array->Init(10, 10);
        return array;
    }();
    return *pool;
}

} // namespace

template <typename Pack> void LuaEventArgs::Append(Pack pack)
{
    EventArgsWriter writer(m_buffer, m_capacity);
    writer.SetOffset(m_cursor);
    // A failed pack leaves size and cursor as they were, so the next value is tried at the same
    // place.
    if (!pack(writer))
        return;
    const uint32_t end = writer.GetSize();
    // The growth includes padding: a cursor going from 6 to 12 adds 6. The cursor must stand at
    // the end of the contents; after BeginRead or CopyFrom it is 0, and an append would overwrite
    // the first values.
    m_size += end - m_cursor;
    m_cursor = end;
}

void LuaEventArgs::AddInt(int32_t value)
{
    Append([&](EventArgsWriter& w) { return EventArgs::PackInt(w, value); });
}

void LuaEventArgs::AddUnsignedInt(uint32_t value)
{
    Append([&](EventArgsWriter& w) { return EventArgs::PackUnsignedInt(w, value); });
}

void LuaEventArgs::AddFloat(float value)
{
    Append([&](EventArgsWriter& w) { return EventArgs::PackFloat(w, value); });
}

void LuaEventArgs::AddBOOL(bool value)
{
    AddInt(value ? 1 : 0);
}

void LuaEventArgs::AddString(const char* text)
{
    Append([&](EventArgsWriter& w) { return EventArgs::PackString(w, text); });
}

void LuaEventArgs::AddEntityHandle(const EntityHandleBase* handle)
{
    Append([&](EventArgsWriter& w) { return EventArgs::PackPointer(w, handle); });
}

void LuaEventArgs::AddStateMachine(uint32_t token)
{
    Append([&](EventArgsWriter& w) { return EventArgs::PackToken(w, token); });
}

void LuaEventArgs::AddProjectile(uint32_t token)
{
    Append([&](EventArgsWriter& w) { return EventArgs::PackToken(w, token); });
}

void LuaEventArgs::AddVector(const Vector& value)
{
    Append([&](EventArgsWriter& w) { return EventArgs::PackVector(w, value); });
}

void LuaEventArgs::AddMatrix(const Matrix& value)
{
    Append([&](EventArgsWriter& w) { return EventArgs::PackMatrix(w, value); });
}

template <typename Read> auto LuaEventArgs::ReadNext(Read read)
{
    // Bounded by the size in use, not the capacity, so bytes left in the buffer by a Reset cannot
    // be read.
    EventArgsReader reader(m_buffer, m_size);
    reader.SetOffset(m_cursor);
    const auto value = read(reader);
    m_cursor = reader.GetOffset();
    return value;
}

int32_t LuaEventArgs::GetInt()
{
    return ReadNext(EventArgs::ReadInt);
}

uint32_t LuaEventArgs::GetUnsignedInt()
{
    return ReadNext(EventArgs::ReadUnsignedInt);
}

float LuaEventArgs::GetFloat()
{
    return ReadNext(EventArgs::ReadFloat);
}

bool LuaEventArgs::GetBOOL()
{
    return GetInt() != 0;
}

const char* LuaEventArgs::GetString()
{
    return ReadNext(EventArgs::ReadString);
}

EntityHandle* LuaEventArgs::GetEntityHandle()
{
    return ReadNext(EventArgs::ReadEntity);
}

StateMachine* LuaEventArgs::GetStateMachine()
{
    return ObjectTokenTable::Instance().ResolveAs<StateMachine>(GetUnsignedInt(), ObjectType::StateMachine);
}

Projectile* LuaEventArgs::GetProjectile()
{
    return ObjectTokenTable::Instance().ResolveAs<Projectile>(GetUnsignedInt(), ObjectType::Projectile);
}

Vector LuaEventArgs::GetVector()
{
    return ReadNext(EventArgs::ReadVector);
}

Vector* LuaEventArgs::GetVectorInBuffer()
{
    // Taken before GetVector moves the cursor, and rounded up to 4: a cursor of 5 gives 8, and 8
    // stays 8. GetVector is called only for that move.
    const uint32_t start = (m_cursor + 3u) & ~3u;
    GetVector();
    // The first test guards the unsigned subtraction: size 5 minus start 8 would wrap to a huge
    // number. With size 20 and start 8 only 12 bytes are left, so the result is null.
    if (start > m_size || m_size - start < sizeof(Vector))
        return nullptr;
    return reinterpret_cast<Vector*>(m_buffer + start);
}

Matrix LuaEventArgs::GetMatrix()
{
    return ReadNext(EventArgs::ReadMatrix);
}

void LuaEventArgs::Reset()
{
    m_size = 0;
    m_cursor = 0;
}

void LuaEventArgs::ClearArgs()
{
    Reset();
    std::memset(m_buffer, 0, sizeof(m_buffer));
}

void LuaEventArgs::CopyFrom(const void* block, uint32_t size)
{
    Reset();
    const uint32_t count = size < m_capacity ? size : m_capacity;
    if (count != 0 && block != nullptr)
        std::memcpy(m_buffer, block, count);
    m_size = count;
}

LuaEventArgs* LuaEventArgs::Acquire()
{
    Array<LuaEventArgs*>& pool = Pool();
    if (pool.GetSize() == 0) {
        HeapScope scope("Engine", "LuaContext");
        return new LuaEventArgs();
    }
    LuaEventArgs* args = pool[0];
    // Filling slot 0 from the end avoids shifting the array: [A, B, C] hands out A and leaves [C,
    // B].
    pool[0] = pool[pool.GetSize() - 1];
    pool.RemoveAt(pool.GetSize() - 1);
    return args;
}

void LuaEventArgs::ReturnToPool(LuaEventArgs* args)
{
    if (args == nullptr)
        return;
    // A buffer handed out again starts empty, so no context sees another's arguments.
    args->Reset();
    // The caller gives the buffer up either way: it is pooled, or deleted when the array cannot
    // take it. Returning one twice would hand it to two users.
    if (!Pool().Add(args))
        delete args;
}

int32_t LuaEventArgs::GetPoolSize()
{
    return Pool().GetSize();
}

void LuaEventArgs::FreePoolForTests()
{
    Array<LuaEventArgs*>& pool = Pool();
    while (pool.GetSize() > 0) {
        delete pool[pool.GetSize() - 1];
        pool.RemoveAt(pool.GetSize() - 1);
    }
}

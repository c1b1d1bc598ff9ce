#pragma once

#include "core/Matrix.h"
#include "core/TokenedObject.h"
#include "core/Vector.h"
#include "engine/events/EventArgs.h"

#include <cstdint>

class EntityHandle;
class EntityHandleBase;
class Projectile;
class StateMachine;

// A script's argument buffer: a 512-byte block in the event argument format with one cursor
// for appending and reading. A value that does not fit in the rest of the buffer is left out.
// State machines and projectiles travel as their object tokens.
class LuaEventArgs : public TokenedObject {
public:
    static constexpr uint32_t Capacity = 512;

    LuaEventArgs() = default;

    // Appenders: each adds the bytes it wrote (alignment included) to the size.
    void AddInt(int32_t value);
    void AddUnsignedInt(uint32_t value);
    void AddFloat(float value);
    void AddBOOL(bool value);
    void AddString(const char* text);
    void AddEntityHandle(const EntityHandleBase* handle);
    void AddStateMachine(uint32_t token);
    void AddProjectile(uint32_t token);
    void AddVector(const Vector& value);
    void AddMatrix(const Matrix& value);

    // Readers, in order from the cursor; zero values (the empty text) past the size.
    int32_t GetInt();
    uint32_t GetUnsignedInt();
    float GetFloat();
    bool GetBOOL();
    const char* GetString();
    // The handle, or null once it has been purged.
    EntityHandle* GetEntityHandle();
    // The object the token names, or null once it is gone.
    StateMachine* GetStateMachine();
    Projectile* GetProjectile();
    Vector GetVector();
    // Reads a vector as GetVector does, but hands out the 16 bytes in the buffer itself; null
    // when they lie past the size. The vector is valid until the buffer is reset or pooled.
    Vector* GetVectorInBuffer();
    Matrix GetMatrix();

    // Block readers: a word and a string at a cursor over any argument block.
    static const uint32_t* GetInt(EventArgsReader& reader) { return EventArgs::ReadWord(reader); }
    static const char* GetString(EventArgsReader& reader) { return EventArgs::ReadString(reader); }

    uint32_t GetArgsSize() const { return m_size; }
    const uint8_t* GetBuffer() const { return m_buffer; }
    // Size 0, cursor at the start.
    void Reset();
    // Reset, and the buffer zeroed.
    void ClearArgs();
    // Cursor back to the start for reading.
    void BeginRead() { m_cursor = 0; }
    // Replaces the contents with the first min(size, Capacity) bytes of a block; cursor at the start.
    void CopyFrom(const void* block, uint32_t size);

    // Takes an idle buffer from the process-wide pool, or makes one. Never null.
    static LuaEventArgs* Acquire();
    // Puts a buffer back in the pool.
    static void ReturnToPool(LuaEventArgs* args);
    static int32_t GetPoolSize();
    // Tests only: frees every buffer in the pool.
    static void FreePoolForTests();

private:
    template <typename Pack> void Append(Pack pack);
    // Reads one value at the cursor with the block reader and moves the cursor past it.
    template <typename Read> auto ReadNext(Read read);

    uint32_t m_capacity = Capacity;
    alignas(16) uint8_t m_buffer[Capacity] = {};
    uint32_t m_size = 0;
    uint32_t m_cursor = 0;
};

#pragma once

#include <cstddef>
#include <cstdint>

// One Lua instance of a script class: the global "<class>_<number>" holding what the class's
// New returned. The class holds one reference for each instance.
class LuaObject {
public:
    // Room for a class name of any asset and the largest instance number.
    static constexpr size_t NameSize = 128;
    // Methods the script manager keeps at hand per object, and the longest name it keeps.
    static constexpr int32_t CachedMethodCount = 4;
    static constexpr size_t CachedMethodNameSize = 24;

    LuaObject() = default;
    ~LuaObject() { Release(); }
    LuaObject(const LuaObject&) = delete;
    LuaObject& operator=(const LuaObject&) = delete;

    // Releases any instance, then makes a new one of the class whose asset name text is
    // className (the chunk runs once per such text); the object then keeps the class entry's
    // own copy of the name, which outlives the asset while the instance holds its reference.
    void Create(const char* className);
    // Drops the instance (its global becomes nil); always leaves the object empty.
    void Release();

    // "" without instance, else "<class>_<number>", in a process-wide buffer that the next call
    // overwrites.
    const char* GetName() const;

    bool HasInstance() const { return m_instanceNumber != 0; }
    int32_t GetInstanceNumber() const { return m_instanceNumber; }
    const char* GetClassName() const { return m_className; }

    // Tests only: the next instance is number 1 again.
    static void ResetInstanceCounterForTests();

private:
    friend class ScriptManager;

    // A method found once: its name and its function's reference in the Lua registry.
    struct CachedMethod
    {
        char m_name[CachedMethodNameSize] = {};
        int32_t m_ref = -2;
    };

    int32_t m_instanceNumber = 0;
    const char* m_className = nullptr;
    // The script manager's handles on the instance (a Lua registry reference) and on its
    // recently called methods, valid for the Lua state of m_stateSerial; the methods only
    // while no class chunk ran since m_methodEpoch. Negative references are none.
    int32_t m_instanceRef = -2;
    uint32_t m_stateSerial = 0;
    uint32_t m_methodEpoch = 0;
    int32_t m_nextMethod = 0;
    CachedMethod m_methods[CachedMethodCount];
};

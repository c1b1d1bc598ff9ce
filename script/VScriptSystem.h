#pragma once

#include "core/Array.h"
#include "core/EntityID.h"
#include "core/HashMap.h"
#include "core/StringTable.h"

#include <cstdint>

class LuaEventArgs;
class VScriptActionNode;

// The process-wide parts of the visual-script runtime: the argument pool, the string table
// that every graph interns its texts in, the load-time index map, and the hooks by which
// the game answers what the runtime asks of it.
class VScriptSystem {
public:
    static constexpr int32_t PoolCapacity = 8;
    static constexpr int32_t PoolGrowBy = 8;
    static constexpr int32_t StringBuckets = 2048;
    static constexpr int32_t StringBlock = 256;
    static constexpr int32_t IndexBuckets = 512;
    static constexpr int32_t IndexBlock = 32;

    // Runs a game action node; set by the game-action dispatcher.
    using ActionHandler = void (*)(VScriptActionNode& node, bool flag);
    // The id of the local player's character; false when there is none.
    using LocalPlayerQuery = bool (*)(EntityID& outID);

    // The system, set up on first use (under heap "Engine").
    static VScriptSystem& Instance();
    // Tests only: frees the pool, the tables and the hooks.
    static void ResetForTests();

    // The first idle buffer (the last one takes its place), or a new one. Never null.
    LuaEventArgs* TakeArgs();
    void ReturnArgs(LuaEventArgs* args);
    int32_t GetPoolSize() const { return m_pool.GetSize(); }

    InternedString* Intern(const char* text);
    // Drops one reference; null is ignored.
    void Release(InternedString* string);
    StringTable& GetStrings() { return m_strings; }

    // Load-time index map: index i names the i-th string of the blob being read.
    void MapIndex(int32_t index, InternedString* string);
    // The string of the index with one more reference, or null when it names none.
    InternedString* InternIndex(int32_t index);
    // Releases the map's reference of every string and empties it.
    void DrainIndexMap();

    void SetActionHandler(ActionHandler handler) { m_actionHandler = handler; }
    ActionHandler GetActionHandler() const { return m_actionHandler; }
    void SetLocalPlayerQuery(LocalPlayerQuery query) { m_localPlayer = query; }
    bool GetLocalPlayerID(EntityID& outID) const;

private:
    VScriptSystem();
    ~VScriptSystem();
    VScriptSystem(const VScriptSystem&) = delete;
    VScriptSystem& operator=(const VScriptSystem&) = delete;

    Array<LuaEventArgs*> m_pool;
    StringTable m_strings;
    IntHashMap<InternedString*, int32_t> m_indexMap;
    ActionHandler m_actionHandler = nullptr;
    LocalPlayerQuery m_localPlayer = nullptr;
};

// Text of an interned string; the empty text for null.
const char* VScriptText(const InternedString* string);

class Entity;
class EntityHandle;

// The scene's handle of the id, or null when the id has none.
EntityHandle* VScriptFindHandle(const EntityID& id);
// The entity bound to the id's handle, or null.
Entity* VScriptFindEntity(const EntityID& id);

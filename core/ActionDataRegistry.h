#pragma once

#include "core/HashMap.h"

class DataReader;
class EntityHandle;

// Base of the action data records that documents list under "Actions".
class ActionData {
public:
    virtual ~ActionData() = default;
    // Reads the record's fields from the reader's current node (the list element).
    virtual void Read(DataReader& reader) = 0;
    // Performs the action; the acting entity is CurrentActionInstigator's.
    virtual void Execute() { }
};

// The entity that actions read as the acting one (null: none). Callers save it, set it
// around a batch of actions and restore it.
class CurrentActionInstigator {
public:
    static EntityHandle* Get();
    static void Set(EntityHandle* instigator);
};

// The action data types by type name: each creator allocates and constructs an empty record.
// The game enters its types at start; the list reader creates records through it.
class ActionDataRegistry {
public:
    using Creator = ActionData* (*)();

    static constexpr int32_t BucketCount = 16;

    // Enters (or replaces) the creator of a type. The name text must outlive the registry.
    static void Register(const char* typeName, Creator creator);
    // The creator of a type name, or null.
    static Creator Find(const char* typeName);
    // Empties the registry.
    static void Clear();

private:
    static StringHashMap<Creator>& Map();
};

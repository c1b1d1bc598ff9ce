#pragma once

#include "core/HashMap.h"

#include <cstdint>

class DataReader;
class EntityHandle;

// Base of the action data records that documents list under "Actions": small records that each
// do one thing when executed.
class ActionData {
public:
    virtual ~ActionData() = default;
    // Reads the record's fields from the reader's current node (the list element); an absent
    // field keeps its default.
    virtual void Read(DataReader& reader) = 0;
    // The kind's id (ActionTypeDescriptor).
    virtual int32_t GetTypeId() const = 0;
    // A new record of the same kind with the same fields; null when memory runs out.
    virtual ActionData* Clone() const = 0;
    // Performs the action; the acting entity is CurrentActionInstigator's.
    virtual void Execute() { }
};

// The static record of one action kind: an id from a process-wide counter, taken when the
// program's static records are set up (unique, not a fixed number), and the data type name.
struct ActionTypeDescriptor
{
    explicit ActionTypeDescriptor(const char* typeName) : m_typeId(NextTypeId()), m_typeName(typeName) { }

    const int32_t m_typeId;
    const char* const m_typeName;

private:
    static int32_t NextTypeId();
};

// The entity that actions read as the acting one (null: none). Callers save it, set it
// around a batch of actions and restore it.
class CurrentActionInstigator {
public:
    static EntityHandle* Get();
    static void Set(EntityHandle* instigator);
};

// The action kinds by the StringHash of their data type name: each creator allocates and
// constructs a record with its constructor's defaults. The game enters its kinds at start; the
// list reader creates records through it.
class ActionDataRegistry {
public:
    using Creator = ActionData* (*)();

    static constexpr int32_t BucketCount = 128;

    // Enters (or replaces) the creator of a type name.
    static void Register(const char* typeName, Creator creator);
    // The creator of a type name, or null.
    static Creator Find(const char* typeName);
    // Empties the registry (its buckets stay as they grew).
    static void Clear();
    static int32_t GetCount();
    static int32_t GetBucketCount();

private:
    static IntHashMap<Creator>& Map();
};

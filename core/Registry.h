#pragma once

#include "core/Array.h"
#include "core/CriticalSection.h"
#include "core/HashMap.h"
#include "core/RegistryHandle.h"
#include "core/RegistryValue.h"

#include <cstdint>

class SequentialReadStream;
class StringTable;
class DataReader;

// The engine's typed key/value store for configuration and tuning. A value is addressed by
// a key path ("Shared_Game_Data\Options") and a value name ("ScreenWidth"), or by both as
// one backslash path. Values are reference-counted: each FindOrCreateValue and each handle
// holds one reference, and a value leaves the map the moment its count reaches 0.
//
// All instances share one string table and one record pool, created by the first instance
// ever constructed; each instance uses them under its own (re-entrant) lock.
class Registry {
public:
    static constexpr int32_t BucketCount = 1024;
    // Longest full path or key path, in characters.
    static constexpr int32_t MaxPathLength = 255;
    // Deepest sub-key level a document may nest (the loader recurses once per level).
    static constexpr int32_t MaxKeyDepth = 64;

    Registry();
    // Drops one reference from every value in the map; the shared table and pool stay.
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // The value with one more reference, created unset when absent. Leading backslashes of
    // the key path are skipped. Null only when no record or text can be had.
    RegistryValue* FindOrCreateValue(const char* keyPath, const char* valueName);
    // The same for "key path\value name" (at most MaxPathLength characters are used). A path
    // without a backslash names a value under the empty key path.
    RegistryValue* FindOrCreateValueByPath(const char* fullPath);
    // The value or null; adds no reference. Leading backslashes of the key path are skipped.
    RegistryValue* FindValue(const char* keyPath, const char* valueName);
    // FindValue of a full path, split as in FindOrCreateValueByPath.
    RegistryValue* GetHandle(const char* fullPath);
    // Appends every value whose key path begins with the prefix (a plain text prefix: Debug
    // also matches DebugDraw), in map order; adds no references.
    void ListValuesUnderKey(const char* prefix, PointerArray& out);

    void AddRef(RegistryValue* value);
    // Drops one reference; at 0 the value leaves the map and is recycled.
    void ReleaseValue(RegistryValue* value);

    // Applies a Registry document: creates or overwrites the values it names. False, with
    // the Registry untouched, when the document does not load.
    bool LoadFromDocument(SequentialReadStream* stream);

    int32_t GetValueCount() const { return m_values.GetCount(); }

    // The string table shared by all instances (created by the first one).
    static StringTable& GetSharedStringTable();

private:
    friend void ResetRegistryForTests();

    struct ValueKey
    {
        const char* keyPath;
        const char* valueName;
    };
    // All values of one key path share a bucket.
    struct ValueKeyTraits
    {
        static uint32_t Hash(const ValueKey& key);
        static bool Equal(const ValueKey& a, const ValueKey& b);
    };
    using ValueMap = HashMap<ValueKey, RegistryValue*, ValueKeyTraits>;

    static const char* SkipBackslashes(const char* keyPath);
    // Splits a full path at its last backslash into the two buffers (MaxPathLength + 1 each).
    static void SplitPath(const char* fullPath, char* keyPath, char* valueName);
    void Recycle(RegistryValue* value);
    // Loads the current node as a key; sub-keys deeper than MaxKeyDepth are not read.
    void LoadKey(DataReader& reader, const char* parentPath, int32_t depth);

    ValueMap m_values;
    CriticalSection m_lock;
};

// The global instance, built in static storage on first call and never destroyed, so the
// static handles released at exit still find it.
Registry& GetRegistry();
// Tests only: empties the global instance. Values still held (by handles or unreleased
// references) stay valid but are no longer in it, so static handles must be bound again
// (StaticConfig::BindDefaults binds the engine's).
void ResetRegistryForTests();

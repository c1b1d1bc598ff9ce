/*
 * Stores typed values in a map keyed by key path and value name, and fills it from calls or from a
 * document. FindOrCreateValue interns both texts, takes a record from the pool and puts it in the
 * map; ReleaseValue undoes this through Recycle when the last reference goes. LoadFromDocument
 * walks the key tree with LoadKey, which finds or creates the named values and hands their data to
 * ApplyData. The lock must be re-entrant, since methods call one another while holding it.
 */
#include "core/Registry.h"

#include "core/FieldReader.h"
#include "core/HeapScope.h"
#include "core/IntermediateDocument.h"
#include "core/Matrix.h"
#include "core/NodePool.h"
#include "core/ScopedLock.h"
#include "core/StringHash.h"
#include "core/StringTable.h"
#include "core/StringUtil.h"
#include "core/TestReset.h"
#include "core/Vector.h"

#include <cstring>
#include <new>

namespace {

constexpr int32_t SharedStringBuckets = 2048;
constexpr int32_t SharedStringGrowth = 256;
constexpr int32_t RecordFirstBlock = 1024;
constexpr int32_t RecordGrowthStep = 64;

// The string table and record pool of every Registry. Built by the first Registry and never
// destroyed: values and static handles may be released until the process ends.
struct SharedPieces
{
    StringTable strings;
    NodePool<RegistryValue> records;
};

SharedPieces& Shared()
{
    alignas(SharedPieces) static unsigned char storage[sizeof(SharedPieces)];
    // The initialiser of a local static runs once even when threads race to it, so no caller gets
    // the table or pool before both Init calls are done.
    static SharedPieces* shared = [] {
        auto* pieces = new (storage) SharedPieces();
        pieces->strings.Init(SharedStringBuckets, SharedStringGrowth);
        pieces->records.Init(RecordFirstBlock, RecordGrowthStep);
        return pieces;
    }();
    return *shared;
}

// Stores one document "Data" node by its stored type, tested in this order; any other type
// leaves the value unchanged.
void ApplyData(const DataReader& reader, const DocumentNode* data, RegistryValue& value)
{
    // A non-string node without elements changes nothing; strings skip the count, as they are read
    // through GetValue.
    if (!reader.IsNodeString(data) && reader.GetElementCount(data) < 1)
        return;
    if (reader.IsNodeBool(data)) {
        uint32_t word = 0;
        // Just the word 1 stores true: 0 and 2 both store false.
        if (reader.CopyNodeBools(data, &word, 1))
            value.SetBool(word == 1);
    } else if (reader.IsNodeInt(data)) {
        int32_t number = 0;
        if (reader.CopyNodeInts(data, &number, 1))
            value.SetInt(number);
    } else if (reader.IsNodeFloat(data)) {
        float number = 0.0f;
        if (reader.CopyNodeFloats(data, &number, 1))
            value.SetFloat(number);
    } else if (reader.IsNodeUInt(data)) {
        uint32_t number = 0;
        if (reader.CopyNodeUInts(data, &number, 1))
            value.SetUInt(number);
    } else if (reader.IsNodeMatrix(data)) {
        Matrix matrix;
        if (reader.CopyNodeMatrices(data, &matrix, 1))
            value.SetMatrix(matrix);
    } else if (reader.IsNodeString(data)) {
        // A node without text leaves the old value, whereas SetString would turn null into the
        // empty text.
        if (const void* text = reader.GetValue(data))
            value.SetString(static_cast<const char*>(text));
    } else if (reader.IsNodeFloat4(data)) {
        Vector vector;
        if (reader.CopyNodeAsVector(data, &vector, 1))
            value.SetVector(vector);
    }
}

} // namespace

uint32_t Registry::ValueKeyTraits::Hash(const ValueKey& key)
{
    return StringHash(key.keyPath);
}

bool Registry::ValueKeyTraits::Equal(const ValueKey& a, const ValueKey& b)
{
    return StringEquals(a.keyPath, b.keyPath) && StringEquals(a.valueName, b.valueName);
}

StringTable& Registry::GetSharedStringTable()
{
    return Shared().strings;
}

Registry::Registry()
{
    Shared();
    // A growth hint below 1 fixes the bucket count.
    m_values.Init(BucketCount, 0);
}

Registry::~Registry()
{
    ScopedLock lock(m_lock);
    ValueKey key{};
    RegistryValue* value = nullptr;
    m_values.ResetIterator();
    // A release that reaches 0 removes the entry just returned, so the walk depends on the map
    // allowing that. A value still held elsewhere, at count 2 say, drops to 1 and outlives the
    // map.
    while (m_values.Next(&key, &value))
        ReleaseValue(value);
    m_values.FreeBuckets();
}

const char* Registry::SkipBackslashes(const char* keyPath)
{
    if (keyPath == nullptr)
        return "";
    while (*keyPath == '\\')
        ++keyPath;
    return keyPath;
}

void Registry::SplitPath(const char* fullPath, char* keyPath, char* valueName)
{
    char path[MaxPathLength + 1];
    StringCopy(path, fullPath != nullptr ? fullPath : "", sizeof(path));
    char* last = std::strrchr(path, '\\');
    if (last == nullptr) {
        keyPath[0] = '\0';
        StringCopy(valueName, path, MaxPathLength + 1);
        return;
    }
    *last = '\0';
    // "Shared_Game_Data\Options\ScreenWidth" becomes "Shared_Game_Data\Options" and "ScreenWidth";
    // a trailing backslash gives an empty value name.
    StringCopy(keyPath, path, MaxPathLength + 1);
    StringCopy(valueName, last + 1, MaxPathLength + 1);
}

RegistryValue* Registry::FindOrCreateValue(const char* keyPath, const char* valueName)
{
    // One lock spans the search and the insertion; otherwise two threads could each create a value
    // for the same key.
    ScopedLock lock(m_lock);
    keyPath = SkipBackslashes(keyPath);
    if (valueName == nullptr)
        valueName = "";
    if (RegistryValue** found = m_values.Find(ValueKey{keyPath, valueName})) {
        ++(*found)->m_refCount;
        return *found;
    }

    SharedPieces& shared = Shared();
    InternedString* path = shared.strings.Intern(keyPath);
    InternedString* name = shared.strings.Intern(valueName);
    RegistryValue* record = path != nullptr && name != nullptr ? shared.records.Alloc() : nullptr;
    if (record == nullptr) {
        // Either text may be null here if its Intern failed, so Release has to accept null.
        shared.strings.Release(path);
        shared.strings.Release(name);
        return nullptr;
    }
    auto* value = new (record) RegistryValue(path, name);
    // The key points at the interned texts, not at the caller's, which may be stack buffers as in
    // FindOrCreateValueByPath. It stays readable only while the record holds its two text
    // references.
    if (m_values.Set(ValueKey{path->m_text, name->m_text}, value) == nullptr) {
        Recycle(value);
        return nullptr;
    }
    value->m_refCount = 1;
    return value;
}

RegistryValue* Registry::FindOrCreateValueByPath(const char* fullPath)
{
    char keyPath[MaxPathLength + 1];
    char valueName[MaxPathLength + 1];
    SplitPath(fullPath, keyPath, valueName);
    return FindOrCreateValue(keyPath, valueName);
}

RegistryValue* Registry::FindValue(const char* keyPath, const char* valueName)
{
    ScopedLock lock(m_lock);
    RegistryValue** found = m_values.Find(ValueKey{SkipBackslashes(keyPath), valueName != nullptr ? valueName : ""});
    // The lock ends with the call, so the pointer is good only as long as a reference held
    // elsewhere keeps the value alive.
    return found != nullptr ? *found : nullptr;
}

RegistryValue* Registry::GetHandle(const char* fullPath)
{
    char keyPath[MaxPathLength + 1];
    char valueName[MaxPathLength + 1];
    SplitPath(fullPath, keyPath, valueName);
    return FindValue(keyPath, valueName);
}

void Registry::ListValuesUnderKey(const char* prefix, PointerArray& out)
{
    ScopedLock lock(m_lock);
    prefix = SkipBackslashes(prefix);
    const size_t length = std::strlen(prefix);
    ValueKey key{};
    RegistryValue* value = nullptr;
    m_values.ResetIterator();
    while (m_values.Next(&key, &value)) {
        // A null or empty prefix has length 0 and so matches all values.
        if (std::strncmp(key.keyPath, prefix, length) == 0)
            out.Add(value);
    }
}

void Registry::AddRef(RegistryValue* value)
{
    if (value == nullptr)
        return;
    ScopedLock lock(m_lock);
    ++value->m_refCount;
}

void Registry::ReleaseValue(RegistryValue* value)
{
    if (value == nullptr)
        return;
    ScopedLock lock(m_lock);
    if (--value->m_refCount > 0)
        return;
    // Only this value's own entry leaves the map: a value that outlived another instance
    // must not take out an equal key's entry here.
    const ValueKey key{value->GetKeyPath(), value->GetValueName()};
    RegistryValue** entry = m_values.Find(key);
    if (entry != nullptr && *entry == value)
        m_values.Remove(key);
    // Comes after the removal because the map entry's key points at the texts released here.
    Recycle(value);
}

void Registry::Recycle(RegistryValue* value)
{
    SharedPieces& shared = Shared();
    // RegistryValue has no destructor of its own, so the payload and both text references must be
    // given back before it is destroyed.
    value->FreePayload();
    shared.strings.Release(value->m_keyPath);
    shared.strings.Release(value->m_valueName);
    value->~RegistryValue();
    shared.records.Free(value);
}

bool Registry::LoadFromDocument(SequentialReadStream* stream)
{
    IntermediateDocument document;
    {
        HeapScope scope("Overflow");
        if (stream == nullptr || !document.Load(stream))
            return false;
    }

    // The lock is taken after the load, so other threads do not wait while the stream is read, and
    // a failed load never touches the map.
    ScopedLock lock(m_lock);
    HeapScope scope("Engine");
    const DocumentNode* root = document.SelectRoot();
    FieldReader fields(document);
    const DocumentNode* rootKey = fields.FindObjectByName("RootKey", 0);
    // A document without a RootKey still counts as loaded; it just applies nothing.
    if (rootKey != nullptr) {
        document.SetCurrentNode(rootKey);
        // The null parent keeps the root key's own name out of the paths, which start with its
        // children.
        LoadKey(document, nullptr, 0);
    }
    document.SetCurrentNode(root);
    return true;
}

// The current node is the key; its "Keys" elements are its sub-keys.
void Registry::LoadKey(DataReader& reader, const char* parentPath, int32_t depth)
{
    FieldReader fields(reader);
    // Remembered because lookups start from the reader's current node, which this method moves; it
    // is put back at the end for the caller.
    const DocumentNode* key = reader.GetCurrentNode();
    const DocumentNode* keys = fields.FindObject("Keys", FieldReader::EnumerableType);
    const uint32_t keyCount = reader.GetChildCount(keys);
    for (uint32_t i = 0; i < keyCount; ++i) {
        // Reset on each pass, since the values and the recursion below move the current node.
        reader.SetCurrentNode(keys);
        const DocumentNode* element = fields.FindObjectByName("Element", static_cast<int32_t>(i));
        if (element == nullptr)
            break;
        reader.SetCurrentNode(element);
        const char* name = fields.GetString("Name", nullptr);
        if (name == nullptr)
            continue;

        char path[MaxPathLength + 1];
        if (parentPath == nullptr)
            FormatString(path, sizeof(path), "%s", name);
        else
            FormatString(path, sizeof(path), "%s\\%s", parentPath, name);

        const DocumentNode* values = fields.FindObject("Values", FieldReader::EnumerableType);
        const uint32_t valueCount = reader.GetChildCount(values);
        for (uint32_t j = 0; j < valueCount; ++j) {
            reader.SetCurrentNode(values);
            const DocumentNode* valueElement = fields.FindObjectByName("Element", static_cast<int32_t>(j));
            if (valueElement == nullptr)
                break;
            reader.SetCurrentNode(valueElement);
            const char* valueName = fields.GetString("Name", nullptr);
            const DocumentNode* data = fields.FindObjectByName("Data", 0);
            if (valueName == nullptr)
                continue;
            // FindValue comes first so that loading again adds no reference. A value created here
            // keeps the count of 1 from its creation, which nothing in the loader drops.
            RegistryValue* value = FindValue(path, valueName);
            if (value == nullptr)
                value = FindOrCreateValue(path, valueName);
            // A value without "Data" keeps what it had, or stays unset if new.
            if (value != nullptr && data != nullptr)
                ApplyData(reader, data, *value);
        }

        // Children of the root are read at depth 0; a key at depth 64 still gets its values but
        // not its sub-keys.
        if (depth < MaxKeyDepth) {
            reader.SetCurrentNode(element);
            LoadKey(reader, path, depth + 1);
        }
    }
    reader.SetCurrentNode(key);
}

Registry& GetRegistry()
{
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* registry = new (storage) Registry();
    return *registry;
}

namespace {
[[maybe_unused]] const bool g_testResetRegistered = RegisterTestReset(TestResetRank::Registry, &ResetRegistryForTests);
} // namespace

void ResetRegistryForTests()
{
    // The values keep their references: whoever holds one releases it later, and a value
    // that is no longer in the map is then only recycled.
    Registry& registry = GetRegistry();
    ScopedLock lock(registry.m_lock);
    registry.m_values.RemoveAll();
}

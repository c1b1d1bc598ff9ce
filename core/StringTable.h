#pragma once

#include "core/HashMap.h"

#include <cstdint>

// One interned text: shared by every holder, alive until the last reference is released.
struct InternedString
{
    int32_t m_refCount = 0;
    // Copy of the text, made with the C run-time allocator.
    char* m_text = nullptr;
};

// Reference-counted interning of texts (case-sensitive). Not locked: owners call it under
// their own locks.
class StringTable {
public:
    StringTable() = default;
    // The bucket count is fixed at creation; the growth hint sizes the node blocks.
    StringTable(int32_t bucketCount, int32_t growthHint) { Init(bucketCount, growthHint); }
    ~StringTable();
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;

    void Init(int32_t bucketCount, int32_t growthHint);

    // The entry of the text with one more reference; stable until released. Null only when
    // the table is not initialised or out of memory.
    InternedString* Intern(const char* text);
    // Drops one reference; at zero the entry and its text go. Returns the references left
    // (0 for null).
    int32_t Release(InternedString* entry);

    int32_t GetCount() const { return m_map.GetCount(); }
    int32_t GetBucketCount() const { return m_map.GetBucketCount(); }

private:
    StringHashMap<InternedString> m_map;
    uint8_t m_heapId = NamedHeapManager::NoHeapId;
};

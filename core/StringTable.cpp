/*
 * Keeps one counted copy of each distinct text in a hash map. Intern finds or creates the entry
 * and adds a reference; Release takes one away and drops the entry at zero. Init has to run before
 * the first Intern.
 */
#include "core/StringTable.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>

StringTable::~StringTable()
{
    const char* key = nullptr;
    InternedString entry;
    m_map.ResetIterator();
    while (m_map.Next(&key, &entry))
        std::free(entry.m_text);
    m_map.FreeBuckets();
}

void StringTable::Init(int32_t bucketCount, int32_t growthHint)
{
    m_heapId = CurrentHeapId();
    m_map.Init(bucketCount, growthHint, FLT_MAX);
}

InternedString* StringTable::Intern(const char* text)
{
    HeapScope scope(static_cast<int>(m_heapId));
    InternedString* entry = m_map.Find(text);
    if (entry == nullptr) {
        const size_t length = std::strlen(text);
        char* copy = static_cast<char*>(std::malloc(length + 1));
        if (copy == nullptr)
            return nullptr;
        std::memcpy(copy, text, length + 1);
        // The key is the table's own copy, so the caller's text need not outlive the call.
        entry = m_map.Set(copy, InternedString{0, copy});
        if (entry == nullptr) {
            std::free(copy);
            return nullptr;
        }
    }
    ++entry->m_refCount;
    return entry;
}

int32_t StringTable::Release(InternedString* entry)
{
    if (entry == nullptr)
        return 0;
    if (--entry->m_refCount > 0)
        return entry->m_refCount;
    char* text = entry->m_text;
    // Remove still needs the text as its key, so the text is freed only afterwards.
    m_map.Remove(text);
    std::free(text);
    return 0;
}

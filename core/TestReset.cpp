/*
 * Keeps one process-wide list of reset callbacks, sorted by rank as they are added, so that a
 * reset run only has to walk it from front to back. Both ways of registering go through Add, which
 * drops repeats.
 */
#include "core/TestReset.h"

#include <algorithm>
#include <vector>

namespace {

// Exactly one of m_reset and m_plain is set, by whichever overload registered the entry; m_context
// is null for the plain kind.
struct Entry
{
    int32_t m_rank;
    void (*m_reset)(void*);
    void (*m_plain)();
    void* m_context;
};

std::vector<Entry>& Entries()
{
    // Local static, so the list exists even when the first registration comes from another file's
    // static initialiser.
    static std::vector<Entry> entries;
    return entries;
}

bool Add(const Entry& entry)
{
    std::vector<Entry>& entries = Entries();
    // The rank is not compared: registering a known callback with another rank leaves it at its
    // old place.
    const bool known = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.m_reset == entry.m_reset && e.m_plain == entry.m_plain && e.m_context == entry.m_context;
    });
    if (known)
        return true;
    // Kept sorted, highest rank first; equal ranks keep their registration order.
    const auto at =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.m_rank < entry.m_rank; });
    entries.insert(at, entry);
    return true;
}

} // namespace

bool RegisterTestReset(int32_t rank, void (*reset)(void* context), void* context)
{
    return Add({rank, reset, nullptr, context});
}

bool RegisterTestReset(int32_t rank, void (*reset)())
{
    return Add({rank, nullptr, reset, nullptr});
}

void UnregisterTestReset(void* context)
{
    // Entries registered without a context hold null, so passing null removes all of those.
    std::vector<Entry>& entries = Entries();
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.m_context == context; }),
        entries.end());
}

void ResetServicesForTests()
{
    // A copy: a reset may build a service that registers itself on first use.
    const std::vector<Entry> entries = Entries();
    for (const Entry& entry : entries) {
        if (entry.m_reset != nullptr)
            entry.m_reset(entry.m_context);
        else
            entry.m_plain();
    }
}

/*
 * Keeps spawn points in per-group lists and picks a random one's world position. The lists hold
 * plain entity pointers they do not own, so a point must be removed before its entity is
 * destroyed. m_count tracks the total over all lists and lets a pick fail early.
 */
#include "engine/scene/SpawnGroups.h"

#include "core/HeapScope.h"
#include "core/Matrix.h"
#include "core/Random.h"
#include "core/TestReset.h"
#include "engine/entity/Entity.h"
#include "engine/services/ServiceTable.h"

#include <memory>

namespace {

std::unique_ptr<SpawnGroups>& Holder()
{
    static std::unique_ptr<SpawnGroups> groups;
    return groups;
}

} // namespace

SpawnGroups& SpawnGroups::Instance()
{
    return ServiceOf(&ServiceTable::m_spawnGroups, []() -> SpawnGroups& {
        std::unique_ptr<SpawnGroups>& groups = Holder();
        if (!groups)
            groups.reset(new SpawnGroups());
        return *groups;
    });
}

namespace {
[[maybe_unused]] const bool g_spawnGroupsTestResetRegistered =
    RegisterTestReset(TestResetRank::SpawnGroups, &SpawnGroups::ResetForTests);
} // namespace

void SpawnGroups::ResetForTests()
{
    // The service entry is dropped while the object still exists, so the table is not left
    // pointing at a deleted one.
    DropService(&ServiceTable::m_spawnGroups, Holder().get());
    Holder().reset();
}

SpawnGroups::SpawnGroups()
{
    HeapScope scope("Engine");
    for (Array<Entity*>& list : m_groups)
        list.Init(ListCapacity, ListGrowBy);
}

void SpawnGroups::AddPoint(Entity* point, int32_t group)
{
    if (point == nullptr || group < 0 || group >= GroupCount)
        return;
    // Counted only when the list accepted the point, which keeps m_count equal to the sum of the
    // list sizes.
    if (m_groups[group].Add(point))
        ++m_count;
}

void SpawnGroups::RemovePoint(Entity* point)
{
    if (point == nullptr)
        return;
    for (Array<Entity*>& list : m_groups) {
        const int32_t index = list.FindFrom(0, point);
        if (index < 0)
            continue;
        // Order is not kept, which is harmless to random picks; it also works when the point is
        // itself the last entry.
        list[index] = list[list.GetSize() - 1];
        list.RemoveAt(list.GetSize() - 1);
        --m_count;
        return;
    }
}

int32_t SpawnGroups::GetGroupSize(int32_t group) const
{
    return group >= 0 && group < GroupCount ? m_groups[group].GetSize() : 0;
}

bool SpawnGroups::PickRandomPoint(int32_t group, Vector& outPosition)
{
    if (m_count == 0 || group < 0 || group >= GroupCount)
        return false;
    const Array<Entity*>* list = &m_groups[group];
    if (group == SpawnGroup_None) {
        const Array<Entity*>* filled[GroupCount];
        int32_t filledCount = 0;
        for (const Array<Entity*>& candidate : m_groups)
            if (candidate.GetSize() > 0)
                filled[filledCount++] = &candidate;
        if (filledCount == 0)
            return false;
        // Draws a list first, then a point in it, so groups weigh the same whatever their size.
        // With groups of 1 and 4 points, the lone point comes up about half the time.
        list = filled[Random::GetShared().Next() % filledCount];
    }
    const int32_t size = list->GetSize();
    if (size == 0)
        return false;
    // A single point is taken without drawing a random number.
    const int32_t index = size > 1 ? Random::GetShared().Next() % size : 0;
    Matrix world;
    (*list)[index]->GetWorldMatrix(world);
    outPosition = world.GetTranslation();
    return true;
}

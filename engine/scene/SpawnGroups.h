#pragma once

#include "core/Array.h"

#include <cstdint>

class Entity;
struct Vector;

enum SpawnGroup : int32_t {
    SpawnGroup_None = 0,
    SpawnGroup_A = 1,
    SpawnGroup_B = 2,
    SpawnGroup_C = 3,
    SpawnGroup_D = 4,
    SpawnGroup_E = 5,
    SpawnGroup_F = 6,
};

// The level's spawn-point entities in seven lists by group id. A point leaves its list when
// its entity leaves the scene, so a pick never names a gone entity.
class SpawnGroups {
public:
    static constexpr int32_t GroupCount = 7;
    static constexpr int32_t ListCapacity = 4;
    static constexpr int32_t ListGrowBy = 4;

    // The lists, built on first use.
    static SpawnGroups& Instance();
    // Tests only: empty lists again.
    static void ResetForTests();

    // Appends the point to its group's list; a group id outside 0..6 is ignored.
    void AddPoint(Entity* point, int32_t group);
    // Takes the point out of its list (the last entry moving into its place); nothing for a
    // point in no list.
    void RemovePoint(Entity* point);
    // The world position of a random point of the group (of any group for SpawnGroup_None);
    // false when the group, or every group, is empty.
    bool PickRandomPoint(int32_t group, Vector& outPosition);

    int32_t GetCount() const { return m_count; }
    int32_t GetGroupSize(int32_t group) const;

private:
    SpawnGroups();

    Array<Entity*> m_groups[GroupCount];
    int32_t m_count = 0;
};

#pragma once

#include <vector>

class btCollisionObject;
class btCollisionWorld;

// The plain way to tell what is inside a volume each frame: the rigid-body library's
// contactTest on the volume's object with a callback that keeps every other object once,
// then the difference with the last frame's set.
struct BareVolume
{
    const btCollisionObject* m_object = nullptr;
    std::vector<const btCollisionObject*> m_inside;
    std::vector<const btCollisionObject*> m_current;
};

// One frame of every volume: returns the number of entries and exits found.
int BareOverlapFrame(btCollisionWorld* world, std::vector<BareVolume>& volumes);

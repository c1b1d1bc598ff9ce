/*
 * Finds entries and exits by comparing two lists of object pointers per volume. For each volume a
 * Collector gathers this frame's contacts into m_current, then m_inside is brought level with it,
 * one change counted per object added or removed. m_inside must survive between frames, as it is
 * the only memory of the last one.
 */
#include "BareOverlaps.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>

#include <algorithm>

namespace {

bool Contains(const std::vector<const btCollisionObject*>& list, const btCollisionObject* object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

struct Collector final : btCollisionWorld::ContactResultCallback
{
    Collector(const btCollisionObject* self, std::vector<const btCollisionObject*>& out) : m_self(self), m_out(out) { }
    bool needsCollision(btBroadphaseProxy* proxy) const override { return proxy->m_clientObject != m_self; }
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override
    {
        const btCollisionObject* other =
            a->getCollisionObject() == m_self ? b->getCollisionObject() : a->getCollisionObject();
        // contactTest reports contact points, so one object can arrive several times.
        if (!Contains(m_out, other))
            m_out.push_back(other);
        return 0.0f;
    }
    const btCollisionObject* m_self;
    std::vector<const btCollisionObject*>& m_out;
};

} // namespace

int BareOverlapFrame(btCollisionWorld* world, std::vector<BareVolume>& volumes)
{
    int changes = 0;
    for (BareVolume& volume : volumes) {
        // The collector only appends, so last frame's objects must go first.
        volume.m_current.clear();
        Collector collector(volume.m_object, volume.m_current);
        world->contactTest(const_cast<btCollisionObject*>(volume.m_object), collector);
        for (const btCollisionObject* object : volume.m_current)
            if (!Contains(volume.m_inside, object)) {
                volume.m_inside.push_back(object);
                ++changes;
            }
        for (size_t i = 0; i < volume.m_inside.size();) {
            if (Contains(volume.m_current, volume.m_inside[i])) {
                ++i;
                continue;
            }
            // The last entry fills the gap and i stays, so that entry is checked next.
            volume.m_inside[i] = volume.m_inside.back();
            volume.m_inside.pop_back();
            ++changes;
        }
    }
    return changes;
}

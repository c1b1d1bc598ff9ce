/*
 * Empties a lit instance's set of lights and fills it again one light at a time, with the level's
 * time-of-day light kept apart from a three-slot ring, and checks the moment at which an instance
 * is destroyed.
 */
#include "engine/scene/RenderInstance.h"

#include "engine/scene/RetireQueue.h"
#include "engine/scene/SceneLights.h"
#include "engine/scene/SceneManager.h"

RenderInstance::~RenderInstance()
{
    RetireQueue::CheckReleaseOutsideDrawWindow("a render instance");
}

void LightingBlock::Reset()
{
    // The pointers in the ring slots stay behind; a count of 0 keeps AddLight from comparing
    // against them.
    m_ringCount = 0;
    m_ringNext = 0;
    m_timeOfDayLight = nullptr;
    m_alpha = 1.0f;
    m_color = Vector(1.0f, 1.0f, 1.0f, 1.0f);
    const Vector* ambient = SceneManager::Instance().GetLevelAmbientColor();
    m_ambientColor = ambient != nullptr ? *ambient : Vector(0.0f, 0.0f, 0.0f, 1.0f);
}

int32_t LightingBlock::AddLight(Light* light)
{
    const EntityID* timeOfDay = SceneManager::Instance().GetLevelTimeOfDayLight();
    if (timeOfDay != nullptr && !timeOfDay->IsNull() && light != nullptr && light->m_entityId == *timeOfDay) {
        m_timeOfDayLight = light;
        return 1;
    }
    for (int32_t i = 0; i < m_ringCount && i < RingCapacity; ++i)
        if (m_ringLights[i] == light)
            return i;
    // A next index out of range (a block written by hand) starts the ring again.
    if (m_ringNext < 0 || m_ringNext >= RingCapacity)
        m_ringNext = 0;
    m_ringLights[m_ringNext] = light;
    // With three lights in the ring and next 0, a fourth goes into slot 0, next becomes 1 and the
    // count stays 3.
    m_ringNext = (m_ringNext + 1) % RingCapacity;
    m_ringCount = m_ringCount + 1 < RingCapacity ? m_ringCount + 1 : RingCapacity;
    return m_ringCount;
}

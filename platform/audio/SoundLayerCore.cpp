/*
 * Creates the layer and lets callers read values behind the abstract handles. The readers downcast
 * with static_cast, so they need objects made by this layer; null gives 0.
 */
#include "platform/audio/SoundLayerChannel.h"
#include "platform/audio/SoundLayerSystem.h"

#include <new>

namespace platform::audio {

EventSystem* CreateLayer(SoundOutput* output, std::vector<std::string>* log, const bool* failEventStart)
{
    if (output == nullptr)
        return nullptr;
    auto* system = new (std::nothrow) LayerSystem(output, log, failEventStart);
    // The output is deleted when allocation fails, so the caller must not use it after that null
    // result.
    if (system == nullptr)
        delete output;
    return system;
}

float GetChannelGain(Channel* channel)
{
    return channel != nullptr ? static_cast<LayerChannel*>(channel)->m_gain : 0.0f;
}

uint32_t GetChannelSource(Channel* channel)
{
    return channel != nullptr ? static_cast<LayerChannel*>(channel)->m_source : 0;
}

} // namespace platform::audio

namespace platform::audio {

int32_t GetLoadedProjectCount(EventSystem* system)
{
    // LayerSystem has two bases; static_cast makes the pointer adjustment this may need.
    return system != nullptr ? static_cast<int32_t>(static_cast<LayerSystem*>(system)->m_projects.size()) : 0;
}

int32_t GetLoadedSoundCount(EventSystem* system)
{
    return system != nullptr ? static_cast<int32_t>(static_cast<LayerSystem*>(system)->m_sounds.size()) : 0;
}

} // namespace platform::audio

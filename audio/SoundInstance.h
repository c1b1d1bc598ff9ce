#pragma once

#include "engine/services/AudioServices.h"

#include <cstdint>

namespace platform::audio {
class Channel;
class Event;
} // namespace platform::audio

struct FmodEventAsset;
struct SoundAsset;
struct SoundStreamRecord;

// One slot of the sound manager's pool. It starts with the links by which it sits in its
// asset's list of playing instances.
struct SoundInstance
{
    static constexpr int32_t KindEvent = 4;
    static constexpr int32_t KindPlain = 17;

    SoundInstance* m_next = nullptr;
    SoundInstance* m_prev = nullptr;
    // Links in the manager's active list; both null and not the head: the slot is free.
    SoundInstance* m_activeNext = nullptr;
    SoundInstance* m_activePrev = nullptr;
    // Raised each time the slot is handed out; only the generation bits count; never 0 once used.
    uint32_t m_generation = 0;
    bool m_released = false;
    bool m_finished = false;
    bool m_muted = false;
    const void* m_asset = nullptr;
    int32_t m_kind = 0;
    SoundAsset* m_soundAsset = nullptr;
    SoundStreamRecord* m_firstStream = nullptr;
    SoundStreamRecord* m_lastStream = nullptr;
    int32_t m_channelLoopCount = 0;
    // -1: for ever.
    int32_t m_iterationsLeft = 0;
    uint32_t m_mode = 0;
    SoundPlayParams m_params;
    platform::audio::Channel* m_channel = nullptr;
    FmodEventAsset* m_eventProject = nullptr;
    int32_t m_eventIndex = -1;
    platform::audio::Event* m_event = nullptr;
    bool m_soundDefStarted = false;
    const void* m_currentWave = nullptr;

    // Calls the function with what plays the sound in the layer: its channel, else an event's
    // event; with neither, not at all.
    template <typename Function> void WithLayerSound(Function&& function) const
    {
        if (m_channel != nullptr)
            function(m_channel);
        else if (m_kind == KindEvent && m_event != nullptr)
            function(m_event);
    }
};

// A sound asset's doubly linked list of playing instances.
struct SoundInstanceList
{
    SoundInstance* m_head = nullptr;
    SoundInstance* m_tail = nullptr;

    void Append(SoundInstance* instance)
    {
        instance->m_prev = m_tail;
        instance->m_next = nullptr;
        if (m_tail != nullptr)
            m_tail->m_next = instance;
        else
            m_head = instance;
        m_tail = instance;
    }

    // Takes the instance out (setting its neighbours' links, or the head or tail) and
    // clears its links.
    void Unlink(SoundInstance* instance)
    {
        if (instance->m_prev != nullptr)
            instance->m_prev->m_next = instance->m_next;
        else if (m_head == instance)
            m_head = instance->m_next;
        if (instance->m_next != nullptr)
            instance->m_next->m_prev = instance->m_prev;
        else if (m_tail == instance)
            m_tail = instance->m_prev;
        instance->m_next = nullptr;
        instance->m_prev = nullptr;
    }

    // Hands each instance from the head to release (which unlinks it) until the list is
    // empty; one that release leaves at the head is unlinked here, so the loop always ends.
    template <typename Release> void ReleaseAll(Release release)
    {
        while (SoundInstance* instance = m_head) {
            release(instance);
            if (m_head == instance)
                Unlink(instance);
        }
    }
};

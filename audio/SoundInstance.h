#pragma once

// The links by which a playing sound instance sits in its asset's list of playing
// instances. The sound manager's instance records start with them.
struct SoundInstance
{
    SoundInstance* m_next = nullptr;
    SoundInstance* m_prev = nullptr;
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

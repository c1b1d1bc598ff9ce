#pragma once

#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "engine/events/ChannelDefinition.h"

#include <cstdint>

class StringTable;
struct InternedString;

// One timed cue: its time from the start of a loop, and the verb and noun it announces.
struct TimeLineCue
{
    float m_time = 0.0f;
    InternedString* m_verb = nullptr;
    InternedString* m_noun = nullptr;
};

// The data of a time line: its cues (texts interned in its own table), and how often and
// with what pause between them they play. The entity takes the cues over at initialisation.
struct TimeLineEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.TimeLineEntityData";
    static constexpr int32_t StringBuckets = 64;

    StringTable* m_strings = nullptr;
    TimeLineCue* m_cues = nullptr;
    int32_t m_cueCount = 0;
    uint32_t m_loopCount = 1;
    float m_loopDelay = 0.0f;

    TimeLineEntityData() = default;
    // The record owns its cues until an entity takes them.
    TimeLineEntityData(const TimeLineEntityData&) = delete;
    TimeLineEntityData& operator=(const TimeLineEntityData&) = delete;
    ~TimeLineEntityData() override;

    void Reset() override;
    // The base record, then "TimeLineEvents" ("Time", "Verb", "Noun" per element),
    // "LoopCount" (default 1) and "LoopDelay" (default 0) on the record's own part.
    void Read(DataReader& reader) override;

    // Frees the cues and their table (used by the entity for the ones it took).
    static void FreeCues(StringTable*& strings, TimeLineCue*& cues, int32_t& count);
};

// "TimeLineEntityChannel" under "EntityChannel": "TimeLineEvent" and "TimeLineEnded".
class TimeLineEntityChannel : public ChannelDefinition {
public:
    static constexpr const char* Name = "TimeLineEntityChannel";

    static const ChannelDefinition* Instance();

private:
    friend class TimeLineEntityChannelMaker;
    TimeLineEntityChannel();
};

// Plays a list of timed cues: queues "TimeLineEvent" (handle, verb, noun) as each cue's time
// is reached, plays the list loop-count times (0: for ever) with the loop delay after the
// last cue, then queues "TimeLineEnded" (handle), starts over and disables itself.
class TimeLineEntity : public Entity {
public:
    TimeLineEntity() = default;
    ~TimeLineEntity() override;

    VR_ENTITY_TYPE_MEMBERS();

    void Tick(float dt) override;
    void Initialize(const EntityData& data) override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;

    int32_t GetCueCount() const { return m_cueCount; }
    int32_t GetNextCue() const { return m_nextCue; }
    int32_t GetLoopCount() const { return m_loopCount; }
    int32_t GetLoopsPlayed() const { return m_loopsPlayed; }
    float GetLoopLength() const { return m_loopLength; }
    float GetTime() const { return m_time; }

private:
    StringTable* m_strings = nullptr;
    TimeLineCue* m_cues = nullptr;
    int32_t m_cueCount = 0;
    int32_t m_nextCue = 0;
    int32_t m_loopCount = 0;
    int32_t m_loopsPlayed = 0;
    float m_loopLength = 0.0f;
    float m_time = 0.0f;
};

/*
 * Turns a record of timed cues into queued events. Read fills the record, Initialize moves the cue
 * array and its string table from the record to the entity, and Tick walks them with a running
 * clock and a next-cue index. Array and table have one owner at a time and are freed together
 * through FreeCues. Cues are expected in ascending time order: Tick stops at the first one not yet
 * due, and the last one's time sets the loop length.
 */
#include "script/TimeLineEntity.h"

#include "core/DataReader.h"
#include "core/FieldReader.h"
#include "core/StringTable.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"

#include <cstdint>

namespace {

const char* TextOf(const InternedString* entry)
{
    return entry != nullptr && entry->m_text != nullptr ? entry->m_text : "";
}

} // namespace

// Data.

TimeLineEntityData::~TimeLineEntityData()
{
    FreeCues(m_strings, m_cues, m_cueCount);
}

// Takes the pointers by reference and clears them, so a second call finds nothing to free. The
// texts go back to the table before the table itself is deleted.
void TimeLineEntityData::FreeCues(StringTable*& strings, TimeLineCue*& cues, int32_t& count)
{
    if (strings != nullptr) {
        for (int32_t i = 0; i < count; ++i) {
            strings->Release(cues[i].m_verb);
            strings->Release(cues[i].m_noun);
        }
    }
    delete[] cues;
    delete strings;
    cues = nullptr;
    strings = nullptr;
    count = 0;
}

void TimeLineEntityData::Reset()
{
    EntityData::Reset();
    FreeCues(m_strings, m_cues, m_cueCount);
    m_loopCount = 1;
    m_loopDelay = 0.0f;
}

void TimeLineEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    const DocumentNode* own = reader.GetCurrentNode();
    const DocumentNode* list = fields.FindObject("TimeLineEvents", FieldReader::EnumerableType);
    // The field lookups start from the reader's current node, so it is put back on the record's
    // own part whether or not the list was found.
    reader.SetCurrentNode(own);
    if (list != nullptr) {
        reader.SetCurrentNode(list);
        const int32_t count = fields.CountObjectsByName("Element");
        // Drops the cues of an earlier Read, which would otherwise leak when the pointers are
        // overwritten.
        FreeCues(m_strings, m_cues, m_cueCount);
        m_strings = new StringTable(StringBuckets, 0);
        m_cues = new TimeLineCue[count > 0 ? count : 0]();
        m_cueCount = count > 0 ? count : 0;
        for (int32_t i = 0; i < m_cueCount; ++i) {
            // The previous pass left the reader on an element; the next one is looked up from the
            // list.
            reader.SetCurrentNode(list);
            const DocumentNode* element = fields.FindObjectByName("Element", i);
            reader.SetCurrentNode(element);
            TimeLineCue& cue = m_cues[i];
            fields.ReadFloat("Time", cue.m_time, 0.0f);
            cue.m_verb = m_strings->Intern(fields.GetString("Verb", ""));
            cue.m_noun = m_strings->Intern(fields.GetString("Noun", ""));
        }
        reader.SetCurrentNode(own);
    }
    fields.ReadUInt("LoopCount", m_loopCount, 1);
    fields.ReadFloat("LoopDelay", m_loopDelay, 0.0f);
}

// Channel.

class TimeLineEntityChannelMaker {
public:
    // The channel's constructor is private; this friend wraps it in a plain function that can be
    // passed as a pointer.
    static ChannelDefinition* Make() { return new TimeLineEntityChannel(); }
};

TimeLineEntityChannel::TimeLineEntityChannel() : ChannelDefinition(Name, EntityChannel::Instance())
{
    if (m_channel == nullptr)
        return;
    m_channel->AddEvent("TimeLineEvent");
    m_channel->AddEvent("TimeLineEnded");
}

const ChannelDefinition* TimeLineEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, &TimeLineEntityChannelMaker::Make);
}

// Entity.

TimeLineEntity::~TimeLineEntity()
{
    TimeLineEntityData::FreeCues(m_strings, m_cues, m_cueCount);
}

VR_ENTITY_CLASS(
    TimeLineEntity, TimeLineEntityData, TimeLineEntityData::TypeName, Engine,
    []() { TimeLineEntityChannel::Instance(); }, Entity)

const ChannelDefinition* TimeLineEntity::GetChannelDefinition() const
{
    return TimeLineEntityChannel::Instance();
}

void TimeLineEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    // An entity initialised again still holds its former cues; they must go before the pointers
    // are replaced.
    TimeLineEntityData::FreeCues(m_strings, m_cues, m_cueCount);
    uint32_t loopCount = 0;
    float loopDelay = 0.0f;
    // The entity takes the cues over; the record is left without them.
    if (auto* own = dynamic_cast<TimeLineEntityData*>(const_cast<EntityData*>(&data))) {
        m_strings = own->m_strings;
        m_cues = own->m_cues;
        m_cueCount = own->m_cueCount;
        // The record's destructor frees whatever it still points at, so it must let go of the cues
        // here.
        own->m_strings = nullptr;
        own->m_cues = nullptr;
        own->m_cueCount = 0;
        loopCount = own->m_loopCount;
        loopDelay = own->m_loopDelay;
    }
    // Counts that do not fit a signed integer become 0, which plays for ever.
    m_loopCount = loopCount > static_cast<uint32_t>(INT32_MAX) ? 0 : static_cast<int32_t>(loopCount);
    // Last cues at 3.0 with a delay of 2.0 give a loop of 5.0. Without cues the delay alone is the
    // length.
    m_loopLength = m_cueCount > 0 ? m_cues[m_cueCount - 1].m_time + loopDelay : loopDelay;
    m_time = 0.0f;
    m_nextCue = 0;
    // Counts the loop under way, starting at 1; it stays 0 when the list plays for ever.
    m_loopsPlayed = m_loopCount > 0 ? 1 : 0;
    SetFlag(FlagTicks, true);
}

int32_t TimeLineEntity::Uninitialize()
{
    TimeLineEntityData::FreeCues(m_strings, m_cues, m_cueCount);
    return Entity::Uninitialize();
}

void TimeLineEntity::Tick(float dt)
{
    m_time += dt;
    EventChannel* channel = GetChannel();
    EntityHandle* handle = SceneManager::Instance().GetEntity(m_id);
    // One long tick can reach several cues: with cues at 1.0 and 1.2, a step from 0.9 to 1.3
    // queues both in order.
    while (m_nextCue < m_cueCount && m_time >= m_cues[m_nextCue].m_time) {
        const TimeLineCue& cue = m_cues[m_nextCue];
        const uint32_t size = EventChannel::TwoStringsSendBufferSize;
        if (void* payload = channel != nullptr ? channel->QueueEvent("TimeLineEvent", size) : nullptr) {
            EventArgsWriter writer(payload, size);
            EventArgs::PackEntityTwoStrings(writer, handle, TextOf(cue.m_verb), TextOf(cue.m_noun));
            EventSystem::Instance().CommitQueuedEvent();
        }
        // Advances even when no event could be queued, so that cue is dropped and not retried.
        ++m_nextCue;
    }
    if (m_time <= m_loopLength)
        return;
    if (m_loopCount > 0)
        ++m_loopsPlayed;
    // With a count of 2, the first loop end raises the number to 2 and rewinds; the second raises
    // it to 3 and ends the play. With a count of 0 both stay 0, so this branch is not reached.
    if (m_loopCount < m_loopsPlayed) {
        if (channel != nullptr)
            channel->QueueEventEntity("TimeLineEnded", handle);
        m_time = 0.0f;
        // Back to the starting values, so enabling the entity again plays the full count.
        m_loopsPlayed = 1;
        m_nextCue = 0;
        Enable(false);
    } else {
        // Keeps the time beyond the loop's end: at 5.3 with a length of 5.0 the next loop starts
        // at 0.3, and cues up to there are queued on the next tick.
        m_time -= m_loopLength;
        m_nextCue = 0;
    }
}

/*
 * Keeps a mission's counters and derives objective progress from them. Objectives use a pair of
 * counters: one holds how many exist, the other a bit per finished objective. Completion tests and
 * the progress fraction combine the two, while WriteFields and ReadFields move the raw words to
 * and from a save record.
 */
#include "game/VRLevelStats.h"

#include <bit>

namespace {

int32_t BitsSet(int32_t bits)
{
    return std::popcount(static_cast<uint32_t>(bits));
}

bool AllComplete(int32_t count, int32_t bits)
{
    if (count <= 0)
        return false;
    // A count of 3 gives mask 7, so bits 1011 fail because bit 2 is clear. Shifting a 32-bit value
    // by 32 is undefined, hence the separate case.
    const uint32_t mask = count >= 32 ? ~0u : (1u << count) - 1u;
    return (static_cast<uint32_t>(bits) & mask) == mask;
}

} // namespace

void VRLevelStats::Reset()
{
    LevelStats::Reset();
    for (int32_t& counter : m_counters)
        counter = 0;
}

void VRLevelStats::CopyFrom(const LevelStats& other)
{
    LevelStats::CopyFrom(other);
    const auto* stats = dynamic_cast<const VRLevelStats*>(&other);
    for (uint32_t i = 0; i < CounterCount; ++i)
        m_counters[i] = stats != nullptr ? stats->m_counters[i] : 0;
}

void VRLevelStats::SetCounter(uint32_t counter, int32_t value)
{
    if (counter < CounterCount)
        m_counters[counter] = value;
}

void VRLevelStats::IncrementCounter(uint32_t counter, int32_t by)
{
    // Unsigned addition wraps where signed overflow would be undefined: 2147483647 plus 1 becomes
    // -2147483648. A negative step still subtracts.
    if (counter < CounterCount)
        m_counters[counter] =
            static_cast<int32_t>(static_cast<uint32_t>(m_counters[counter]) + static_cast<uint32_t>(by));
}

int32_t VRLevelStats::GetNumPrimaryObjectivesCompleted() const
{
    return BitsSet(m_counters[PrimaryObjectivesCompleted]);
}

int32_t VRLevelStats::GetNumBonusObjectivesCompleted() const
{
    return BitsSet(m_counters[BonusObjectivesCompleted]);
}

bool VRLevelStats::ArePrimaryObjectivesComplete() const
{
    return AllComplete(m_counters[NumPrimaryObjectives], m_counters[PrimaryObjectivesCompleted]);
}

bool VRLevelStats::AreBonusObjectivesComplete() const
{
    return AllComplete(m_counters[NumBonusObjectives], m_counters[BonusObjectivesCompleted]);
}

float VRLevelStats::GetPercentComplete() const
{
    // Widened to 64 bits so two large counts cannot overflow. With 3 primary and 1 bonus
    // objectives, 2 bits set give 0.5, a fraction rather than 50.
    const int64_t total = int64_t{m_counters[NumPrimaryObjectives]} + m_counters[NumBonusObjectives];
    if (total <= 0)
        return 0.0f;
    const int32_t done = GetNumPrimaryObjectivesCompleted() + GetNumBonusObjectivesCompleted();
    return static_cast<float>(done) / static_cast<float>(total);
}

void VRLevelStats::WriteFields(uint8_t* record) const
{
    // The enum index picks the word's place, so reordering Counter changes the meaning of records
    // already written.
    for (uint32_t i = 0; i < CounterCount; ++i)
        LevelStatsRecord::WriteWord(record, LevelStatsRecord::CounterOffset(i), m_counters[i]);
}

void VRLevelStats::ReadFields(const uint8_t* record)
{
    for (uint32_t i = 0; i < CounterCount; ++i)
        m_counters[i] = LevelStatsRecord::ReadWord(record, LevelStatsRecord::CounterOffset(i));
}

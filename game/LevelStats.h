#pragma once

#include "core/TokenedObject.h"

#include <cstdint>

// The stored record of a mission's statistics: little-endian, packed, 148 bytes.
struct LevelStatsRecord
{
    static constexpr uint32_t NameOffset = 0;
    static constexpr uint32_t NameSize = 64;
    static constexpr uint32_t CompletionTimeOffset = 64;
    static constexpr uint32_t CountersOffset = 68;
    static constexpr uint32_t CounterCount = 20;
    static constexpr uint32_t Size = CountersOffset + CounterCount * 4;

    static constexpr uint32_t CounterOffset(uint32_t i) { return CountersOffset + i * 4; }
    static void WriteWord(uint8_t* record, uint32_t offset, int32_t value);
    static int32_t ReadWord(const uint8_t* record, uint32_t offset);
};
static_assert(LevelStatsRecord::Size == 148, "the save body holds 148-byte statistics records");

// The statistics of one mission as the save body stores them: the mission name and the
// completion time here, the game's counters in VRLevelStats.
class LevelStats : public TokenedObject {
public:
    static constexpr uint32_t NameSize = 64;

    explicit LevelStats(const char* missionName);
    virtual ~LevelStats();
    LevelStats(const LevelStats&) = delete;
    LevelStats& operator=(const LevelStats&) = delete;

    // The completion time to 0; the name stays.
    virtual void Reset();
    // The completion time (and the counters) of another record; the name stays.
    virtual void CopyFrom(const LevelStats& other);
    // Bytes of the stored record.
    virtual uint32_t GetStoredSize() const;
    // Writes the record at cursor and moves it past; the record's size, or 0 (nothing
    // written) when fewer bytes are available.
    virtual uint32_t Write(uint8_t*& cursor, uint32_t available) const;
    // The same in reverse; 0 with the record and cursor unchanged. A stored name without its
    // zero byte is cut at the field's end.
    virtual uint32_t Read(const uint8_t*& cursor, uint32_t available);

    const char* GetMissionName() const { return m_missionName; }
    void SetMissionName(const char* name);
    int32_t GetCompletionTime() const { return m_completionTime; }
    void SetCompletionTime(int32_t seconds) { m_completionTime = seconds; }

    // With a current selection name on the game object, the mission name equals it (any
    // case); otherwise it equals the mission of the current level selection (false when none).
    bool IsCurrentLevelStats() const;

protected:
    // The fields of the record beyond the name and the time.
    virtual void WriteFields(uint8_t* record) const;
    virtual void ReadFields(const uint8_t* record);

    char m_missionName[NameSize] = {};
    int32_t m_completionTime = 0;
};

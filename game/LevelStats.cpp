/*
 * Keeps one mission's name and completion time and turns them into a fixed 148-byte record and
 * back. Write and Read handle the shared fields and then call WriteFields or ReadFields, empty
 * here, so that a derived class can place its counters in the same record. The cursor moves by a
 * whole record on success and stays put on failure, which lets records be handled one after
 * another.
 */
#include "game/LevelStats.h"

#include "core/StringUtil.h"
#include "game/KTGame.h"
#include "game/LevelSelection.h"
#include "game/ProgressionManager.h"

#include <cstring>
#include <strings.h>

LevelStats::LevelStats(const char* missionName)
{
    SetMissionName(missionName);
}

LevelStats::~LevelStats() = default;

void LevelStats::Reset()
{
    m_completionTime = 0;
}

void LevelStats::CopyFrom(const LevelStats& other)
{
    m_completionTime = other.m_completionTime;
}

uint32_t LevelStats::GetStoredSize() const
{
    return LevelStatsRecord::Size;
}

uint32_t LevelStats::Write(uint8_t*& cursor, uint32_t available) const
{
    if (cursor == nullptr || available < LevelStatsRecord::Size)
        return 0;
    // The name is copied without its zero byte, so this clearing ends and pads it; counters that
    // WriteFields leaves alone are stored as 0.
    std::memset(cursor, 0, LevelStatsRecord::Size);
    std::memcpy(cursor + LevelStatsRecord::NameOffset, m_missionName, std::strlen(m_missionName));
    LevelStatsRecord::WriteWord(cursor, LevelStatsRecord::CompletionTimeOffset, m_completionTime);
    // The hook runs before the cursor moves, because record offsets count from the record's start.
    WriteFields(cursor);
    cursor += LevelStatsRecord::Size;
    return LevelStatsRecord::Size;
}

uint32_t LevelStats::Read(const uint8_t*& cursor, uint32_t available)
{
    if (cursor == nullptr || available < LevelStatsRecord::Size)
        return 0;
    const uint8_t* name = cursor + LevelStatsRecord::NameOffset;
    size_t length = 0;
    // Stops at 63 characters at most, which leaves the last byte of m_missionName for the zero.
    while (length < NameSize - 1 && name[length] != 0)
        ++length;
    std::memcpy(m_missionName, name, length);
    m_missionName[length] = '\0';
    m_completionTime = LevelStatsRecord::ReadWord(cursor, LevelStatsRecord::CompletionTimeOffset);
    ReadFields(cursor);
    cursor += LevelStatsRecord::Size;
    return LevelStatsRecord::Size;
}

void LevelStats::WriteFields(uint8_t*) const
{ }

void LevelStats::ReadFields(const uint8_t*)
{ }

void LevelStatsRecord::WriteWord(uint8_t* record, uint32_t offset, int32_t value)
{
    // Shifting an unsigned word gives the same byte order on any host: 300 (0x12C) is stored as 2C
    // 01 00 00, and -1 as four FF bytes that read back as -1.
    const auto word = static_cast<uint32_t>(value);
    for (uint32_t i = 0; i < 4; ++i)
        record[offset + i] = static_cast<uint8_t>(word >> (8 * i));
}

int32_t LevelStatsRecord::ReadWord(const uint8_t* record, uint32_t offset)
{
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4; ++i)
        word |= uint32_t{record[offset + i]} << (8 * i);
    return static_cast<int32_t>(word);
}

void LevelStats::SetMissionName(const char* name)
{
    StringCopy(m_missionName, name != nullptr ? name : "", sizeof(m_missionName));
}

bool LevelStats::IsCurrentLevelStats() const
{
    const KTGame* game = KTGame::Instance();
    const char* current = game != nullptr ? game->GetMissionName() : nullptr;
    if (current != nullptr && current[0] != '\0')
        return strcasecmp(m_missionName, current) == 0;
    const LevelSelection* selection = ProgressionManager::Instance().GetCurrentLevelSelection();
    return selection != nullptr && strcasecmp(m_missionName, selection->GetMissionName()) == 0;
}

/*
 * Packs the game's progress into the registered save buffers and applies it again after a load.
 * PrepareSaveData writes the current slot's header (owner, mission name, play time) and then the
 * body: owner, record count, mission name, one statistics record per mission and the inventory
 * blob. RestoreSaveData checks a body before it applies anything, then restores in the same order
 * and has the progression flags determined anew. The writer, the validity check and the reader
 * must agree on the layout, since the inventory's place follows from the number of records. Header
 * fields are also kept decoded for each slot, and the getters answer from those copies.
 */
#include "core/Log.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "game/KTGame.h"
#include "game/LevelSelection.h"
#include "game/LevelStats.h"
#include "game/ProgressionManager.h"
#include "game/SaveDataManager.h"
#include "game/StatsManager.h"
#include "game/VRLevelStats.h"
#include "gameplay/InventoryEntity.h"

#include <cstring>

namespace {

void PutWord(uint8_t* at, int32_t value)
{
    LevelStatsRecord::WriteWord(at, 0, value);
}

int32_t GetWord(const uint8_t* at)
{
    return LevelStatsRecord::ReadWord(at, 0);
}

// A name into a field: the text, then zeros to the field's end (a longer text is cut so that
// the field keeps its terminator).
void PutName(uint8_t* field, const char* name)
{
    std::memset(field, 0, KTGame::NameSize);
    if (name != nullptr)
        std::memcpy(field, name, strnlen(name, KTGame::NameSize - 1));
}

// The name buffer must hold NameSize bytes. A field without a terminator is cut at NameSize - 1
// characters, so damaged bytes still give a terminated string.
void ReadName(const uint8_t* field, char* name)
{
    const size_t length = strnlen(reinterpret_cast<const char*>(field), KTGame::NameSize - 1);
    std::memcpy(name, field, length);
    name[length] = '\0';
}

// Asks a fresh default host, so a host installed with SaveDataManager::SetHost has no say in the
// owner id used here.
uint64_t CurrentUserId()
{
    return SaveDataHost().GetUserId();
}

InventoryEntity* SceneInventory()
{
    EntityHandle* handle = SceneManager::Instance().GetEntityFromLookup(KTGame::InventoryEntityName);
    // The lookup may give no handle, and a handle may have no entity; the type is tested before
    // the cast because the lookup goes by name only.
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return entity != nullptr && entity->IsA(InventoryEntity::TypeDescriptor()) ? static_cast<InventoryEntity*>(entity)
                                                                               : nullptr;
}

// The save mission name: the live statistics' name when they belong to the current level.
const char* SaveMissionName(StatsManager& stats)
{
    // This also updates the stored name. When the live statistics are not the current level's, the
    // name from the last save or restore stays in use.
    const VRLevelStats* live = stats.GetCurrentLevelStats();
    if (live != nullptr && live->IsCurrentLevelStats())
        stats.SetSaveMissionName(live->GetMissionName());
    return stats.GetSaveMissionName();
}

// The completion times of every mission whose selection is complete.
int32_t TotalPlayTime(const StatsManager& stats)
{
    const ProgressionManager& progression = ProgressionManager::Instance();
    // The sum is kept in 64 bits and narrowed at the end. With complete missions of 100 and 250
    // and an incomplete one of 400, the result is 350; a record without a matching selection adds
    // nothing.
    int64_t total = 0;
    for (int32_t i = 0; i < stats.GetNumLevelStats(); ++i) {
        const LevelStats* record = stats.GetLevelStatsAtIndex(i);
        const LevelSelection* selection =
            record != nullptr ? progression.GetLevelSelection(record->GetMissionName()) : nullptr;
        if (selection != nullptr && selection->IsComplete())
            total += record->GetCompletionTime();
    }
    return static_cast<int32_t>(total);
}

// The difference of the two offsets covers the count word and the mission name that stand before
// the records.
uint32_t StatsBlockSize(int32_t count)
{
    return KTGame::SaveBodyStatsOffset - KTGame::SaveBodyCountOffset +
        LevelStatsRecord::Size * static_cast<uint32_t>(count);
}

} // namespace

// Null means either a slot out of range or one with no buffer, so the other header methods use
// this as their single slot test.
uint8_t* KTGame::GetSaveHeaderBuffer(int32_t slot) const
{
    return slot >= 0 && slot < SaveHeaderCount ? m_saveHeaders[slot] : nullptr;
}

bool KTGame::IsSaveBodyValid(const uint8_t* body, uint32_t size)
{
    const int32_t count = StatsManager::Instance().GetNumLevelStats();
    // The offset is computed in 64 bits so that a large count cannot wrap round and pass the size
    // test.
    const uint64_t inventory =
        uint64_t{SaveBodyStatsOffset} + uint64_t{LevelStatsRecord::Size} * static_cast<uint64_t>(count);
    // The size test comes before the reads below, which rely on the body reaching past the
    // inventory blob.
    if (body == nullptr || inventory + InventoryEntity::SaveSize > size)
        return false;
    // A body holding a different number of records is refused, because its inventory would start
    // at another offset than the one computed here.
    if (SaveDataManager::DecodeOwnerId(body) != CurrentUserId() || GetWord(body + SaveBodyCountOffset) != count)
        return false;
    const int32_t sets = GetWord(body + inventory);
    const int32_t items = GetWord(body + inventory + InventoryEntity::SaveItemCountOffset);
    return sets >= 0 && sets <= InventoryEntity::MaxWeaponSets && items >= 0 && items <= InventoryEntity::MaxItems;
}

void KTGame::PrepareSaveData()
{
    StatsManager& stats = StatsManager::Instance();
    const uint64_t user = CurrentUserId();
    const int32_t slot = SaveDataManager::Instance().GetSaveSlot();
    // Without a usable current slot the header is skipped, but the body is still built.
    if (uint8_t* header = GetSaveHeaderBuffer(slot)) {
        std::memset(header, 0, SaveHeaderSize);
        SaveDataManager::EncodeOwnerId(user, header);
        PutName(header + SaveHeaderNameOffset, SaveMissionName(stats));
        PutWord(header + SaveHeaderPlayTimeOffset, TotalPlayTime(stats));
        // Decodes the headers again so that the name and time getters show what was just written.
        RestoreSaveHeaderData();
    }
    if (m_saveBody == nullptr)
        return;
    // Zeroing first leaves no bytes of an earlier save in the gaps or behind the last block.
    std::memset(m_saveBody, 0, SaveBodySize);
    SaveDataManager::EncodeOwnerId(user, m_saveBody);
    uint8_t* cursor = m_saveBody + SaveBodyCountOffset;
    uint32_t left = SaveBodySize - SaveBodyCountOffset;
    const int32_t count = stats.GetNumLevelStats();
    if (left >= StatsBlockSize(count)) {
        PutWord(cursor, count);
        PutName(cursor + (SaveBodyNameOffset - SaveBodyCountOffset), SaveMissionName(stats));
        cursor += SaveBodyStatsOffset - SaveBodyCountOffset;
        left -= SaveBodyStatsOffset - SaveBodyCountOffset;
        for (int32_t i = 0; i < count; ++i) {
            const LevelStats* record = stats.GetLevelStatsAtIndex(i);
            if (record == nullptr || record->Write(cursor, left) == 0) {
                // A record that cannot be written leaves its room zero.
                cursor += LevelStatsRecord::Size;
            }
            // Recomputed from the cursor, since a successful Write is relied on to advance the
            // cursor itself.
            left = SaveBodySize - static_cast<uint32_t>(cursor - m_saveBody);
        }
    }
    const InventoryEntity* inventory = SceneInventory();
    uint8_t* blob = cursor;
    // With no inventory in the scene, or one that fails to save, the cursor goes back to the
    // blob's start and a default inventory is written there instead.
    if (inventory == nullptr || inventory->Save(cursor, left) == 0) {
        cursor = blob;
        InventoryEntity empty;
        empty.Save(cursor, left);
    }
    // Arms the next RestoreSaveData(0), which otherwise does nothing.
    m_restorePending = true;
}

void KTGame::RestoreSaveData(uint32_t force)
{
    if (force == 0 && !m_restorePending)
        return;
    // Cleared before the checks, so a body that is missing or refused is not tried again by later
    // unforced calls.
    m_restorePending = false;
    if (m_saveBody == nullptr)
        return;
    if (!IsSaveBodyValid(m_saveBody, SaveBodySize)) {
        LogError("saves: the save body is damaged or of another user; nothing of it is applied");
        return;
    }
    StatsManager& stats = StatsManager::Instance();
    const int32_t count = stats.GetNumLevelStats();
    char name[NameSize];
    ReadName(m_saveBody + SaveBodyNameOffset, name);
    stats.SetSaveMissionName(name);
    const uint8_t* cursor = m_saveBody + SaveBodyStatsOffset;
    for (int32_t i = 0; i < count; ++i) {
        LevelStats* record = stats.GetLevelStatsAtIndex(i);
        // A record that is absent or cannot be read is stepped over by its fixed size, which keeps
        // the following records and the inventory aligned.
        if (record == nullptr || record->Read(cursor, SaveBodySize - static_cast<uint32_t>(cursor - m_saveBody)) == 0)
            cursor += LevelStatsRecord::Size;
    }
    ProgressionManager& progression = ProgressionManager::Instance();
    // Done after the records are read, so that tests which look at the statistics work from the
    // restored values.
    progression.Reset();
    progression.DetermineAllStatus();

    const uint32_t left = SaveBodySize - static_cast<uint32_t>(cursor - m_saveBody);
    InventoryEntity* inventory = SceneInventory();
    const uint8_t* blob = cursor;
    if (inventory == nullptr || inventory->Load(cursor, left) == 0) {
        cursor = blob;
        // Without a scene inventory the blob is read into a temporary that dies with this block,
        // so nothing in the scene changes.
        InventoryEntity discarded;
        discarded.Load(cursor, left);
    }
}

void KTGame::RestoreSaveHeaderData()
{
    for (int32_t slot = 0; slot < SaveHeaderCount; ++slot) {
        const uint8_t* header = m_saveHeaders[slot];
        // A slot without a buffer keeps its decoded values. A zeroed header decodes to an empty
        // name and a time of 0.
        if (header == nullptr)
            continue;
        ReadName(header + SaveHeaderNameOffset, m_saveHeaderNames[slot]);
        m_saveHeaderPlayTimes[slot] = GetWord(header + SaveHeaderPlayTimeOffset);
    }
}

const char* KTGame::GetSaveHeaderMissionName(int32_t slot) const
{
    return GetSaveHeaderBuffer(slot) != nullptr ? m_saveHeaderNames[slot] : "";
}

int32_t KTGame::GetSaveHeaderTotalPlayTime(int32_t slot) const
{
    return GetSaveHeaderBuffer(slot) != nullptr ? m_saveHeaderPlayTimes[slot] : 0;
}

// Clears the decoded copies only. The header buffer is untouched, so the next
// RestoreSaveHeaderData brings back whatever it holds.
void KTGame::ClearSaveHeader(int32_t slot)
{
    if (GetSaveHeaderBuffer(slot) == nullptr)
        return;
    m_saveHeaderNames[slot][0] = '\0';
    m_saveHeaderPlayTimes[slot] = 0;
}

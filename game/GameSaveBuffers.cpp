/*
 * Moves the campaign between the live game and flat byte buffers that the save slots and the
 * profile job work on. Prepare stamps the user's id and writes the statistics and inventory into
 * the current header and the body; Restore checks the body first, then reads the same fields back
 * in the same order. Both walk the body with one cursor, so a change to the layout must be made in
 * both and in IsBodyValid. Create must come before either has a buffer to work on, and Release
 * takes the buffers back before they are freed.
 */
#include "game/GameSaveBuffers.h"

#include "core/Log.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "game/GameFlowServices.h"
#include "game/LevelSelection.h"
#include "game/LevelStats.h"
#include "game/ProfileDataJob.h"
#include "game/ProgressionManager.h"
#include "game/SaveDataManager.h"
#include "game/StatsManager.h"
#include "game/VRLevelStats.h"
#include "gameplay/InventoryEntity.h"
#include "input/OptionsSerializer.h"
#include "render/Renderer.h"

#include <algorithm>
#include <cstring>

namespace {

// Goes through LevelStatsRecord so that loose words share the byte order of the statistics
// records.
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
    // Clearing the whole field first leaves no bytes of an earlier, longer name behind the
    // terminator; a null name gives an empty field.
    std::memset(field, 0, GameSaveBuffers::NameSize);
    if (name != nullptr)
        std::memcpy(field, name, strnlen(name, GameSaveBuffers::NameSize - 1));
}

void ReadName(const uint8_t* field, char* name)
{
    // The scan stops at 63 characters, so a damaged field with no zero in its 64 bytes still gives
    // a terminated name, with the terminator at name[63].
    const size_t length = strnlen(reinterpret_cast<const char*>(field), GameSaveBuffers::NameSize - 1);
    std::memcpy(name, field, length);
    name[length] = '\0';
}

// The id Prepare stamps into the buffers and IsBodyValid compares with, so a body written under
// another user is refused.
uint64_t CurrentUserId()
{
    return SaveDataHost().GetUserId();
}

// Null when the lookup finds no handle, the handle has no entity, or the entity is of another
// type; Prepare and Restore then use a temporary inventory.
InventoryEntity* SceneInventory()
{
    EntityHandle* handle = SceneManager::Instance().GetEntityFromLookup(GameSaveBuffers::InventoryEntityName);
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return entity != nullptr && entity->IsA(InventoryEntity::TypeDescriptor()) ? static_cast<InventoryEntity*>(entity)
                                                                               : nullptr;
}

// The save mission name: the live statistics' name when they belong to the current level.
const char* SaveMissionName(StatsManager& stats)
{
    const VRLevelStats* live = stats.GetCurrentLevelStats();
    // Refreshing the stored name here means that the last level's name is still returned once its
    // live statistics are no longer current.
    if (live != nullptr && live->IsCurrentLevelStats())
        stats.SetSaveMissionName(live->GetMissionName());
    return stats.GetSaveMissionName();
}

// The completion times of every mission whose selection is complete.
int32_t TotalPlayTime(const StatsManager& stats)
{
    const ProgressionManager& progression = ProgressionManager::Instance();
    // Summed in 64 bits, then narrowed to the 32-bit play time field of the header.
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

// The count, the name and the records, without the owner id: with no records, 76 - 8 = 68 bytes,
// which is 4 for the count and 64 for the name.
uint32_t StatsBlockSize(int32_t count)
{
    return GameSaveBuffers::BodyStatsOffset - GameSaveBuffers::BodyCountOffset +
        LevelStatsRecord::Size * static_cast<uint32_t>(count);
}

} // namespace

// Covers a game destroyed without Release. After Release the pointers are null, so both take-backs
// are skipped and Free has nothing to delete.
GameSaveBuffers::~GameSaveBuffers()
{
    // Buffers never released are still in the save manager.
    if (m_body != nullptr)
        SaveDataManager::Instance().Clear();
    // The profile job may still be filling the options buffer: it is joined before the buffer goes.
    ProfileDataJob& profile = ProfileDataJob::Instance();
    // The job's buffer is taken back only while it is this object's own; one lent by somebody else
    // stays.
    if (m_options != nullptr && profile.GetBuffer() == m_options)
        profile.SetBuffer(nullptr, 0);
    Free();
}

// Buffers that already exist keep their contents, so a second call only registers the same
// pointers again.
void GameSaveBuffers::Create()
{
    for (uint8_t*& header : m_headers)
        if (header == nullptr)
            header = new uint8_t[HeaderSize]();
    if (m_body == nullptr)
        m_body = new uint8_t[BodySize]();
    if (m_options == nullptr)
        m_options = new uint8_t[OptionsSize]();
    GameFlowServices::Instance().RegisterSaveBuffers(m_headers, HeaderCount, m_body, m_options);
}

void GameSaveBuffers::Release()
{
    // Registering nulls before Free means that the services are not left holding pointers to
    // deleted memory.
    uint8_t* const none[HeaderCount] = {};
    GameFlowServices::Instance().RegisterSaveBuffers(none, HeaderCount, nullptr, nullptr);
    Free();
}

// Each pointer is nulled after its delete, which lets the destructor call this again after
// Release.
void GameSaveBuffers::Free()
{
    for (uint8_t*& header : m_headers) {
        delete[] header;
        header = nullptr;
    }
    delete[] m_body;
    m_body = nullptr;
    delete[] m_options;
    m_options = nullptr;
}

uint8_t* GameSaveBuffers::GetHeader(int32_t slot) const
{
    // The range test lives here, and the other slot methods lean on it before they index their
    // arrays.
    return slot >= 0 && slot < HeaderCount ? m_headers[slot] : nullptr;
}

bool GameSaveBuffers::IsBodyValid(const uint8_t* body, uint32_t size)
{
    const int32_t count = StatsManager::Instance().GetNumLevelStats();
    // The inventory starts where the campaign's records end, 76 + Size * count. The sum is made in
    // 64 bits so that it cannot wrap below size.
    const uint64_t inventory =
        uint64_t{BodyStatsOffset} + uint64_t{LevelStatsRecord::Size} * static_cast<uint64_t>(count);
    // This test comes before anything is read from the body: with the whole inventory blob inside
    // size, the reads below stay in bounds.
    if (body == nullptr || inventory + InventoryEntity::SaveSize > size)
        return false;
    if (SaveDataManager::DecodeOwnerId(body) != CurrentUserId() || GetWord(body + BodyCountOffset) != count)
        return false;
    // The words are signed, so a damaged count with its top bit set turns up negative and is
    // refused.
    const int32_t sets = GetWord(body + inventory);
    const int32_t items = GetWord(body + inventory + InventoryEntity::SaveItemCountOffset);
    return sets >= 0 && sets <= InventoryEntity::MaxWeaponSets && items >= 0 && items <= InventoryEntity::MaxItems;
}

void GameSaveBuffers::Prepare()
{
    StatsManager& stats = StatsManager::Instance();
    const uint64_t user = CurrentUserId();
    const int32_t slot = SaveDataManager::Instance().GetSaveSlot();
    // With a slot outside 0..4, or before Create, no header is written, but the body still is.
    if (uint8_t* header = GetHeader(slot)) {
        std::memset(header, 0, HeaderSize);
        SaveDataManager::EncodeOwnerId(user, header);
        PutName(header + HeaderNameOffset, SaveMissionName(stats));
        PutWord(header + HeaderPlayTimeOffset, TotalPlayTime(stats));
        // Parses the headers again so that the getters give the new name and play time at once.
        RestoreHeaders();
    }
    if (m_body == nullptr)
        return;
    std::memset(m_body, 0, BodySize);
    SaveDataManager::EncodeOwnerId(user, m_body);
    uint8_t* cursor = m_body + BodyCountOffset;
    uint32_t left = BodySize - BodyCountOffset;
    const int32_t count = stats.GetNumLevelStats();
    // The records are written as one block or not at all; 16384 - 8 = 16376 bytes are open to them
    // after the owner id.
    if (left >= StatsBlockSize(count)) {
        PutWord(cursor, count);
        PutName(cursor + (BodyNameOffset - BodyCountOffset), SaveMissionName(stats));
        cursor += BodyStatsOffset - BodyCountOffset;
        left -= BodyStatsOffset - BodyCountOffset;
        for (int32_t i = 0; i < count; ++i) {
            const LevelStats* record = stats.GetLevelStatsAtIndex(i);
            if (record == nullptr || record->Write(cursor, left) == 0) {
                // A record that cannot be written leaves its room zero.
                cursor += LevelStatsRecord::Size;
            }
            // Worked out from the cursor, so it is right whether Write moved it or the skip above
            // did.
            left = BodySize - static_cast<uint32_t>(cursor - m_body);
        }
    }
    const InventoryEntity* inventory = SceneInventory();
    uint8_t* blob = cursor;
    if (inventory == nullptr || inventory->Save(cursor, left) == 0) {
        // Back to the start of the blob, since a failed Save may have moved the cursor. An empty
        // inventory is written instead, so the count words IsBodyValid looks at come from a real
        // Save.
        cursor = blob;
        InventoryEntity empty;
        empty.Save(cursor, left);
    }
    m_restorePending = true;
}

void GameSaveBuffers::Restore(uint32_t force)
{
    if (force == 0 && !m_restorePending)
        return;
    // Cleared before the checks, so a missing or refused body is not tried again by the next
    // unforced call.
    m_restorePending = false;
    if (m_body == nullptr)
        return;
    if (!IsBodyValid(m_body, BodySize)) {
        LogError("saves: the save body is damaged or of another user; nothing of it is applied");
        return;
    }
    StatsManager& stats = StatsManager::Instance();
    const int32_t count = stats.GetNumLevelStats();
    char name[NameSize];
    ReadName(m_body + BodyNameOffset, name);
    stats.SetSaveMissionName(name);
    const uint8_t* cursor = m_body + BodyStatsOffset;
    for (int32_t i = 0; i < count; ++i) {
        LevelStats* record = stats.GetLevelStatsAtIndex(i);
        // A record that is missing or fails to read is stepped over by its fixed size, which keeps
        // the following records aligned with their indices.
        if (record == nullptr || record->Read(cursor, BodySize - static_cast<uint32_t>(cursor - m_body)) == 0)
            cursor += LevelStatsRecord::Size;
    }
    ProgressionManager& progression = ProgressionManager::Instance();
    // The statuses are determined only after the records above are in place, starting from a reset
    // state.
    progression.Reset();
    progression.DetermineAllStatus();

    const uint32_t left = BodySize - static_cast<uint32_t>(cursor - m_body);
    InventoryEntity* inventory = SceneInventory();
    const uint8_t* blob = cursor;
    if (inventory == nullptr || inventory->Load(cursor, left) == 0) {
        cursor = blob;
        // With no inventory in the scene, the blob is read into a throwaway entity and nothing of
        // it reaches the live game.
        InventoryEntity discarded;
        discarded.Load(cursor, left);
    }
}

// A slot without a buffer keeps the values parsed before.
void GameSaveBuffers::RestoreHeaders()
{
    for (int32_t slot = 0; slot < HeaderCount; ++slot) {
        const uint8_t* header = m_headers[slot];
        if (header == nullptr)
            continue;
        ReadName(header + HeaderNameOffset, m_headerNames[slot]);
        m_headerPlayTimes[slot] = GetWord(header + HeaderPlayTimeOffset);
    }
}

const char* GameSaveBuffers::GetHeaderMissionName(int32_t slot) const
{
    return GetHeader(slot) != nullptr ? m_headerNames[slot] : "";
}

int32_t GameSaveBuffers::GetHeaderTotalPlayTime(int32_t slot) const
{
    return GetHeader(slot) != nullptr ? m_headerPlayTimes[slot] : 0;
}

// Clears the parsed values and not the buffer, so a later RestoreHeaders brings back whatever the
// buffer still holds.
void GameSaveBuffers::ClearHeader(int32_t slot)
{
    if (GetHeader(slot) == nullptr)
        return;
    m_headerNames[slot][0] = '\0';
    m_headerPlayTimes[slot] = 0;
}

void GameSaveBuffers::PrepareProfileSettings()
{
    if (m_options == nullptr)
        return;
    OptionsSerializer().Write(m_options, OptionsSize);
    // Marked only after the write, so the job is told of a buffer that already holds the options.
    ProfileDataJob::Instance().MarkBufferFilled();
}

void GameSaveBuffers::RestoreProfileSettings()
{
    if (m_options == nullptr)
        return;
    // Only what the profile gave: a cut file leaves the values past its end as they are.
    const int32_t length = std::clamp<int32_t>(ProfileDataJob::Instance().GetBufferDataLength(), 0, OptionsSize);
    int32_t modeCount = 0;
    // The serializer gets the renderer's display modes along with the bytes.
    const platform::DisplayMode* modes = Renderer::Instance().GetDisplayModes(modeCount);
    OptionsSerializer().Read(m_options, static_cast<size_t>(length), modes, modeCount);
    GameFlowServices& flow = GameFlowServices::Instance();
    // Reading only changes the stored values; these calls carry volumes, controller, bindings and
    // sensitivity to the running game.
    flow.ApplyMixGroupVolumes();
    flow.ApplyControllerConfiguration();
    flow.ApplyMouseAndKeyboardBindings(false);
    flow.ApplyInputSensitivity();
}

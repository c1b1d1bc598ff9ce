/*
 * Builds the list of campaign missions with their unlock conditions, and sets up the state of a
 * new game. CampaignRows describes the missions as plain data, and AddRow turns each row into a
 * level selection and a matching statistics record. BuildCampaignTable does this only when one of
 * the two lists is empty, then ends with ResetCampaignProgress, which can also be called alone.
 * GiveDefaultLoadout is separate and needs the inventory and weapon entities to be in the scene
 * manager's lookup.
 */
#include "game/CampaignTable.h"

#include "core/HeapScope.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "game/ProgressionManager.h"
#include "game/StatsManager.h"
#include "game/VRLevelSelection.h"
#include "game/VRLevelStats.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/InventoryItemEntity.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr const char* FirstMission = "Tutorial3_Turret";
constexpr const char* InventoryName = "FCP_Inventory";
constexpr int32_t NewGameCredits = 1000;
constexpr int32_t ChapterCount = 10;
// The story level of each chapter, which is also the number of its save picture: chapter 4
// plays on "Sector_6" and the numbers run on from there.
constexpr int32_t StoryLevelNumbers[ChapterCount] = {1, 2, 3, 6, 7, 8, 9, 10, 11, 12};

struct Row
{
    std::string mission;
    bool story = false;
    std::string checkpoint;
    std::string level;
    std::string saveIcon;
    std::vector<std::string> prerequisites;
};

// Uses the chapter number, not the story level number: chapter 4 gives "Sector4StoryMission4",
// though it plays on "Sector_6".
std::string StoryMission(int32_t chapter)
{
    return "Sector" + std::to_string(chapter) + "StoryMission" + std::to_string(chapter);
}

std::string RandomMission(int32_t chapter, int32_t index)
{
    return "Sector" + std::to_string(chapter) + "RandomMission" + std::to_string(index);
}

// Pads to two digits: 6 gives "UI_SaveGame_06.png" and 10 gives "UI_SaveGame_10.png".
std::string SaveIcon(int32_t number)
{
    return std::string(number < 10 ? "UI_SaveGame_0" : "UI_SaveGame_") + std::to_string(number) + ".png";
}

// Gives 33 rows: 3 tutorials, then 3 missions for each of the 10 chapters. Their order matters,
// because AddRow looks prerequisites up among the rows already added; a mission must come after
// those it waits for.
std::vector<Row> CampaignRows()
{
    const std::string tutorialIcon = SaveIcon(1);
    std::vector<Row> rows = {
        {"Tutorial3_Turret", true, "Tutorial3_Spawn", "Tutorial_03", tutorialIcon, {}},
        {"Tutorial2_Assault", true, "Tutorial2_Spawn", "Tutorial_02", tutorialIcon, {"Tutorial3_Turret"}},
        {"Tutorial1_Attack", true, "Tutorial1_Spawn", "Tutorial_01", tutorialIcon, {"Tutorial2_Assault"}},
    };
    for (int32_t chapter = 1; chapter <= ChapterCount; ++chapter) {
        const std::string n = std::to_string(chapter);
        const int32_t storyLevel = StoryLevelNumbers[chapter - 1];
        // The chapter rule; chapter 1's random missions wait for its story mission instead.
        std::vector<std::string> earlier;
        // Chapter 3 collects the story mission and first random mission of chapters 1 and 2, four
        // names in all. Second random missions are never required. For chapter 1 the list is
        // empty, so its story mission has no prerequisites, not even the tutorials.
        for (int32_t k = 1; k < chapter; ++k) {
            earlier.push_back(StoryMission(k));
            earlier.push_back(RandomMission(k, 1));
        }
        const std::vector<std::string> randomPrerequisites =
            chapter == 1 ? std::vector<std::string>{StoryMission(1)} : earlier;
        Row story = {StoryMission(chapter), true,   "Objective1_Spawn", "Sector_" + std::to_string(storyLevel),
                     SaveIcon(storyLevel),  earlier};
        Row random1 = {RandomMission(chapter, 1), false, "S" + n + "b_Spawn", "Sector_" + n + "b", SaveIcon(storyLevel),
                       randomPrerequisites};
        Row random2 = {RandomMission(chapter, 2), false, "S" + n + "c_Spawn", "Sector_" + n + "c", SaveIcon(storyLevel),
                       randomPrerequisites};
        if (chapter < ChapterCount) {
            rows.push_back(story);
            rows.push_back(random1);
            rows.push_back(random2);
        } else {
            // The last chapter opens with its random missions; its story mission waits for
            // the first of them as well.
            story.prerequisites.push_back(RandomMission(chapter, 1));
            // The random rows go in first here, so that the lookup for the story mission finds the
            // first of them. That mission ends up with 19 prerequisites: two from each of the nine
            // earlier chapters, plus this one.
            rows.push_back(random1);
            rows.push_back(random2);
            rows.push_back(story);
        }
    }
    return rows;
}

void AddRow(ProgressionManager& progression, StatsManager& stats, const Row& row)
{
    auto* selection = new VRLevelSelection(row.mission.c_str(), row.saveIcon.c_str(), row.story, 0, -1);
    // A selection the manager does not accept gets no statistics record either, which keeps the
    // two lists matched.
    if (!progression.AddLevelSelection(selection))
        return;
    selection->SetCheckpointName(row.checkpoint.c_str());
    selection->SetDatabaseName(row.level.c_str());
    selection->CreatePrerequisites(static_cast<int32_t>(row.prerequisites.size()));
    // A name not yet in the table is skipped.
    for (const std::string& name : row.prerequisites)
        selection->AddPrerequisite(progression.GetLevelSelection(name.c_str()));
    stats.AddLevelStats(new VRLevelStats(row.mission.c_str()));
}

struct DefaultWeapon
{
    const char* set;
    int32_t slot;
    const char* weapon;
};

constexpr DefaultWeapon DefaultWeapons[] = {
    {"AttackWeapons", 0, "ChainGun_Lv1"},     {"AttackWeapons", 1, "HeatSeekingMissile_Lv1"},
    {"AssaultWeapons", 0, "ChainGun_Lv1"},    {"AssaultWeapons", 1, "RailGun_Lv1"},
    {"TurretWeapons", 0, "HowitzerBeam_Lv1"}, {"TurretWeapons", 1, "EMPMissile_Lv1"},
};

Entity* EntityNamed(const char* name)
{
    EntityHandle* handle = SceneManager::Instance().GetEntityFromLookup(name);
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

} // namespace

void BuildCampaignTable()
{
    ProgressionManager& progression = ProgressionManager::Instance();
    StatsManager& stats = StatsManager::Instance();
    // With both lists filled, a repeated call changes nothing and the player's progress is kept,
    // since the reset at the end is not reached.
    if (progression.GetNumLevelSelections() > 0 && stats.GetNumLevelStats() > 0)
        return;
    // The two lists are built together; one left without the other (the statistics manager
    // frees its records when it is uninitialised) is built again with it.
    progression.DeleteLevelSelections();
    stats.DeleteLevelStats();
    HeapScope heap("Engine");
    // Made before the reset below, which gives the current record its mission name only if there
    // is one.
    stats.CreateCurrentLevelStats(FirstMission);
    for (const Row& row : CampaignRows())
        AddRow(progression, stats, row);
    ResetCampaignProgress();
}

// Clears progress and statistics but keeps the rows. The statuses are worked out last, once both
// managers are back at their starting values.
void ResetCampaignProgress()
{
    ProgressionManager& progression = ProgressionManager::Instance();
    StatsManager& stats = StatsManager::Instance();
    progression.Reset();
    stats.ResetAll();
    if (VRLevelStats* live = stats.GetCurrentLevelStats())
        live->SetMissionName(FirstMission);
    stats.SetSaveMissionName(FirstMission);
    progression.DetermineAllStatus();
}

// Returns false, with nothing changed, when the inventory entity is not found or is of another
// type. True means the sets were cleared and the credits set, not that every weapon was found.
bool GiveDefaultLoadout()
{
    Entity* entity = EntityNamed(InventoryName);
    auto* inventory = entity != nullptr && entity->IsA(InventoryEntity::TypeDescriptor())
        ? static_cast<InventoryEntity*>(entity)
        : nullptr;
    if (inventory == nullptr)
        return false;
    // Cleared first, so a slot whose weapon is not found below does not keep an earlier one.
    inventory->ClearWeaponSets();
    inventory->SetCredits(NewGameCredits);
    for (const DefaultWeapon& weapon : DefaultWeapons) {
        // Looked up here rather than through EntityNamed because the slot takes the handle, while
        // the entity serves only for the type check.
        EntityHandle* handle = SceneManager::Instance().GetEntityFromLookup(weapon.weapon);
        Entity* item = handle != nullptr ? handle->GetEntity() : nullptr;
        // Only a weapon item fills a slot; anything else leaves it empty.
        if (item != nullptr && item->IsA(WeaponInventoryItemEntity::TypeDescriptor()))
            inventory->SetWeaponSetSlot(weapon.set, weapon.slot, handle);
    }
    return true;
}

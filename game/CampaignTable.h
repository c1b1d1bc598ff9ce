#pragma once

// The campaign: 33 missions in three tutorials and ten chapters, built in code.

// Builds the campaign into the progression and statistics managers (each row one
// VRLevelSelection and one VRLevelStats of the same name) and resets all progress. Nothing
// happens when the progression manager already holds any selection.
void BuildCampaignTable();

// All progress reset: every selection and record reset, the change lists emptied, the live
// statistics and the save mission name set to the first mission, and the status determined
// again.
void ResetCampaignProgress();

// The new game's loadout in the inventory "FCP_Inventory": sets, items and balances cleared,
// 1000 credits and the three default weapon sets. False, with nothing changed, when there is
// no such inventory.
bool GiveDefaultLoadout();

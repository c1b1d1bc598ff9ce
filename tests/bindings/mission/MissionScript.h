#pragma once

// A mission script as the game's mission scripts are written, one step a frame (Mission:Update):
// it records its statistics, saves them into slot 0 and polls the save, forgets them and loads
// them back, submits its time and reads the board around the user, and unlocks "Pilot". A save
// prompt is answered as a player would: yes to an overwrite, no to a slot of another user. What
// it saw is left in the table Seen, its step in Mission.step ('done' at the end).
inline constexpr const char* MissionScript = R"(
Mission = { step = 'statistics' }
Seen = {}
local E = Engine
local function Stats() return E.CastToVRLevelStats(E.GetStatsManager():GetLevelStats('Tutorial3_Turret')) end
-- True once the operation has ended; a question it asks meanwhile is answered.
local function Finished(saves)
    if saves:IsOperationComplete() then return true end
    local status = saves:GetOperationStatus()
    if status == saves:GetStatusConfirmOverwrite() then
        saves:SetErrorStateUserActionYes()
    elseif status == saves:GetStatusUserNotCreator() or status == saves:GetStatusDataCorrupt() then
        saves:SetErrorStateUserActionNo()
    end
    return false
end
function Mission:Update()
    local saves = E.GetSaveDataManager()
    local board = E.ScoreRankingManager_Instance()
    if self.step == 'statistics' then
        local stats = Stats()
        stats:SetCompletionTime(95)
        stats:SetNumPrimaryObjectives(2)
        stats:SetPrimaryObjectiveComplete(0, true)
        stats:SetPrimaryObjectiveComplete(1, true)
        stats:AddXP(300)
        stats:SetNumSalvageNodes(3)
        stats:IncrementNumSalvageNodesCollected()
        stats:IncrementNumKraalFightersDestroyed(1)
        stats:SetIconUnlocked(5)
        saves:SetSaveSlot(0)
        -- The game object's save commands fill its buffers before the save and apply them after the load.
        E.PrepareSaveData()
        Seen.started = saves:PerformSave()
        self.step = 'saving'
    elseif self.step == 'saving' then
        if not Finished(saves) then return end
        Seen.saved = saves:GetOperationStatus()
        Seen.hasData = saves:HasSaveData(0)
        Stats():Reset()
        saves:PerformLoad()
        self.step = 'loading'
    elseif self.step == 'loading' then
        if not Finished(saves) then return end
        Seen.loaded = saves:GetOperationStatus()
        E.RestoreSaveData(true)
        local stats = Stats()
        Seen.statistics = table.concat({ stats:GetCompletionTime(), tostring(stats:ArePrimaryObjectivesComplete()),
            stats:GetXPEarned(), stats:GetNumSalvageNodesCollected(), stats:GetTotalKraalFightersDestroyed(),
            tostring(stats:IsIconUnlocked(5)) }, ' ')
        Seen.submitted = board:SubmitScore(1, 95)
        self.step = 'submitting'
    elseif self.step == 'submitting' then
        if board:GetStatus() == 0 then return end
        Seen.read = board:ReadScoresUser(1)
        self.step = 'reading'
    elseif self.step == 'reading' then
        if board:IsReadingScores() then return end
        Seen.board = board:GetStatus()
        local rows = {}
        for row = 0, board:GetMaxRows() - 1 do
            if board:IsRowValid(row) then
                rows[#rows + 1] = board:GetRowRank(row) .. ':' .. board:GetRowOnlineName(row) .. ':' ..
                    board:GetRowCompletionTime(row)
            end
        end
        Seen.rows = table.concat(rows, ' ')
        Seen.rank = board:GetUserRank()
        E.AchievementManager_Instance():LoadAchievementData()
        self.step = 'achievements'
    elseif self.step == 'achievements' then
        local achievements = E.AchievementManager_Instance()
        if not achievements:IsInitialized() then return end
        Seen.unlocked = achievements:UnlockAchievement('Pilot')
        Seen.again = achievements:UnlockAchievement('Pilot')
        self.step = 'done'
    end
end
)";

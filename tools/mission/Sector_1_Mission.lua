-- The mission of Sector_1: destroy the three raiders. Hits take the shot's damage off the hit
-- craft's "HitPoints" (of its "MaxHitPoints"; the player's craft's shield takes it first); at 0 a raider dies (its "Alive" 0, disabled, an explosion), its kill and
-- XP are counted in the mission's statistics and its bounty paid in credits. Leaving or
-- entering "StartZone" starts the attack and its clock; entering "Objective2" saves slot 0, unless
-- the level started there (again, after a loss: slot 0 holds that checkpoint already). Three
-- kills win the mission; the loss of the player's craft fails it, and the level starts again at
-- the last checkpoint with what slot 0 saved there and the mission's progress kept: the raiders
-- destroyed stay destroyed (their kills, XP and bounties counted again over the save's), the
-- attack's clock runs on, and the HUD opens with "Checkpoint" (the global HudOpening) instead of
-- the mission's opening line. The global HudObjective holds the current objective for the HUD,
-- HudDebrief the win screen's lines once the mission is won; Sector_1_Progress carries the
-- progress from the lost level to the one started again.
Sector_1_Mission = {}
Sector_1_Mission.__index = Sector_1_Mission

-- The raiders and the credits each one's destruction pays.
Sector_1_Mission.Bounties = { Raider1 = 100, Raider2 = 150, Raider3 = 200 }
Sector_1_Mission.KillXP = 50
Sector_1_Mission.RaiderHealth = 30
Sector_1_Mission.PlayerHealth = 100
-- The statistics and campaign entry of the mission, the slot it saves to, its achievement.
Sector_1_Mission.MissionName = "Sector1StoryMission1"
Sector_1_Mission.SaveSlot = 0
Sector_1_Mission.Achievement = "Pilot"
Sector_1_Mission.InventoryName = "FCP_Inventory"
-- The checkpoint whose entering saves.
Sector_1_Mission.Objective = "Objective2"
-- A destroyed craft's explosion: its particle system, and its sound in the sound project.
Sector_1_Mission.ExplosionAsset = "Explosion"
Sector_1_Mission.SoundProject = "Default"
Sector_1_Mission.ExplosionSound = "Default/Explosion"
-- How long a notice shows, and how long the lost craft's explosion plays before the reload.
Sector_1_Mission.NoticeSeconds = 3
Sector_1_Mission.FailSeconds = 2

-- A craft lost (below).
local Explode

function Sector_1_Mission:New()
    return setmetatable({}, self)
end

function Sector_1_Mission:Initialize()
    self.started = false
    self.saveTaken = false
    self.state = "running"
    self.attacking = false
    self.clock = 0
    self.kills = 0
    self.saved = false
    self.saving = false
    self.failTimer = 0
    self.earned = 0
    self.craft = {}
    HudDebrief = nil
end

-- A notice on the primary notifier: the text (its "$(...)" tokens localised) for a while.
local function Notify(text)
    local ui = Engine.GetUIManager()
    local args = Engine.GetSendEventArgs()
    if ui == nil or args == nil then return end
    args:Reset()
    args:AddString(text)
    for _ = 1, 4 do args:AddInt(0) end
    args:AddFloat(Sector_1_Mission.NoticeSeconds)
    for _ = 1, 3 do args:AddInt(0) end
    Engine.SendEvent(ui:GetChannelName(), "UINotification")
    args:Reset()
end

local function Stats()
    local manager = Engine.GetStatsManager()
    return manager ~= nil and Engine.CastToVRLevelStats(manager:GetLevelStats(Sector_1_Mission.MissionName)) or nil
end

-- True once the save manager's operation has ended; a question asked meanwhile is answered as
-- a player would: yes to an overwrite, no to a slot of another user or a damaged one.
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

-- A craft of the mission: its handle, net variables "Alive" (first, as the radar reads it),
-- "HitPoints" and "MaxHitPoints" (the reticle's bar under its bracket reads both), and its hits
-- heard on its channel. Nil when it is not in the level.
function Sector_1_Mission:AddCraft(name, health, bounty)
    local handle = Engine.GetSceneManager():GetEntityFromLookup(name)
    local craft = Engine.CastToFlightCharacterEntity(handle)
    if craft == nil then return nil end
    local entry = { name = name, handle = handle, craft = craft, bounty = bounty }
    entry.alive = craft:CreateNetVarInt("Alive", 1)
    entry.health = craft:CreateNetVarFloat("HitPoints", health)
    local full = craft:CreateNetVarFloat("MaxHitPoints", health)
    craft:SetNetVarInt(entry.alive, 1)
    craft:SetNetVarFloat(entry.health, health)
    craft:SetNetVarFloat(full, health)
    self.craft[craft:GetChannelName()] = entry
    Engine.RegisterEventHandler(craft:GetChannelName(), "OnProjectileCollisionDetected")
    return entry
end

function Sector_1_Mission:Start()
    local scene = Engine.GetSceneManager()
    local objective = Engine.CastToEntity(scene:GetEntityFromLookup(self.Objective))
    local zone = Engine.CastToEntity(scene:GetEntityFromLookup("StartZone"))
    self.player = self:AddCraft("Player1", self.PlayerHealth, nil)
    if self.player == nil or objective == nil then return false end
    self.player.isPlayer = true
    self.player.maxShield = self.player.craft:CreateNetVarFloat("MaxShield", 0)
    self.player.shield = self.player.craft:CreateNetVarFloat("CurrentShield", 0)
    self.player.craft:SetNetVarFloat(self.player.maxShield, 0)
    self.player.craft:SetNetVarFloat(self.player.shield, 0)
    self.player.fittedShield = 0
    for name, bounty in pairs(self.Bounties) do
        self:AddCraft(name, self.RaiderHealth, bounty)
    end
    self.objectiveChannel = objective:GetChannelName()
    Engine.RegisterEventHandler(self.objectiveChannel, "Entered")
    if zone ~= nil then
        self.zoneChannel = zone:GetChannelName()
        Engine.RegisterEventHandler(self.zoneChannel, "Entered")
        Engine.RegisterEventHandler(self.zoneChannel, "Exited")
    end
    -- Started at the objective, the level begins where slot 0 was saved: it is not saved again.
    local _, _, checkpoint = Engine.GetMissionInfo()
    self.saved = checkpoint == self.Objective
    self.saveTaken = self.saved
    self:KeepProgress(checkpoint)
    self:ShowObjective()
    -- The live statistics become this mission's, so that its saves name it.
    local manager = Engine.GetStatsManager()
    if manager ~= nil then manager:RestoreLevelStats() end
    local stats = Stats()
    if stats ~= nil then
        stats:SetNumPrimaryObjectives(1)
        stats:SetNumBonusObjectives(1)
    end
    return true
end

-- A level started again after a loss takes the progress the lost one left for its checkpoint:
-- the raiders destroyed are gone again, their kills and bounties counted, the attack's clock
-- kept. Any other start begins the mission afresh.
function Sector_1_Mission:KeepProgress(checkpoint)
    local progress = Sector_1_Progress
    Sector_1_Progress = nil
    HudOpening = nil
    if progress == nil or progress.checkpoint ~= checkpoint then return end
    for name, inSave in pairs(progress.destroyed) do
        for _, entry in pairs(self.craft) do
            if entry.name == name and not entry.isPlayer then
                Explode(entry, false)
                entry.inSave = inSave
                self.kills = self.kills + 1
            end
        end
    end
    self.earned = progress.earned
    self.attacking = progress.attacking
    self.clock = progress.clock
end

-- The objective line: the raiders destroyed of all, or the mission's end.
function Sector_1_Mission:ShowObjective()
    local total = 0
    for _ in pairs(self.Bounties) do total = total + 1 end
    if self.kills >= total then
        HudObjective = "$(OBJECTIVE_DONE)"
    else
        HudObjective = "$(OBJECTIVE_RAIDERS) " .. self.kills .. "/" .. total
    end
end

-- The player's shield ("MaxShield", "CurrentShield"): the inventory's shield bonus (the fitted
-- shield's and droid's) as a share of the craft's full health. A shield fitted or changed comes
-- charged.
function Sector_1_Mission:FitShield()
    local entry = self.player
    local inventory = Engine.CastToInventoryEntity(Engine.GetSceneManager():GetEntityFromLookup(self.InventoryName))
    local bonus = inventory ~= nil and inventory:GetCurrentShieldBonus() or 0
    local shield = math.max(0, bonus) * self.PlayerHealth
    if shield == entry.fittedShield then return end
    entry.fittedShield = shield
    entry.craft:SetNetVarFloat(entry.maxShield, shield)
    entry.craft:SetNetVarFloat(entry.shield, shield)
end

function Sector_1_Mission:StartAttack()
    if self.attacking then return end
    self.attacking = true
    self.clock = 0
    Notify("$(MISSION_ATTACK)")
end

-- A craft is lost: "Alive" 0, disabled, an explosion seen and heard where it was (unless it was
-- lost before the level started again), its hits no longer heard.
Explode = function(entry, seen)
    local craft = entry.craft
    craft:SetNetVarInt(entry.alive, 0)
    if seen then
        local world = Engine.Matrix()
        craft:GetWorldMatrix(world)
        Engine.CreateParticleEffect(Sector_1_Mission.ExplosionAsset, world)
        Engine.PlaySound(Sector_1_Mission.SoundProject, entry.handle, Sector_1_Mission.ExplosionSound)
    end
    craft:Enable(false)
    Engine.UnregisterEventHandler(craft:GetChannelName(), "OnProjectileCollisionDetected")
end

-- A raider's kill counted in the statistics and its bounty paid.
function Sector_1_Mission:Reward(entry)
    local stats = Stats()
    if stats ~= nil then
        stats:IncrementNumKraalFightersDestroyed(0)
        stats:AddXP(self.KillXP)
    end
    local inventory = Engine.CastToInventoryEntity(Engine.GetSceneManager():GetEntityFromLookup(self.InventoryName))
    if inventory ~= nil then inventory:AddCredits(entry.bounty) end
    return stats
end

function Sector_1_Mission:RaiderDestroyed(entry)
    Explode(entry, true)
    self.kills = self.kills + 1
    -- A kill before the save was taken is in it.
    entry.inSave = not self.saveTaken
    local stats = self:Reward(entry)
    self.earned = self.earned + entry.bounty
    self:ShowObjective()
    local total = 0
    for _ in pairs(self.Bounties) do total = total + 1 end
    if self.kills < total then
        Notify("$(MISSION_KILL)")
        return
    end
    self:Win(stats)
end

-- The mission won: the notice, the objective, the time, the win screen and its lines, the
-- achievement and the campaign entry completed.
function Sector_1_Mission:Win(stats)
    self.state = "won"
    Notify("$(MISSION_WON)")
    local seconds = math.floor(self.clock)
    HudDebrief = {
        "$(DEBRIEF_KILLS) " .. self.kills,
        "$(DEBRIEF_CREDITS) " .. self.earned,
        "$(DEBRIEF_XP) " .. self.kills * self.KillXP,
        "$(DEBRIEF_TIME) " .. string.format("%d:%02d", math.floor(seconds / 60), seconds % 60),
    }
    if stats ~= nil then
        stats:SetPrimaryObjectiveComplete(0, true)
        stats:SetCompletionTime(seconds)
    end
    local ui = Engine.GetUIManager()
    local machine = ui ~= nil and ui:GetStateMachine() or nil
    if machine ~= nil then
        local won = machine:GetLink(machine:GetCurrentState(), "Won")
        if won ~= nil then machine:FollowLink(won) end
    end
    Engine.AchievementManager_Instance():UnlockAchievement(self.Achievement)
    local progression = Engine.GetProgressionManager()
    local selection = progression ~= nil and progression:GetLevelSelection(self.MissionName) or nil
    if selection ~= nil then
        selection:SetIsComplete(true)
        progression:DetermineAllStatus()
    end
end

function Sector_1_Mission:PlayerLost()
    Explode(self.player, true)
    self.state = "failed"
    self.failTimer = self.FailSeconds
    Notify("$(MISSION_FAILED)")
end

function Sector_1_Mission:OnHit(entry)
    -- The block holds the hit craft's handle, then the shot.
    local args = Engine.GetReceiveEventArgs()
    args:GetEntityHandle()
    local shot = args:GetProjectile()
    if shot == nil or entry.craft:GetNetVarInt(entry.alive) == 0 then return end
    -- Raiders do not hurt one another.
    local shooter = shot.m_pOwner ~= nil and Engine.CastToEntity(shot.m_pOwner) or nil
    local owner = shooter ~= nil and self.craft[shooter:GetChannelName()] or nil
    if owner ~= nil and not owner.isPlayer and not entry.isPlayer then return end
    local damage = shot.m_adjustedDamage
    -- The HUD shows where a hit on the player came from.
    if entry.isPlayer and shooter ~= nil then
        local from = Engine.Vector()
        shooter:GetPosition(from)
        HudHitFrom = {from:GetX(), from:GetY(), from:GetZ()}
    end
    if entry.shield ~= nil then
        local shield = entry.craft:GetNetVarFloat(entry.shield)
        local taken = math.min(shield, damage)
        entry.craft:SetNetVarFloat(entry.shield, shield - taken)
        damage = damage - taken
    end
    local health = math.max(0, entry.craft:GetNetVarFloat(entry.health) - damage)
    entry.craft:SetNetVarFloat(entry.health, health)
    if health > 0 or self.state ~= "running" then return end
    if entry.isPlayer then self:PlayerLost() else self:RaiderDestroyed(entry) end
end

-- Slot 0 saved with the live game; the notice once the save is done.
function Sector_1_Mission:Save()
    local stats = Stats()
    if stats ~= nil then stats:SetBonusObjectiveComplete(0, true) end
    local saves = Engine.GetSaveDataManager()
    saves:SetSaveSlot(self.SaveSlot)
    Engine.PrepareSaveData()
    saves:PerformSave()
    self.saving = true
    self.saveTaken = true
end

function Sector_1_Mission:OnEvent(channel, event)
    if event == "OnProjectileCollisionDetected" then
        local entry = self.craft[channel]
        if entry ~= nil then self:OnHit(entry) end
    elseif channel == self.objectiveChannel and event == "Entered" then
        if self.state == "running" and not self.saved and not self.saving then self:Save() end
    elseif channel == self.zoneChannel then
        self:StartAttack()
    end
end

-- The level again from the game's current checkpoint; it keeps what the live game holds.
local function ReloadLevel()
    local game = Engine.CastToEntity(Engine.GetGameEntityHandle())
    if game == nil then return end
    local args = Engine.GetSendEventArgs()
    args:Reset()
    args:AddEntityHandle(Engine.GetGameEntityHandle())
    Engine.SendEvent(game:GetChannelName(), "ReloadLevel")
    args:Reset()
end

-- The progress the level started again takes: the raiders destroyed (whether the save holds
-- their kills), the bounties earned, the attack and its clock, and the HUD's opening line.
function Sector_1_Mission:LeaveProgress()
    local _, _, checkpoint = Engine.GetMissionInfo()
    local destroyed = {}
    for _, entry in pairs(self.craft) do
        if not entry.isPlayer and entry.craft:GetNetVarInt(entry.alive) == 0 then
            destroyed[entry.name] = entry.inSave == true
        end
    end
    Sector_1_Progress = {
        checkpoint = checkpoint, destroyed = destroyed, earned = self.earned, attacking = self.attacking,
        clock = self.clock,
    }
    HudOpening = "$(MISSION_CHECKPOINT)"
end

-- After the explosion: slot 0 loaded and applied when this run saved it, the kills the save
-- does not hold counted again over it, then the reload.
function Sector_1_Mission:Fail(dt, saves)
    if self.state == "failed" then
        self.failTimer = self.failTimer - dt
        if self.failTimer > 0 or self.saving then return end
        if self.saved then
            saves:SetSaveSlot(self.SaveSlot)
            saves:PerformLoad()
            self.state = "loading"
            return
        end
        self.state = "reloading"
    elseif self.state == "loading" then
        if not Finished(saves) then return end
        if saves:GetOperationStatus() == saves:GetStatusSuccess() then
            Engine.RestoreSaveData(true)
            for _, entry in pairs(self.craft) do
                if not entry.isPlayer and entry.craft:GetNetVarInt(entry.alive) == 0 and not entry.inSave then
                    self:Reward(entry)
                end
            end
        end
        self.state = "reloading"
    end
    if self.state == "reloading" then
        self.state = "done"
        self:LeaveProgress()
        ReloadLevel()
    end
end

function Sector_1_Mission:Tick(dt)
    if not self.started then
        if not self:Start() then return end
        self.started = true
    end
    self:FitShield()
    if self.attacking and self.state == "running" then self.clock = self.clock + dt end
    local saves = Engine.GetSaveDataManager()
    if self.saving and Finished(saves) then
        self.saving = false
        self.saved = saves:GetOperationStatus() == saves:GetStatusSuccess()
        if self.saved then Notify("$(MISSION_SAVED)") end
    end
    self:Fail(dt, saves)
end

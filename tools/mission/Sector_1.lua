-- The level script of Sector_1. On its first frame of the running level it starts the match and
-- the HUD and buys the shield on sale when the player may; from then on the player flies.
Sector_1 = {}
Sector_1.__index = Sector_1

function Sector_1:New()
    return setmetatable({}, self)
end

-- The player's team, the AI's team, the shield on sale and the rank and mission keys its
-- conditions read.
Sector_1.PlayerTeam = 1
Sector_1.AITeam = 2
Sector_1.ShopShield = "HeavyShield_Lv2"
Sector_1.RankKey = "Player\\Rank"
Sector_1.MissionsKey = "Missions"

function Sector_1:Initialize()
    self.hudStarted = false
end

-- The match and the HUD: the checkpoint becomes the player team's spawn point and the player's
-- craft spawns there; the player's craft and every AI craft join their teams as flight targets,
-- alive by their net variable "Alive"; then the UI script shows the HUD.
function Sector_1:StartHud()
    local scene = Engine.GetSceneManager()
    local scenario = Engine.CastToScenarioManager(scene:GetEntityFromLookup("VR Scenario Manager"))
    if scenario == nil then return end
    local _, _, checkpoint = Engine.GetMissionInfo()
    scenario:SetLocalPlayerTeam(self.PlayerTeam)
    scenario:RegisterSpawnPoint(checkpoint, self.PlayerTeam)
    if Engine.GetLocalPlayerCharacter() == nil and not Engine.IsNetworkConnected() then
        Engine.CreateLocalAvatar()
    end

    local localPlayer = Engine.GetLocalPlayerCharacter()
    for i = 0, scene:GetNumCharacterEntities() - 1 do
        local handle = scene:GetCharacterEntityHandleByIndex(i)
        local craft = Engine.CastToFlightCharacterEntity(handle)
        local player = craft ~= nil and craft:GetPlayer() or nil
        local isLocal = localPlayer ~= nil and Engine.IsSameEntityHandle(handle, localPlayer)
        if craft ~= nil and (isLocal or (player ~= nil and player:GetPlayerType() == Engine.PlayerAI)) then
            scenario:AssignPlayerToTeam(handle, isLocal and self.PlayerTeam or self.AITeam, Engine.TARGET_TYPE_FLIGHT)
            craft:SetNetVarInt(craft:CreateNetVarInt("Alive", 1), 1)
        end
    end

    Engine.GetUIManager():SetupUIScript("HudStates", "HudScript")
end

-- The shield on sale, bought and fitted when the player does not own it and may buy it.
function Sector_1:BuyShield()
    local scene = Engine.GetSceneManager()
    local inventory = Engine.CastToInventoryEntity(scene:GetEntityFromLookup("FCP_Inventory"))
    local handle = scene:GetEntityFromLookup(self.ShopShield)
    local shield = Engine.CastToShieldInventoryItemEntity(handle)
    if inventory == nil or shield == nil then return end
    if shield:IsPurchased(inventory) or not shield:CanPurchase(inventory, self.RankKey, self.MissionsKey) then return end
    inventory:SubtractCredits(shield:GetItem().m_cost)
    inventory:Add(handle)
    inventory:SetCurrentShield(shield)
end

function Sector_1:Tick(dt)
    if self.hudStarted then return end
    self.hudStarted = true
    self:StartHud()
    self:BuyShield()
end

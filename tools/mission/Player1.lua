-- The object script of the player's craft, Player1: it flies the craft from the attack-mode
-- actions, fires the light gun and the heavy weapon from the craft's energy, and locks on to
-- the enemies under the reticle; the heavy weapon fired at full lock is a volley.
FCP_CharacterEntity_Object = {}
FCP_CharacterEntity_Object.__index = FCP_CharacterEntity_Object

-- The level's weapons and their two shots.
FCP_CharacterEntity_Object.WeaponsName = "AttackWeapons"
FCP_CharacterEntity_Object.LightShot = "AttackLight"
FCP_CharacterEntity_Object.HeavyShot = "AttackHeavy"
-- The energy every shot is paid from, and what comes back each second.
FCP_CharacterEntity_Object.MaxEnergy = 100
FCP_CharacterEntity_Object.EnergyRecharge = 10
-- The seconds between light shots, and between heavy shots fired by hand.
FCP_CharacterEntity_Object.LightInterval = 0.2
FCP_CharacterEntity_Object.HeavyInterval = 1
-- Lock-on candidates: flight craft of other teams under the reticle, within the range and
-- the cone of that cosine; a volley flies at up to this many of them.
FCP_CharacterEntity_Object.TargetKinds = 2
FCP_CharacterEntity_Object.TargetRange = 1500
FCP_CharacterEntity_Object.TargetCosine = 0.9
FCP_CharacterEntity_Object.VolleyTargets = 4

function FCP_CharacterEntity_Object:New()
    return setmetatable({}, self)
end

function FCP_CharacterEntity_Object:Initialize()
    self.energy = self.MaxEnergy
    self.lightReload = 0
    self.heavyReload = 0
    self.weapons = nil
    self:FitWeaponPod()
end

-- At level start: the weapon pod, made from its template into attachment slot 0, rides on
-- the craft's left hardpoint.
function FCP_CharacterEntity_Object:FitWeaponPod()
    local craft = Engine.CastToCharacterEntity(Engine.GetCurrentCharacterHandle())
    if craft == nil then return end
    local pod = craft:CreateAttachment(0, "WeaponPod", "Player1_Pod")
    if pod == nil then return end
    craft:AttachObject(pod, nil, "Hardpoint_L")
end

-- An action's analog value for the local player on every device its bindings name, at most 1.
local function ActionValue(action)
    return math.min(Engine.GetPlayerKeyAnalogValue(action, Engine.GetPlayer(0)), 1)
end

local function ActionPressed(action)
    return Engine.GetPlayerKeyPressed(action, Engine.GetPlayer(0))
end

local function ActionDown(action)
    return Engine.GetPlayerKeyDown(action, Engine.GetPlayer(0))
end

-- True while the entity lives: it exists, is enabled and its "Alive" is not 0.
local function Alive(handle)
    local entity = handle ~= nil and Engine.CastToEntity(handle) or nil
    if entity == nil or not entity:IsEnabled() then return false end
    return entity:GetNetVarHandle("Alive") < 0 or entity:GetNetVarInt("Alive") ~= 0
end

function FCP_CharacterEntity_Object:Weapons()
    if self.weapons == nil then
        self.weapons = Engine.CastToProjectileManagerEntity(
            Engine.GetSceneManager():GetEntityFromLookup(self.WeaponsName))
    end
    return self.weapons
end

-- Fires the shot type at the target (nil: straight ahead) when the energy pays its cost, and
-- pays it; the number of shots fired.
function FCP_CharacterEntity_Object:Fire(handle, shot, maxTargets, target, lock)
    local weapons = self:Weapons()
    if weapons == nil then return 0 end
    local cost = weapons:GetProjectileCost(shot, handle)
    if self.energy < cost then return 0 end
    local fired = weapons:FireWeapon(shot, handle, maxTargets, nil, target, lock)
    if fired > 0 then self.energy = self.energy - cost end
    return fired
end

-- "Attack_ChangeTarget" locks on to the next enemy under the reticle after the current one
-- (the first when there is none); the lock builds up each tick until it is full. That next
-- enemy, while it is not the locked one, is the craft's next lock target, which the HUD
-- brackets with its distance.
function FCP_CharacterEntity_Object:Target(dt, handle, craft)
    local locked = craft:GetLockTarget()
    if locked ~= nil and not Alive(locked) then
        craft:ClearLockTarget()
        locked = nil
    end
    local found = {Engine.GetEnemiesUnderReticule(handle, self.TargetKinds, self.TargetRange, self.TargetCosine)}
    local next = found[1]
    for i = 1, #found - 1 do
        if locked ~= nil and Engine.IsSameEntityHandle(found[i], locked) then next = found[i + 1] end
    end
    if ActionPressed("Attack_ChangeTarget") and next ~= nil then
        craft:SetLockTarget(next)
        locked = next
    end
    if next ~= nil and not (locked ~= nil and Engine.IsSameEntityHandle(next, locked)) then
        craft:SetNextLockTarget(next)
    else
        craft:ClearNextLockTarget()
    end
    if locked ~= nil then craft:LockOnTarget(dt) end
end

-- "Attack_FireWeapon2": at full lock the heavy weapon's volley at up to VolleyTargets of the
-- locked enemies, after which the lock starts again (the lock's build-up paces the volleys);
-- otherwise one heavy shot at the locked enemy (or ahead), at most one each HeavyInterval.
function FCP_CharacterEntity_Object:FireHeavy(handle, craft)
    local locked = craft:GetLockTarget()
    local lock = locked ~= nil and craft:GetLockAmount() or 0
    if lock >= 1 then
        if self:Fire(handle, self.HeavyShot, self.VolleyTargets, locked, 1) > 0 then craft:SetLockTarget(locked) end
    elseif self.heavyReload <= 0 and self:Fire(handle, self.HeavyShot, 1, locked, lock) > 0 then
        self.heavyReload = self.HeavyInterval
    end
end

-- Each tick the attack-mode actions fly the craft: in its frame a positive x turn lowers the
-- nose, y turns it right and z rolls it left; thrust drives it forward, brake slows it.
-- "Attack_FireWeapon1" fires the light gun while held, "Attack_FireWeapon2" the heavy weapon.
function FCP_CharacterEntity_Object:Tick(dt)
    local handle = Engine.GetCurrentCharacterHandle()
    local craft = Engine.CastToFlightCharacterEntity(handle)
    if craft == nil or not Alive(handle) then return end
    self.energy = math.min(self.MaxEnergy, self.energy + self.EnergyRecharge * dt)
    self.lightReload = self.lightReload - dt
    self.heavyReload = self.heavyReload - dt
    if ActionDown("Attack_FireWeapon1") and self.lightReload <= 0 and
        self:Fire(handle, self.LightShot, 1, nil, 0) > 0 then
        self.lightReload = self.LightInterval
    end
    self:Target(dt, handle, craft)
    if ActionPressed("Attack_FireWeapon2") then self:FireHeavy(handle, craft) end
    -- The player's "InvertYAxis" (Options) swaps the nose's up and down.
    local pitch = ActionValue("Attack_PitchDown") - ActionValue("Attack_PitchUp")
    if Engine.GetRegistryBool("Shared_Game_Data\\Options\\InvertYAxis") then pitch = -pitch end
    craft:SetInputAngles(pitch,
                         ActionValue("Attack_TurnRight") - ActionValue("Attack_TurnLeft"),
                         ActionValue("Attack_RollLeft") - ActionValue("Attack_RollRight"))
    craft:SetInputMovement(0, 0, ActionValue("Attack_Thrust"))
    craft:SetBrake(ActionValue("Attack_Brake"))
end

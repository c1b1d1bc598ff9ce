-- The AI decision script of the raider craft: it engages the player's craft "Player1" once it
-- comes near (or hits it), fires its light shot whenever a shot fired now would pass close by
-- it, and flees for a while when a hit leaves it low on health.
Raider = {}
Raider.__index = Raider

-- The raiders' guns and their light shot, how close a shot must pass to be worth firing and
-- the seconds between shots.
Raider.WeaponsName = "RaiderWeapons"
Raider.ShotName = "RaiderLight"
Raider.ShotMargin = 3
Raider.ShotInterval = 0.5
-- It engages within this distance of the player's craft or once hurt, and gives up past the
-- second; it looks again this often.
Raider.AgroDistance = 1000
Raider.DisengageDistance = 2000
Raider.EvaluateSeconds = 0.5
-- A hit that leaves at most this share of its first health makes it flee for the seconds.
Raider.EvadeShare = 0.5
Raider.EvadeSeconds = 2

function Raider:New() return setmetatable({}, self) end

function Raider:Initialize()
    self.target = nil
    self.weapons = nil
    self.shotSpeed = 0
    self.reload = 0
    self.engaged = false
    self.evading = 0
    self.health = nil
    self.fullHealth = nil
end

-- The target, the weapons and the aggression rules; false until both exist.
function Raider:Start(craft)
    local scene = Engine.GetSceneManager()
    self.target = scene:GetEntityFromLookup("Player1")
    self.weapons = Engine.CastToProjectileManagerEntity(scene:GetEntityFromLookup(self.WeaponsName))
    if self.target == nil or self.weapons == nil then
        self.target = nil
        return false
    end
    self.shotSpeed = self.weapons:GetProjectileMuzzleSpeed(self.ShotName)
    craft:SetAgroCond_Proximity(self.AgroDistance)
    craft:SetAgroCond_Damage(0)
    craft:SetDisengageCond_Proximity(self.DisengageDistance)
    craft:SetTargetEvaluationTimer(self.EvaluateSeconds)
    return true
end

-- Reads the craft's "HitPoints" (kept by the mission): damage since the last tick counts towards
-- its aggression, and a hit that leaves it low starts the flight away from the target.
function Raider:Hurt(craft)
    if craft:GetNetVarHandle("HitPoints") < 0 then return end
    local health = craft:GetNetVarFloat("HitPoints")
    if self.fullHealth == nil then
        self.fullHealth = health
        self.health = health
    end
    if health < self.health then
        craft:SetAgroCond_AccumulateDamage(self.health - health)
        if health > 0 and health <= self.fullHealth * self.EvadeShare and self.evading <= 0 then
            self.evading = self.EvadeSeconds
            craft:InitSteerToFleeTargetEntity(self.target)
        end
    end
    self.health = health
end

function Raider:Tick(dt)
    local handle = Engine.GetCurrentCharacterHandle()
    local craft = Engine.CastToFlightCharacterEntity(handle)
    if craft == nil or not craft:IsEnabled() then return end
    if self.target == nil and not self:Start(craft) then return end
    self:Hurt(craft)
    craft:Tick_TargetTimer(dt)
    local engaged = craft:EvaluateAgro(self.engaged or self.evading > 0)
    if engaged and not self.engaged then craft:InitSteerToEngageTargetEntity(self.target) end
    self.engaged = engaged
    if not engaged then
        self.evading = 0
        craft:SetInputAngles(0, 0, 0)
        craft:SetInputMovement(0, 0, 0)
        return
    end
    if self.evading > 0 then
        self.evading = self.evading - dt
        craft:SteerToFleeTargetEntity(dt)
        if self.evading <= 0 then craft:InitSteerToEngageTargetEntity(self.target) end
        return
    end
    craft:SteerToEngageTargetEntity(dt, self.shotSpeed)
    self.reload = self.reload - dt
    if self.reload <= 0 and craft:EvaluateWeaponsFire(self.target, self.ShotMargin, self.shotSpeed) then
        self.weapons:FireWeapon(self.ShotName, handle, 1, nil, self.target)
        self.reload = self.ShotInterval
    end
end

-- The AI decision script of the raider craft: it engages the player's craft "Player1" and fires
-- its light shot whenever a shot fired now would pass close by it.
Raider = {}
Raider.__index = Raider

-- The light shot of the level's weapons, how close a shot must pass to be worth firing, the
-- seconds between shots, and how far ahead of the craft's centre a shot leaves.
Raider.WeaponsName = "AttackWeapons"
Raider.ShotName = "AttackLight"
Raider.ShotMargin = 3
Raider.ShotInterval = 0.25
Raider.MuzzleAhead = 4

function Raider:New() return setmetatable({}, self) end

function Raider:Initialize()
    self.target = nil
    self.weapons = nil
    self.shotSpeed = 0
    self.reload = 0
end

-- One light shot from the craft's nose along its look, owned by the craft, at the target.
function Raider:FireWeapon(handle, craft)
    local muzzle, look, at = Engine.Matrix(), Engine.Vector(), Engine.Vector()
    craft:GetWorldMatrix(muzzle)
    muzzle:GetLook(look)
    muzzle:GetTranslation(at)
    muzzle:SetTranslation(at:GetX() + look:GetX() * self.MuzzleAhead, at:GetY() + look:GetY() * self.MuzzleAhead,
                          at:GetZ() + look:GetZ() * self.MuzzleAhead)
    self.weapons:FireProjectile(self.ShotName, muzzle, 1, handle, nil, self.target)
end

function Raider:Tick(dt)
    local handle = Engine.GetCurrentCharacterHandle()
    local craft = Engine.CastToFlightCharacterEntity(handle)
    if craft == nil then return end
    if self.target == nil then
        local scene = Engine.GetSceneManager()
        self.target = scene:GetEntityFromLookup("Player1")
        self.weapons = Engine.CastToProjectileManagerEntity(scene:GetEntityFromLookup(self.WeaponsName))
        if self.target == nil or self.weapons == nil then
            self.target = nil
            return
        end
        self.shotSpeed = self.weapons:GetProjectileMuzzleSpeed(self.ShotName)
        craft:InitSteerToEngageTargetEntity(self.target)
    end
    craft:SteerToEngageTargetEntity(dt, self.shotSpeed)
    self.reload = self.reload - dt
    if self.reload <= 0 and craft:EvaluateWeaponsFire(self.target, self.ShotMargin, self.shotSpeed) then
        self:FireWeapon(handle, craft)
        self.reload = self.ShotInterval
    end
end

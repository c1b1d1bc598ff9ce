-- The level script of Sector_1. On its first frame of the running level it restarts the
-- sparks, tints the hull, draws a beam from the hull to Player1 and turns Player1 to the hull,
-- which fires its attack weapons on the next frame. It hears the hull's projectile hits and
-- keeps the last shot's damage.
Sector_1 = {}
Sector_1.__index = Sector_1

function Sector_1:New()
    return setmetatable({}, self)
end

function Sector_1:Initialize()
    self.started = false
end

function Sector_1:Tick(dt)
    if self.weapons ~= nil then
        -- A frame later Player1 faces the hull: it fires its light shot.
        ShotsFired = self.weapons:FireWeapon("AttackLight", self.playerHandle, 1)
        self.weapons = nil
        LevelScriptStarted = true
    end
    if self.started then return end
    local scene = Engine.GetSceneManager()
    local hullHandle = scene:GetEntityFromLookup("Hull")
    local playerHandle = scene:GetEntityFromLookup("Player1")
    local hull = Engine.CastToModelEntity(hullHandle)
    local player = Engine.CastToCharacterEntity(playerHandle)
    local weapons = Engine.CastToProjectileManagerEntity(scene:GetEntityFromLookup("AttackWeapons"))
    if hull == nil or player == nil or weapons == nil then return end
    self.started = true

    local sparks = Engine.CastToParticleEmitterEntity(Engine.GetParticleEmitterEntityByName("Sparks"))
    if sparks ~= nil then
        sparks:Stop()
        sparks:Start()
    end

    hull:SetColor0(1.0, 0.55, 0.3)

    local from, to = Engine.Vector(), Engine.Vector()
    hull:GetPosition(from)
    player:GetPosition(to)
    HullBeam = Engine.CreateBeamEffect(from, to, 0.05)

    Engine.RegisterEventHandler(hull:GetChannelName(), "OnProjectileCollisionDetected")
    local facing = Engine.Matrix()
    Engine.GetMatrixPointingAtEntity(facing, hull, player)
    Engine.RespawnCharacter(player, facing)
    self.weapons = weapons
    self.playerHandle = playerHandle
end

function Sector_1:OnEvent(channel, event)
    if event ~= "OnProjectileCollisionDetected" then return end
    local args = Engine.GetReceiveEventArgs()
    args:GetEntityHandle()
    local shot = args:GetProjectile()
    if shot ~= nil then
        HullHits = (HullHits or 0) + 1
        HullDamage = shot.m_adjustedDamage
    end
end

-- The object script of the player's craft, Player1.
FCP_CharacterEntity_Object = {}
FCP_CharacterEntity_Object.__index = FCP_CharacterEntity_Object

function FCP_CharacterEntity_Object:New()
    return setmetatable({}, self)
end

function FCP_CharacterEntity_Object:Initialize()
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

-- Each tick the attack-mode actions fly the craft: in its frame a positive x turn lowers the
-- nose, y turns it right and z rolls it left; thrust drives it forward, brake slows it.
function FCP_CharacterEntity_Object:Tick(dt)
    local craft = Engine.CastToFlightCharacterEntity(Engine.GetCurrentCharacterHandle())
    if craft == nil then return end
    craft:SetInputAngles(ActionValue("Attack_PitchDown") - ActionValue("Attack_PitchUp"),
                         ActionValue("Attack_TurnRight") - ActionValue("Attack_TurnLeft"),
                         ActionValue("Attack_RollLeft") - ActionValue("Attack_RollRight"))
    craft:SetInputMovement(0, 0, ActionValue("Attack_Thrust"))
    craft:SetBrake(ActionValue("Attack_Brake"))
end

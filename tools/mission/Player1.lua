-- The object script of the player's craft "Player1".
Player1 = {}
Player1.__index = Player1

function Player1:New() return setmetatable({}, self) end

-- An action's analog value for the local player on every device its bindings name, at most 1.
local function ActionValue(action)
    return math.min(Engine.GetPlayerKeyAnalogValue(action, Engine.GetPlayer(0)), 1)
end

-- Each tick the attack-mode actions fly the craft: in its frame a positive x turn lowers the
-- nose, y turns it right and z rolls it left; thrust drives it forward, brake slows it.
function Player1:Tick(dt)
    local craft = Engine.CastToFlightCharacterEntity(Engine.GetCurrentCharacterHandle())
    if craft == nil then return end
    craft:SetInputAngles(ActionValue("Attack_PitchDown") - ActionValue("Attack_PitchUp"),
                         ActionValue("Attack_TurnRight") - ActionValue("Attack_TurnLeft"),
                         ActionValue("Attack_RollLeft") - ActionValue("Attack_RollRight"))
    craft:SetInputMovement(0, 0, ActionValue("Attack_Thrust"))
    craft:SetBrake(ActionValue("Attack_Brake"))
end

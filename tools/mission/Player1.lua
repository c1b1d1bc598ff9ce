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

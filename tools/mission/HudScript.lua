-- The UI's object script: the screens are the states of its machine. When the level script
-- starts it, it lays out the HUD under the root frame 1 from the safe rectangle: the radar in
-- its bottom left corner, the reticle with soft lock on the light shot, the mission's opening
-- line on the primary notifier at the top (for OpeningSeconds) with the notices posted to it
-- centred below, the current objective (the global HudObjective the mission keeps) in the top
-- left corner, the craft's hull (its net variable "Health") at the bottom centre, and a blip for
-- every character the scenario knows.
HudScript = {}
HudScript.__index = HudScript

HudScript.FrameId = 1
HudScript.MissionTextId = 10
HudScript.RadarSize = 128
HudScript.RadarInnerSize = 96
HudScript.RadarViewSize = 48
HudScript.NotifierDrop = 24
HudScript.ObjectiveTextId = 11
HudScript.HullTextId = 12
HudScript.OpeningSeconds = 6
-- The hull's colour: green, amber below the first share of full health, red below the second.
HudScript.HullWarning = 0.6
HudScript.HullDanger = 0.3

function HudScript:New() return setmetatable({}, self) end

function HudScript:Initialize()
    local ui = Engine.GetUIManager()
    local top, bottom, left, right = Engine.GetBackBufferSafeRect()
    local hud = ui:FindFrame(self.FrameId) or ui:CreateFrame(self.FrameId)
    if hud == nil then return end

    local radar = ui:GetRadar()
    radar:SetupBGSprite(left, bottom - self.RadarSize, 0, "RadarBackground", 255, 255, 255, 255, self.RadarSize,
                        self.RadarSize, self.RadarInnerSize, self.RadarInnerSize, self.RadarViewSize,
                        self.RadarViewSize)
    hud:AttachFrame(radar:GetFrame())
    radar:SetVisible(true)

    local reticle = ui:GetReticle()
    hud:AttachFrame(reticle:GetFrame())
    reticle:SetVisible(true)
    reticle:SetTexture("Reticle")
    reticle:SetTextureSecondary("ReticleSecondary")
    Engine.Reticle_EnableSoftLock(true, "AttackWeapons", "AttackLight")

    local notifier = ui:GetPrimaryNotifier()
    hud:AttachFrame(notifier:GetFrame())
    notifier:SetPosition((left + right) / 2, top + self.NotifierDrop, 0)
    local text = ui:CreateTextItem(self.MissionTextId, notifier:GetFrame())
    if text ~= nil then
        -- A pooled item keeps the place its last user gave it (the front end's items).
        text:SetPosition(0, 0, 0)
        text:SetupUITextItem("$(MISSION_START)")
        text:SetAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_TOP)
        text:SetColor(255, 220, 120, 255)
    end
    -- The mission's notices: centred on the notifier, below the opening line.
    notifier:SetDefaultTextAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_TOP)
    notifier:SetDefaultNotificationPosition(0, text ~= nil and text:GetTextHeight() or 0, 0)

    self.objective = ui:CreateTextItem(self.ObjectiveTextId, hud)
    if self.objective ~= nil then
        self.objective:SetPosition(left, top, 0)
        self.objective:SetAlignment(Engine.E_GUITEXTHALIGN_LEFT, Engine.E_GUITEXTVALIGN_TOP)
        self.objective:SetColor(150, 220, 255, 255)
        self.objective:SetupUITextItem("")
    end
    self.hull = ui:CreateTextItem(self.HullTextId, hud)
    if self.hull ~= nil then
        self.hull:SetPosition((left + right) / 2, bottom, 0)
        self.hull:SetAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_BOTTOM)
        self.hull:SetLargeFont(true)
        self.hull:SetupUITextItem("")
    end
    self.openingLeft = self.OpeningSeconds
    self.shownObjective = nil
    self.shownHull = nil

    ui:TrackAllCharacters()
end

-- The local player's craft's health and its full health (the first reading); nil without one.
function HudScript:Health()
    local craft = Engine.CastToEntity(Engine.GetLocalPlayerCharacter())
    if craft == nil or craft:GetNetVarHandle("Health") < 0 then return nil end
    local health = craft:GetNetVarFloat("Health")
    if self.fullHealth == nil or health > self.fullHealth then self.fullHealth = health end
    return health, self.fullHealth
end

function HudScript:Tick(dt)
    if self.openingLeft ~= nil and self.openingLeft > 0 then
        self.openingLeft = self.openingLeft - dt
        if self.openingLeft <= 0 then
            local text = Engine.GetUIManager():FindTextItem(self.MissionTextId)
            if text ~= nil then text:SetVisible(false) end
        end
    end
    local objective = HudObjective or ""
    if self.objective ~= nil and objective ~= self.shownObjective then
        self.shownObjective = objective
        self.objective:SetupUITextItem(objective)
    end
    local health, full = self:Health()
    if self.hull ~= nil and health ~= nil then
        local shown = math.ceil(health)
        if shown ~= self.shownHull then
            self.shownHull = shown
            self.hull:SetupUITextItem("$(HUD_HULL) " .. shown)
            local share = full > 0 and health / full or 0
            if share < self.HullDanger then
                self.hull:SetColor(255, 70, 50, 255)
            elseif share < self.HullWarning then
                self.hull:SetColor(255, 190, 60, 255)
            else
                self.hull:SetColor(110, 230, 120, 255)
            end
        end
    end
end

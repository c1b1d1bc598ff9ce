-- The UI's object script: the screens are the states of its machine. When the level script
-- starts it, it lays out the HUD under the root frame 1: the radar in the safe rectangle's
-- bottom left corner, the reticle with soft lock on the light shot, the mission's opening line
-- on the primary notifier at the top with the notices posted to it centred below, and a blip for
-- every character the scenario knows.
HudScript = {}
HudScript.__index = HudScript

HudScript.FrameId = 1
HudScript.MissionTextId = 10
HudScript.RadarSize = 128
HudScript.RadarInnerSize = 96
HudScript.RadarViewSize = 48
HudScript.NotifierDrop = 24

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

    ui:TrackAllCharacters()
end

function HudScript:Tick(dt) end

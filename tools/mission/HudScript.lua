-- The UI's object script: the screens are the states of its machine. When the level script
-- starts it, it lays out the HUD under the root frame 1 from the safe rectangle: the radar in
-- its bottom left corner, the reticle with soft lock on the light shot, the mission's opening
-- line on the primary notifier at the top (for OpeningSeconds) with the notices posted to it
-- centred below, the current objective (the global HudObjective the mission keeps) in the top
-- left corner, the craft's hull (its net variable "Health") at the bottom centre with its shield
-- ("CurrentShield", while "MaxShield" gives it one) above, and a blip for
-- every character the scenario knows. Esc (or the pad's Start) pauses the level under a small
-- menu: Resume, Quit to the front end (through the game's level request) and Quit; Esc or Start
-- again resumes. The menu is chosen as the front end's is: keys, pointer, click. Once the mission
-- is won (the screens' state "UI_WinScreen") the level flies on for WinDelaySeconds, then the win
-- screen shows the lines the mission left in the global HudDebrief, and WinShowSeconds later the
-- game goes back to the front end's menu through the level request. The pause menu and the win
-- screen sit below the top-centre lines, on a dark backdrop.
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
HudScript.ShieldTextId = 13
HudScript.OpeningSeconds = 6
-- The hull's colour: green, amber below the first share of full health, red below the second.
HudScript.HullWarning = 0.6
HudScript.HullDanger = 0.3
-- The pause menu: its frame, title and items, and their spacing.
HudScript.PauseFrameId = 20
HudScript.PauseTitleId = 21
HudScript.ResumeId = 22
HudScript.FrontEndId = 23
HudScript.QuitId = 24
HudScript.PauseBackdropId = 25
HudScript.PauseLineHeight = 36
HudScript.FrontEndLevel = "FrontEnd"
HudScript.FrontEndCheckpoint = "Checkpoint"
-- The pause menu's items: the highlighted one yellow, the others light.
HudScript.PauseActiveColor = {255, 255, 0, 255}
HudScript.PauseInactiveColor = {215, 225, 235, 255}
HudScript.PauseDisabledColor = {110, 110, 110, 255}
-- The win screen: its frame, backdrop, title and lines (ids from WinLineId on, at most
-- WinLineCount), and its timing.
HudScript.WinState = "UI_WinScreen"
HudScript.WinFrameId = 30
HudScript.WinBackdropId = 31
HudScript.WinTitleId = 32
HudScript.WinLineId = 33
HudScript.WinLineCount = 6
HudScript.WinLineHeight = 26
HudScript.WinDelaySeconds = 5
HudScript.WinShowSeconds = 5
-- The panels' backdrop: dark and mostly opaque, so that their lines read over the bright station;
-- its margin around the texts.
HudScript.PanelColor = {10, 14, 24, 200}
HudScript.PanelMargin = 16

local PauseItems = {
    {HudScript.ResumeId, "$(PAUSE_RESUME)"},
    {HudScript.FrontEndId, "$(PAUSE_FRONT_END)"},
    {HudScript.QuitId, "$(PAUSE_QUIT)"},
}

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
    local lineHeight = text ~= nil and text:GetTextHeight() or 0
    notifier:SetDefaultNotificationPosition(0, lineHeight, 0)
    -- The panels' first line: below the opening line and the notice under it.
    self.panelTop = top + self.NotifierDrop + 2 * lineHeight + self.PauseLineHeight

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
    -- The shield's line sits on the hull's, placed once the hull's text has its height.
    self.shield = ui:CreateTextItem(self.ShieldTextId, hud)
    self.shieldX, self.shieldBottom = (left + right) / 2, bottom
    if self.shield ~= nil then
        self.shield:SetAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_BOTTOM)
        self.shield:SetLargeFont(true)
        self.shield:SetColor(110, 190, 255, 255)
        self.shield:SetupUITextItem("")
        self.shield:SetVisible(false)
    end
    self:SetupPauseMenu(ui, left, right)
    self:SetupWinScreen(ui, left, right)
    self.paused = false
    self.leaving = false
    self.wonFor = 0
    self.openingLeft = self.OpeningSeconds
    self.shownObjective = nil
    self.shownHull = nil
    self.shownShield = nil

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

-- The local player's craft's shield, nil while it has none.
function HudScript:Shield()
    local craft = Engine.CastToEntity(Engine.GetLocalPlayerCharacter())
    if craft == nil or craft:GetNetVarHandle("MaxShield") < 0 or craft:GetNetVarFloat("MaxShield") <= 0 then
        return nil
    end
    return craft:GetNetVarFloat("CurrentShield")
end

-- Lays the backdrop, a dark frame, behind the texts (each a text item and the top of its line)
-- centred on x, with the panels' margin around them.
function HudScript:FitBackdrop(backdrop, x, texts)
    local width, top, bottom = 0, nil, nil
    for _, entry in ipairs(texts) do
        local text, y = entry[1], entry[2]
        width = math.max(width, text:GetTextWidth())
        top = math.min(top or y, y)
        bottom = math.max(bottom or y, y + text:GetTextHeight())
    end
    if top == nil then return end
    local margin = self.PanelMargin
    backdrop:SetLocalPosition(x - width / 2 - margin, top - margin, 0)
    backdrop:SetSize(width + 2 * margin, bottom - top + 2 * margin)
    backdrop:SetColor(unpack(self.PanelColor))
end

-- A hidden frame of the manager's with its backdrop as its first child.
local function PanelFrame(ui, id, backdropId)
    local frame = ui:CreateFrame(id)
    if frame == nil then return nil, nil end
    frame:SetVisible(false)
    local backdrop = ui:CreateFrame(backdropId)
    if backdrop ~= nil then
        frame:AttachFrame(backdrop)
        frame:SendToBack(backdrop)
    end
    return frame, backdrop
end

-- The pause menu on the popup menu, hidden until Esc: the title and the items centred on the
-- safe rectangle, from the panels' first line down, over the backdrop.
function HudScript:SetupPauseMenu(ui, left, right)
    local frame, backdrop = PanelFrame(ui, self.PauseFrameId, self.PauseBackdropId)
    if frame == nil then return end
    local menu = ui:GetPopupMenu()
    menu:SetupUIComponent(self.PauseFrameId, true)
    frame:AttachFrame(menu:GetFrame())
    local x = (left + right) / 2
    local texts, items = {}, {}
    local title = ui:CreateTextItem(self.PauseTitleId, frame)
    if title ~= nil then
        title:SetPosition(x, self.panelTop, 0)
        title:SetupUITextItem("$(PAUSE_TITLE)")
        title:SetLargeFont(true)
        title:SetAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_TOP)
        title:SetColor(255, 220, 120, 255)
        texts[#texts + 1] = {title, self.panelTop}
    end
    local y = self.panelTop + self.PauseLineHeight * 1.5
    local active, inactive, disabled = self.PauseActiveColor, self.PauseInactiveColor, self.PauseDisabledColor
    for i, entry in ipairs(PauseItems) do
        local item = ui:CreateSelectableText(entry[1], nil)
        if item ~= nil then
            item:SetupUISelectableText(entry[2], active[1], active[2], active[3], active[4], inactive[1], inactive[2],
                                       inactive[3], inactive[4], disabled[1], disabled[2], disabled[3], disabled[4])
            local text = item:GetTextItem()
            text:SetLargeFont(true)
            text:SetAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_TOP)
            local at = y + (i - 1) * self.PauseLineHeight
            item:SetPosition(x, at, 0)
            item:UpdateHotSpot()
            menu:AddItem(item, true)
            texts[#texts + 1] = {text, at}
            items[#items + 1] = item
        end
    end
    if backdrop ~= nil then self:FitBackdrop(backdrop, x, texts) end
    self.pauseFrame = frame
    self.pauseMenu = menu
    self.pauseItems = items
end

-- The win screen, hidden until it shows: its title; its lines are filled when it shows.
function HudScript:SetupWinScreen(ui, left, right)
    local frame, backdrop = PanelFrame(ui, self.WinFrameId, self.WinBackdropId)
    if frame == nil then return end
    self.winX = (left + right) / 2
    local title = ui:CreateTextItem(self.WinTitleId, frame)
    if title ~= nil then
        title:SetPosition(self.winX, self.panelTop, 0)
        title:SetupUITextItem("$(WIN_TITLE)")
        title:SetLargeFont(true)
        title:SetAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_TOP)
        title:SetColor(255, 220, 120, 255)
    end
    self.winFrame = frame
    self.winBackdrop = backdrop
    self.winTitle = title
    self.winShown = false
end

-- Shows or hides the pause menu, pausing or resuming the level (its sound with it).
function HudScript:SetPaused(paused)
    if self.pauseFrame == nil then return end
    self.paused = paused
    self.pauseFrame:SetVisible(paused)
    Engine.GetUIManager():GetReticle():SetVisible(not paused)
    Engine.GetSceneManager():Pause(paused, true)
    if paused then
        -- An item takes its colour as it is set up or changes: set up hidden, it took the
        -- disabled one.
        for _, item in ipairs(self.pauseItems) do item:SetHighlightable(true) end
        self.pauseMenu:HighlightIndex(0)
        self.pointerX, self.pointerY = Engine.GetMousePointerPosition()
    end
end

-- Sends an event of the game's channel with the game's handle and the texts.
local function SendGameEvent(event, ...)
    local game = Engine.CastToEntity(Engine.GetGameEntityHandle())
    if game == nil then return end
    local args = Engine.GetSendEventArgs()
    args:ClearArgs()
    args:AddEntityHandle(Engine.GetGameEntityHandle())
    for _, text in ipairs({...}) do
        args:AddString(text)
    end
    Engine.SendEvent(game:GetChannelName(), event)
end

function HudScript:ChoosePause(id)
    if id == self.ResumeId then
        self:SetPaused(false)
    elseif id == self.FrontEndId then
        self:SetPaused(false)
        self.leaving = true
        SendGameEvent("LoadLevel", self.FrontEndLevel, self.FrontEndCheckpoint)
    elseif id == self.QuitId then
        self.leaving = true
        Engine.ExitGame()
    end
end

-- The win screen: the title and the mission's lines under it, over the backdrop, the reticle
-- hidden.
function HudScript:ShowWin()
    self.winShown = true
    if self.winFrame == nil then return end
    local ui = Engine.GetUIManager()
    local texts = {}
    if self.winTitle ~= nil then texts[1] = {self.winTitle, self.panelTop} end
    local y = self.panelTop + self.PauseLineHeight * 1.5
    for i, line in ipairs(HudDebrief or {}) do
        if i > self.WinLineCount then break end
        local text = ui:CreateTextItem(self.WinLineId + i - 1, self.winFrame)
        if text ~= nil then
            local at = y + (i - 1) * self.WinLineHeight
            text:SetPosition(self.winX, at, 0)
            text:SetupUITextItem(line)
            text:SetAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_TOP)
            text:SetColor(235, 240, 245, 255)
            texts[#texts + 1] = {text, at}
        end
    end
    if self.winBackdrop ~= nil then self:FitBackdrop(self.winBackdrop, self.winX, texts) end
    self.winFrame:SetVisible(true)
    ui:GetReticle():SetVisible(false)
end

-- In the screens' win state: the time counted (not while paused), the win screen shown after
-- WinDelaySeconds, the front end requested WinShowSeconds later.
function HudScript:TickWin(dt)
    local machine = Engine.GetUIManager():GetStateMachine()
    local state = machine ~= nil and machine:GetCurrentState() or nil
    if state == nil or state:GetName() ~= self.WinState then return end
    self.wonFor = self.wonFor + dt
    if not self.winShown and self.wonFor >= self.WinDelaySeconds then self:ShowWin() end
    if self.wonFor >= self.WinDelaySeconds + self.WinShowSeconds then
        self.leaving = true
        SendGameEvent("LoadLevel", self.FrontEndLevel, self.FrontEndCheckpoint)
    end
end

-- Esc or Start opens and closes the menu; while it shows, the keys, the pointer and a click
-- choose in it.
function HudScript:TickPause()
    local user = Engine.GetInputPrimaryUserIndex()
    if Engine.GetInputKeyPressed("Pause2", user) or Engine.GetInputKeyPressed("Pause1", user) then
        self:SetPaused(not self.paused)
        return
    end
    if not self.paused then return end
    local chosen = MenuInputChosen(self, self.pauseMenu, user)
    if chosen ~= nil then
        self:ChoosePause(chosen)
    end
end

function HudScript:Tick(dt)
    if self.leaving then return end
    -- The win screen, once up, is not paused under the menu.
    if not self.winShown then self:TickPause() end
    if self.paused or self.leaving then return end
    self:TickWin(dt)
    if self.leaving then return end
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
    if self.shield ~= nil then
        local shield = self:Shield()
        local shown = shield ~= nil and math.ceil(shield) or nil
        if shown ~= self.shownShield then
            self.shownShield = shown
            if shown ~= nil then
                local above = self.hull ~= nil and self.hull:GetTextHeight() or 0
                self.shield:SetPosition(self.shieldX, self.shieldBottom - above, 0)
                self.shield:SetupUITextItem("$(HUD_SHIELD) " .. shown)
            end
            self.shield:SetVisible(shown ~= nil)
        end
    end
end

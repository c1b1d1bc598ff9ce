-- The UI's object script: the screens are the states of its machine. When the level script
-- starts it, it lays out the HUD under the root frame 1 from the safe rectangle, its sizes in
-- proportion to the back buffer's height (Scale): the radar in its bottom left corner, the
-- reticle with soft lock on the light shot and the lock's progress under it, the mission's
-- opening line on the primary notifier at the top (for OpeningSeconds) with the notices posted
-- to it centred below, the current objective (the global HudObjective the mission keeps) in the
-- top left corner, the craft's hull (its net variables "HitPoints" of "MaxHitPoints") at the
-- bottom centre as a bar with its value and maximum, its shield ("CurrentShield" of "MaxShield",
-- while it has one) as another above, a blinking warning above them under HullDanger of the hull, and a blip for
-- every character the scenario knows. The texts sit on dark panels. A hit (the shield or the
-- hull falling) flashes the view's edges red for FlashSeconds, brightest on the side it came
-- from (the shooter's place, x, y, z, that the mission leaves in the global HudHitFrom). Esc (or the pad's Start) pauses the level under a small
-- menu: Resume, Quit to the front end (through the game's level request), Options (the options
-- screen of OptionsMenu.lua, the display mode among its lines; its Back gives the menu back) and
-- Quit; Esc or Start again resumes. The menu is chosen as the front end's is: keys, pointer,
-- click. The whole HUD is laid out again when the back buffer's size changes. Once the mission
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
HudScript.OptionsId = 26
-- The options screen under the pause menu: its frame, its backdrop and its lines' first id.
HudScript.OptionsFrameId = 27
HudScript.OptionsBackdropId = 28
HudScript.OptionsFirstId = 60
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
-- The layout's sizes are those of a 720-line back buffer, scaled to the one there is.
HudScript.LayoutHeight = 720
-- The status panel at the bottom centre: its frame and the bars' frames (a dark track under
-- the filled share), the bars' size and the HUD panels' inner margin.
HudScript.StatusPanelId = 40
HudScript.ObjectivePanelId = 41
HudScript.ShieldTrackId = 42
HudScript.ShieldFillId = 43
HudScript.HullTrackId = 44
HudScript.HullFillId = 45
HudScript.HullLowTextId = 46
HudScript.OpeningPanelId = 47
HudScript.BarWidth = 220
HudScript.BarHeight = 10
HudScript.HudMargin = 6
HudScript.TrackColor = {40, 46, 60, 230}
HudScript.ShieldColor = {110, 190, 255, 255}
HudScript.HullLowBlinkSeconds = 0.5
-- The hit flash: one strip along each edge of the view (left, right, top, bottom), their
-- thickness, how long a flash lasts, and its alpha on every edge and on the hit's side.
HudScript.FlashFirstId = 50
HudScript.FlashThickness = 48
HudScript.FlashSeconds = 0.5
HudScript.FlashAlpha = 70
HudScript.FlashSideAlpha = 190
-- The lock's progress under the reticle: its text and bar.
HudScript.LockTextId = 55
HudScript.LockTrackId = 56
HudScript.LockFillId = 57
HudScript.LockDrop = 40
HudScript.LockBarWidth = 76
HudScript.LockColor = {255, 150, 40, 255}
HudScript.LockedColor = {255, 60, 50, 255}

local PauseItems = {
    {HudScript.ResumeId, "$(PAUSE_RESUME)"},
    {HudScript.FrontEndId, "$(PAUSE_FRONT_END)"},
    {HudScript.OptionsId, "$(PAUSE_OPTIONS)"},
    {HudScript.QuitId, "$(PAUSE_QUIT)"},
}

function HudScript:New() return setmetatable({}, self) end

-- The depths of the HUD's rectangles among its items (at 0): lower draws first.
local FlashDepth, PanelDepth, TrackDepth, FillDepth = -4, -3, -2, -1

-- A bare frame of the manager's under the parent: a rectangle of colour at a depth.
local function Rectangle(ui, id, parent, colour, depth)
    local frame = ui:FindFrame(id) or ui:CreateFrame(id)
    if frame == nil then return nil end
    parent:AttachFrame(frame)
    frame:SetLocalPosition(0, 0, depth)
    frame:SetColor(unpack(colour))
    frame:SetVisible(true)
    return {frame = frame, depth = depth}
end

-- Places a rectangle; nothing without one.
local function Place(rect, x, y, width, height)
    if rect == nil then return end
    rect.frame:SetLocalPosition(x, y, rect.depth)
    rect.frame:SetSize(math.max(width, 0), math.max(height, 0))
end

function HudScript:Initialize()
    local ui = Engine.GetUIManager()
    local hud = ui:FindFrame(self.FrameId) or ui:CreateFrame(self.FrameId)
    if hud == nil then return end
    self:SetupFlash(ui, hud)

    local radar = ui:GetRadar()
    hud:AttachFrame(radar:GetFrame())
    radar:SetVisible(true)

    local reticle = ui:GetReticle()
    hud:AttachFrame(reticle:GetFrame())
    reticle:SetVisible(true)
    reticle:SetTextureSecondary("ReticleSecondary")
    Engine.Reticle_EnableSoftLock(true, "AttackWeapons", "AttackLight")

    local notifier = ui:GetPrimaryNotifier()
    hud:AttachFrame(notifier:GetFrame())
    local text = ui:CreateTextItem(self.MissionTextId, notifier:GetFrame())
    if text ~= nil then
        -- A pooled item keeps the place its last user gave it (the front end's items).
        text:SetPosition(0, 0, 0)
        -- A level started again at its checkpoint opens with the mission's line for that.
        text:SetupUITextItem(HudOpening or "$(MISSION_START)")
        text:SetAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_TOP)
        text:SetColor(255, 220, 120, 255)
        self.openingPanel = Rectangle(ui, self.OpeningPanelId, hud, self.PanelColor, PanelDepth)
    end
    self.openingText = text
    -- The mission's notices: centred on the notifier, below the opening line.
    notifier:SetDefaultTextAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_TOP)

    self.objectivePanel = Rectangle(ui, self.ObjectivePanelId, hud, self.PanelColor, PanelDepth)
    self.objective = ui:CreateTextItem(self.ObjectiveTextId, hud)
    if self.objective ~= nil then
        self.objective:SetAlignment(Engine.E_GUITEXTHALIGN_LEFT, Engine.E_GUITEXTVALIGN_TOP)
        self.objective:SetColor(150, 220, 255, 255)
        self.objective:SetupUITextItem("")
    end
    self.statusWithShield = false
    self:SetupStatus(ui, hud)
    self:SetupLock(ui)
    self:SetupPauseMenu(ui)
    self:SetupOptions(ui)
    self:SetupWinScreen(ui)
    self.paused = false
    self.leaving = false
    self.wonFor = 0
    self.openingLeft = self.OpeningSeconds
    self.shownObjective = nil
    self.shownHull = nil
    self.shownShield = nil
    self.lastHealth, self.lastShield = nil, nil
    self.flashLeft = 0
    self.hullLowFor = 0
    self.shownLock = nil
    self:Layout()

    ui:TrackAllCharacters()
end

-- Lays the HUD out for the back buffer there is: from the safe rectangle, its sizes those of
-- 720 lines scaled to its height. Run at the start and again whenever the back buffer's size
-- changes (a display mode chosen in the pause menu's Options).
function HudScript:Layout()
    local ui = Engine.GetUIManager()
    local top, bottom, left, right = Engine.GetBackBufferSafeRect()
    local _, height, _, width = Engine.GetBackBufferRect()
    local scale = height > 0 and height / self.LayoutHeight or 1
    self.scale = scale
    self.viewWidth, self.viewHeight = width, height
    local margin = math.floor(self.HudMargin * scale)
    self.margin = margin
    self:LayoutFlash()

    local radarSize = math.floor(self.RadarSize * scale)
    ui:GetRadar():SetupBGSprite(left, bottom - radarSize, 0, "RadarBackground", 255, 255, 255, 255, radarSize,
                                radarSize, math.floor(self.RadarInnerSize * scale),
                                math.floor(self.RadarInnerSize * scale), self.RadarViewSize, self.RadarViewSize)
    -- Its centre is the back buffer's.
    ui:GetReticle():SetTexture("Reticle")

    local x = (left + right) / 2
    local notifier = ui:GetPrimaryNotifier()
    notifier:SetPosition(x, top + self.NotifierDrop * scale, 0)
    local text = self.openingText
    local lineHeight = text ~= nil and text:GetTextHeight() or 0
    if text ~= nil then
        local width = text:GetTextWidth()
        Place(self.openingPanel, x - width / 2 - margin, top + self.NotifierDrop * scale - margin,
              width + 2 * margin, lineHeight + 2 * margin)
    end
    notifier:SetDefaultNotificationPosition(0, lineHeight, 0)
    -- The panels' first line: below the opening line and the notice under it.
    self.panelTop = top + self.NotifierDrop * scale + 2 * lineHeight + self.PauseLineHeight * scale

    self.objectiveX, self.objectiveY = left + margin, top + margin
    if self.objective ~= nil then self.objective:SetPosition(self.objectiveX, self.objectiveY, 0) end
    self:PlaceObjectivePanel()
    self:LayoutStatusPanel(x, bottom)
    self:LayoutLock(x, height / 2)
    self:LayoutPauseMenu(x)
    self:LayoutWinScreen(x)
end

-- The objective's panel around its text, hidden while it has none.
function HudScript:PlaceObjectivePanel()
    if self.objective == nil then return end
    local margin = self.margin
    local width = (self.shownObjective or "") ~= "" and self.objective:GetTextWidth() or 0
    Place(self.objectivePanel, self.objectiveX - margin, self.objectiveY - margin, width + 2 * margin,
          self.objective:GetTextHeight() + 2 * margin)
    if self.objectivePanel ~= nil then self.objectivePanel.frame:SetVisible(width > 0) end
end

-- The local player's craft's health and its full health; nil without them.
function HudScript:Health()
    local craft = Engine.CastToEntity(Engine.GetLocalPlayerCharacter())
    if craft == nil or craft:GetNetVarHandle("HitPoints") < 0 or craft:GetNetVarHandle("MaxHitPoints") < 0 then
        return nil
    end
    return craft:GetNetVarFloat("HitPoints"), craft:GetNetVarFloat("MaxHitPoints")
end

-- The local player's craft's shield and its maximum, nil while it has none.
function HudScript:Shield()
    local craft = Engine.CastToEntity(Engine.GetLocalPlayerCharacter())
    if craft == nil or craft:GetNetVarHandle("MaxShield") < 0 or craft:GetNetVarFloat("MaxShield") <= 0 then
        return nil
    end
    return craft:GetNetVarFloat("CurrentShield"), craft:GetNetVarFloat("MaxShield")
end

-- The status panel at the bottom centre: the shield's and the hull's lines, each a text over a
-- bar; the warning above the panel. The shield's line shows only while the craft has one.
function HudScript:SetupStatus(ui, hud)
    self.statusPanel = Rectangle(ui, self.StatusPanelId, hud, self.PanelColor, PanelDepth)
    local line = function(textId, trackId, fillId, colour, label)
        local text = ui:CreateTextItem(textId, hud)
        if text ~= nil then
            text:SetAlignment(Engine.E_GUITEXTHALIGN_LEFT, Engine.E_GUITEXTVALIGN_TOP)
            text:SetColor(unpack(colour))
            -- The label alone until there is a value: the line has its height for the layout.
            text:SetupUITextItem(label)
        end
        local track = Rectangle(ui, trackId, hud, self.TrackColor, TrackDepth)
        local fill = Rectangle(ui, fillId, hud, colour, FillDepth)
        return {text = text, track = track, fill = fill, share = 0}
    end
    self.shieldLine = line(self.ShieldTextId, self.ShieldTrackId, self.ShieldFillId, self.ShieldColor, "$(HUD_SHIELD)")
    self.hullLine = line(self.HullTextId, self.HullTrackId, self.HullFillId, {110, 230, 120, 255}, "$(HUD_HULL)")
    self.shield, self.hull = self.shieldLine.text, self.hullLine.text
    self.hullLow = ui:CreateTextItem(self.HullLowTextId, hud)
    if self.hullLow ~= nil then
        self.hullLow:SetupUITextItem("$(HUD_HULL_LOW)")
        self.hullLow:SetLargeFont(true)
        self.hullLow:SetAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_BOTTOM)
        self.hullLow:SetColor(255, 70, 50, 255)
        self.hullLow:SetVisible(false)
    end
end

-- The status panel centred on x with its bottom on bottom, its bars filled as they were.
function HudScript:LayoutStatusPanel(x, bottom)
    local scale = self.scale
    self.barWidth, self.barHeight = math.floor(self.BarWidth * scale), math.max(math.floor(self.BarHeight * scale), 2)
    self.statusX, self.statusBottom = x, bottom
    self:LayoutStatus(self.statusWithShield)
    self:FillBar(self.hullLine, self.hullLine.share)
    self:FillBar(self.shieldLine, self.shieldLine.share)
end

-- Lays the status lines out from the panel's bottom up: the hull's, the shield's when shown.
function HudScript:LayoutStatus(withShield)
    local margin, width, barHeight = self.margin, self.barWidth, self.barHeight
    local left = self.statusX - width / 2
    local y = self.statusBottom - margin
    local lines = withShield and {self.hullLine, self.shieldLine} or {self.hullLine}
    for _, entry in ipairs(lines) do
        y = y - barHeight
        Place(entry.track, left, y, width, barHeight)
        entry.barY = y
        local textHeight = entry.text ~= nil and entry.text:GetTextHeight() or 0
        y = y - textHeight - margin / 2
        if entry.text ~= nil then entry.text:SetPosition(left, y, 0) end
        y = y - margin
    end
    if self.shieldLine.text ~= nil then self.shieldLine.text:SetVisible(withShield) end
    for _, part in ipairs({self.shieldLine.track, self.shieldLine.fill}) do
        if part ~= nil then part.frame:SetVisible(withShield) end
    end
    Place(self.statusPanel, left - margin, y, width + 2 * margin, self.statusBottom - y)
    if self.hullLow ~= nil then self.hullLow:SetPosition(self.statusX, y - margin, 0) end
    self.statusWithShield = withShield
end

-- Fills a bar to the share of its width (once its line has a place).
function HudScript:FillBar(entry, share)
    entry.share = share
    if entry.barY == nil then return end
    Place(entry.fill, self.statusX - self.barWidth / 2, entry.barY,
          math.floor(self.barWidth * math.min(math.max(share, 0), 1)), self.barHeight)
end

-- The edges' strips for the hit flash, hidden until a hit.
function HudScript:SetupFlash(ui, hud)
    self.flash = {}
    for i = 1, 4 do
        local strip = Rectangle(ui, self.FlashFirstId + i - 1, hud, {255, 40, 30, 0}, FlashDepth)
        if strip ~= nil then
            strip.frame:SetVisible(false)
            self.flash[i] = strip
        end
    end
end

-- The strips along the view's left, right, top and bottom edges.
function HudScript:LayoutFlash()
    local width, height = self.viewWidth, self.viewHeight
    local thick = math.floor(self.FlashThickness * self.scale)
    local places = {{0, 0, thick, height}, {width - thick, 0, thick, height}, {0, 0, width, thick},
                    {0, height - thick, width, thick}}
    for i, strip in pairs(self.flash) do
        Place(strip, unpack(places[i]))
    end
end

-- The lock's progress under the reticle's centre: a text and a bar, hidden while nothing locks.
-- They hang under the reticle's frame, whose targets' distances keep clear of them (and which
-- hides them with the reticle).
function HudScript:SetupLock(ui)
    local reticle = ui:GetReticle():GetFrame()
    self.lockText = ui:CreateTextItem(self.LockTextId, reticle)
    if self.lockText ~= nil then
        self.lockText:SetAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_TOP)
        self.lockText:SetupUITextItem("")
        self.lockText:SetVisible(false)
    end
    self.lockTrack = Rectangle(ui, self.LockTrackId, reticle, self.TrackColor, TrackDepth)
    self.lockFill = Rectangle(ui, self.LockFillId, reticle, self.LockColor, FillDepth)
end

-- The lock's text and bar centred on x, below the reticle's centre, showing what they showed:
-- the bar under the text's line, measured on a line of the lock's in this back buffer's cells
-- (an empty text measures nothing).
function HudScript:LayoutLock(x, centreY)
    local scale = self.scale
    local y = centreY + self.LockDrop * scale
    local textHeight = 0
    if self.lockText ~= nil then
        self.lockText:SetPosition(x, y, 0)
        self.lockText:SetupUITextItem("$(HUD_LOCKED)")
        textHeight = self.lockText:GetTextHeight()
    end
    self.lockBarWidth = math.floor(self.LockBarWidth * scale)
    self.lockBarX, self.lockBarY = x - self.lockBarWidth / 2, y + textHeight
    self.lockBarHeight = math.max(math.floor(4 * scale), 2)
    Place(self.lockTrack, self.lockBarX, self.lockBarY, self.lockBarWidth, self.lockBarHeight)
    self:ShowLock(self.lock)
end

-- Shows the lock's progress (0..1), nil hides it.
function HudScript:ShowLock(progress)
    self.lock = progress
    local shown = progress ~= nil
    if self.lockText ~= nil then self.lockText:SetVisible(shown) end
    for _, part in ipairs({self.lockTrack, self.lockFill}) do
        if part ~= nil then part.frame:SetVisible(shown) end
    end
    if not shown then return end
    local locked = progress >= 1
    local colour = locked and self.LockedColor or self.LockColor
    if self.lockText ~= nil then
        self.lockText:SetupUITextItem(locked and "$(HUD_LOCKED)" or ("$(HUD_LOCKING) " .. math.floor(progress * 100) .. "%"))
        self.lockText:SetColor(unpack(colour))
    end
    if self.lockFill ~= nil then
        self.lockFill.frame:SetColor(unpack(colour))
        Place(self.lockFill, self.lockBarX, self.lockBarY, math.floor(self.lockBarWidth * math.min(progress, 1)),
              self.lockBarHeight)
    end
end

-- The local player's lock on its target, nil while it locks on nothing.
function HudScript:LockProgress()
    local craft = Engine.CastToFlightCharacterEntity(Engine.GetLocalPlayerCharacter())
    if craft == nil or craft:GetLockTarget() == nil then return nil end
    return math.max(craft:GetLockAmount(), 0)
end

-- Starts the hit flash: every edge a little, the side facing the shooter (in the craft's view:
-- its right and up axes) fully; without a shooter, every edge alike.
function HudScript:Flash()
    self.flashLeft = self.FlashSeconds
    self.flashWeights = {0, 0, 0, 0}
    local craft = Engine.CastToEntity(Engine.GetLocalPlayerCharacter())
    local hitFrom = HudHitFrom
    HudHitFrom = nil
    if craft == nil or hitFrom == nil then return end
    local from, at, world = Engine.Vector(hitFrom[1], hitFrom[2], hitFrom[3]), Engine.Vector(), Engine.Matrix()
    craft:GetPosition(at)
    craft:GetWorldMatrix(world)
    local right, up, look = Engine.Vector(), Engine.Vector(), Engine.Vector()
    world:GetRight(right)
    world:GetUp(up)
    world:GetLook(look)
    local to = Engine.Vector()
    Engine.Subtract(to, from, at)
    local x, y, z = Engine.DotProduct(to, right), Engine.DotProduct(to, up), Engine.DotProduct(to, look)
    local across = math.sqrt(x * x + y * y)
    if across <= 1e-3 then
        -- Straight ahead or behind: ahead the top edge, behind the bottom.
        self.flashWeights = z >= 0 and {0, 0, 1, 0} or {0, 0, 0, 1}
        return
    end
    x, y = x / across, y / across
    self.flashWeights = {math.max(-x, 0), math.max(x, 0), math.max(y, 0), math.max(-y, 0)}
end

-- The flash fading over its time.
function HudScript:TickFlash(dt)
    if self.flashLeft <= 0 then return end
    self.flashLeft = math.max(self.flashLeft - dt, 0)
    local fade = self.flashLeft / self.FlashSeconds
    for i, strip in pairs(self.flash) do
        local alpha = (self.FlashAlpha + (self.FlashSideAlpha - self.FlashAlpha) * self.flashWeights[i]) * fade
        strip.frame:SetColor(255, 40, 30, math.floor(alpha))
        strip.frame:SetVisible(alpha >= 1)
    end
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

-- The pause menu on the popup menu, hidden until Esc: the title and the items over the
-- backdrop.
function HudScript:SetupPauseMenu(ui)
    local frame, backdrop = PanelFrame(ui, self.PauseFrameId, self.PauseBackdropId)
    if frame == nil then return end
    local menu = ui:GetPopupMenu()
    -- Only the pause menu's items: none a screen before left in the group.
    menu:ClearUIComponent()
    menu:SetupUIComponent(self.PauseFrameId, true)
    menu:SetVisible(true)
    frame:AttachFrame(menu:GetFrame())
    local title = ui:CreateTextItem(self.PauseTitleId, frame)
    if title ~= nil then
        title:SetupUITextItem("$(PAUSE_TITLE)")
        title:SetLargeFont(true)
        title:SetAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_TOP)
        title:SetColor(255, 220, 120, 255)
    end
    local items = {}
    local active, inactive, disabled = self.PauseActiveColor, self.PauseInactiveColor, self.PauseDisabledColor
    for _, entry in ipairs(PauseItems) do
        local item = ui:CreateSelectableText(entry[1], nil)
        if item ~= nil then
            item:SetupUISelectableText(entry[2], active[1], active[2], active[3], active[4], inactive[1], inactive[2],
                                       inactive[3], inactive[4], disabled[1], disabled[2], disabled[3], disabled[4])
            local text = item:GetTextItem()
            text:SetLargeFont(true)
            text:SetAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_TOP)
            menu:AddItem(item, true)
            items[#items + 1] = item
        end
    end
    self.pauseFrame = frame
    self.pauseBackdrop = backdrop
    self.pauseTitle = title
    self.pauseMenu = menu
    self.pauseItems = items
end

-- The pause menu's title and items centred on x, from the panels' first line down.
function HudScript:LayoutPauseMenu(x)
    if self.pauseFrame == nil then return end
    self.pauseX = x
    local texts = {}
    if self.pauseTitle ~= nil then
        self.pauseTitle:SetPosition(x, self.panelTop, 0)
        texts[1] = {self.pauseTitle, self.panelTop}
    end
    local y = self.panelTop + self.PauseLineHeight * 1.5
    for i, item in ipairs(self.pauseItems) do
        local at = y + (i - 1) * self.PauseLineHeight
        item:SetPosition(x, at, 0)
        item:UpdateHotSpot()
        texts[#texts + 1] = {item:GetTextItem(), at}
    end
    if self.pauseBackdrop ~= nil then self:FitBackdrop(self.pauseBackdrop, x, texts) end
end

-- The options screen under the pause menu (OptionsMenu.lua), on the menu group the level does
-- not use otherwise, over a backdrop of its own; the display mode is among its lines.
function HudScript:SetupOptions(ui)
    local frame, backdrop = PanelFrame(ui, self.OptionsFrameId, self.OptionsBackdropId)
    if frame == nil then return end
    local menu = ui:GetMenu()
    menu:ClearUIComponent()
    menu:SetupUIComponent(self.OptionsFrameId, true)
    frame:AttachFrame(menu:GetFrame())
    self.options = OptionsMenu:New(menu, frame, self.OptionsFirstId, true)
    self.optionsBackdrop = backdrop
end

-- The options' backdrop around their lines as they read now.
function HudScript:FitOptions()
    if self.optionsBackdrop == nil then return end
    local texts = {}
    for i, line in ipairs(self.options.lines) do
        if line.item ~= nil then
            texts[#texts + 1] = {line.item:GetTextItem(), self.panelTop + (i - 1) * self.PauseLineHeight}
        end
    end
    self:FitBackdrop(self.optionsBackdrop, self.pauseX, texts)
end

-- The options screen in place of the pause menu.
function HudScript:OpenOptions()
    if self.options == nil then return end
    self.pauseFrame:SetVisible(false)
    self.options:Open(self.pauseX, self.panelTop, self.PauseLineHeight)
    self:FitOptions()
end

-- The pause menu back after the options, Options highlighted.
function HudScript:CloseOptions()
    self.pauseFrame:SetVisible(true)
    self.pauseMenu:HighlightItem(self.OptionsId)
    self.pointerX, self.pointerY = Engine.GetMousePointerPosition()
end

-- The win screen, hidden until it shows: its title; its lines are made when it shows.
function HudScript:SetupWinScreen(ui)
    local frame, backdrop = PanelFrame(ui, self.WinFrameId, self.WinBackdropId)
    if frame == nil then return end
    local title = ui:CreateTextItem(self.WinTitleId, frame)
    if title ~= nil then
        title:SetupUITextItem("$(WIN_TITLE)")
        title:SetLargeFont(true)
        title:SetAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_TOP)
        title:SetColor(255, 220, 120, 255)
    end
    self.winFrame = frame
    self.winBackdrop = backdrop
    self.winTitle = title
    self.winLines = {}
    self.winShown = false
end

-- The win screen's title and lines centred on x, from the panels' first line down, over the
-- backdrop.
function HudScript:LayoutWinScreen(x)
    if self.winFrame == nil then return end
    self.winX = x
    local texts = {}
    if self.winTitle ~= nil then
        self.winTitle:SetPosition(x, self.panelTop, 0)
        texts[1] = {self.winTitle, self.panelTop}
    end
    local y = self.panelTop + self.PauseLineHeight * 1.5
    for i, text in ipairs(self.winLines) do
        local at = y + (i - 1) * self.WinLineHeight
        text:SetPosition(x, at, 0)
        texts[#texts + 1] = {text, at}
    end
    if self.winBackdrop ~= nil then self:FitBackdrop(self.winBackdrop, x, texts) end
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
    elseif id == self.OptionsId then
        self:OpenOptions()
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
    self.winLines = {}
    for i, line in ipairs(HudDebrief or {}) do
        if i > self.WinLineCount then break end
        local text = ui:CreateTextItem(self.WinLineId + i - 1, self.winFrame)
        if text ~= nil then
            text:SetupUITextItem(line)
            text:SetAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_TOP)
            text:SetColor(235, 240, 245, 255)
            self.winLines[#self.winLines + 1] = text
        end
    end
    self:LayoutWinScreen(self.winX)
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
-- choose in it. Under its Options, the options screen has the input, and its Back (Esc among
-- them) gives the menu back.
function HudScript:TickPause()
    local user = Engine.GetInputPrimaryUserIndex()
    if self.options ~= nil and self.options.open then
        if self.options:Tick(user) then
            self:CloseOptions()
        else
            self:FitOptions()
        end
        return
    end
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
    local _, height, _, width = Engine.GetBackBufferRect()
    if width ~= self.viewWidth or height ~= self.viewHeight then self:Layout() end
    -- The win screen, once up, is not paused under the menu.
    if not self.winShown then self:TickPause() end
    if self.paused or self.leaving then
        -- A hit's flash fades under the pause menu as in flight, not held for the pause.
        if self.paused then self:TickFlash(dt) end
        return
    end
    self:TickWin(dt)
    if self.leaving then return end
    if self.openingLeft ~= nil and self.openingLeft > 0 then
        self.openingLeft = self.openingLeft - dt
        if self.openingLeft <= 0 then
            if self.openingText ~= nil then self.openingText:SetVisible(false) end
            if self.openingPanel ~= nil then self.openingPanel.frame:SetVisible(false) end
        end
    end
    local objective = HudObjective or ""
    if self.objective ~= nil and objective ~= self.shownObjective then
        self.shownObjective = objective
        self.objective:SetupUITextItem(objective)
        self:PlaceObjectivePanel()
    end
    self:TickStatus(dt)
    self:TickFlash(dt)
    local lock = self:LockProgress()
    local shownLock = lock ~= nil and math.floor(math.min(lock, 1) * 100) or nil
    if shownLock ~= self.shownLock then
        self.shownLock = shownLock
        self:ShowLock(lock)
    end
end

-- The shield's and the hull's bars and lines, the warning under HullDanger, and a flash when
-- either falls.
function HudScript:TickStatus(dt)
    local health, full = self:Health()
    local shield, maxShield = self:Shield()
    local hit = (health ~= nil and self.lastHealth ~= nil and health < self.lastHealth) or
        (shield ~= nil and self.lastShield ~= nil and shield < self.lastShield)
    self.lastHealth, self.lastShield = health, shield
    if hit then self:Flash() end
    if (shield ~= nil) ~= self.statusWithShield then
        self:LayoutStatus(shield ~= nil)
        self.shownHull, self.shownShield = nil, nil
    end
    if health ~= nil then
        local shown = math.ceil(health)
        if shown ~= self.shownHull then
            self.shownHull = shown
            local share = full > 0 and health / full or 0
            local colour = {110, 230, 120, 255}
            if share < self.HullDanger then
                colour = {255, 70, 50, 255}
            elseif share < self.HullWarning then
                colour = {255, 190, 60, 255}
            end
            if self.hull ~= nil then
                self.hull:SetupUITextItem("$(HUD_HULL) " .. shown .. " / " .. math.ceil(full))
                self.hull:SetColor(unpack(colour))
            end
            if self.hullLine.fill ~= nil then self.hullLine.fill.frame:SetColor(unpack(colour)) end
            self:FillBar(self.hullLine, share)
            self.hullLowShown = share < self.HullDanger and health > 0
            self.hullLowFor = 0
        end
    end
    if self.hullLow ~= nil then
        -- Blinks: on for one period, off for the next.
        self.hullLowFor = (self.hullLowFor or 0) + dt
        local on = math.floor(self.hullLowFor / self.HullLowBlinkSeconds) % 2 == 0
        self.hullLow:SetVisible(self.hullLowShown == true and on)
    end
    if shield ~= nil then
        local shown = math.ceil(shield)
        if shown ~= self.shownShield then
            self.shownShield = shown
            if self.shield ~= nil then
                self.shield:SetupUITextItem("$(HUD_SHIELD) " .. shown .. " / " .. math.ceil(maxShield))
            end
            self:FillBar(self.shieldLine, maxShield > 0 and shield / maxShield or 0)
        end
    end
end

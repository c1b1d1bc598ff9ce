-- The options screen, shared by the front end and the pause menu: one line a setting of the
-- profile's options (the sound, music and interface volumes, the pointer's sensitivity, the
-- inverted pitch, the pad's configuration and, where the owner offers it, the display mode from
-- the adapter's list), then Back. The keys, the pad and the pointer pick a line as in the menu;
-- left and right step its value down and up, Accept or a click steps it up (round to the first
-- value after the last). A volume, the sensitivity and the pad's configuration are applied as
-- they change; the display mode when the screen is left. Back (or the back action) leaves the
-- screen keeping what was chosen: the options go into the profile, which is saved.
OptionsMenu = {}
OptionsMenu.__index = OptionsMenu

OptionsMenu.Key = "Shared_Game_Data\\Options\\"
OptionsMenu.VolumeStep = 0.1
OptionsMenu.SensitivityStep = 0.1
OptionsMenu.ActiveColor = {255, 255, 0, 255}
OptionsMenu.InactiveColor = {215, 225, 235, 255}
OptionsMenu.DisabledColor = {110, 110, 110, 255}

local function Handle(name)
    return Engine.GetRegistry():GetHandle(OptionsMenu.Key .. name, false)
end

local function Clamp(value, low, high)
    return math.min(math.max(value, low), high)
end

-- Sends an event of the game's channel with the game's handle.
local function SendGameEvent(event)
    local game = Engine.CastToEntity(Engine.GetGameEntityHandle())
    if game == nil then return end
    local args = Engine.GetSendEventArgs()
    args:ClearArgs()
    args:AddEntityHandle(Engine.GetGameEntityHandle())
    Engine.SendEvent(game:GetChannelName(), event)
end

-- A fraction of 0..1 in steps: its text, its step by a direction (-1, 1, or 0 for round).
local function Fraction(name, label, step, low, event)
    return {
        label = label,
        Text = function() return math.floor(Engine.GetRegistryFloat(OptionsMenu.Key .. name) * 100 + 0.5) .. "%" end,
        Step = function(direction)
            local value = Engine.GetRegistryFloat(OptionsMenu.Key .. name)
            local steps = math.floor(value / step + 0.5)
            local count = math.floor(1 / step + 0.5)
            local lowest = math.floor(low / step + 0.5)
            if direction == 0 then
                steps = steps >= count and lowest or steps + 1
            else
                steps = Clamp(steps + direction, lowest, count)
            end
            Engine.SetRegistryValueFloat(Handle(name), steps * step)
            SendGameEvent(event)
        end,
    }
end

-- The display modes the adapter lists, each {width, height, refresh}.
local function DisplayModes()
    local modes = {}
    for i = 0, Engine.GetNumDisplayModes() - 1 do
        local width, height, refresh = Engine.GetDisplayModeInfo(i)
        if width > 0 and height > 0 then modes[#modes + 1] = {width, height, refresh} end
    end
    return modes
end

-- The lines of the screen; with resolution, the display mode's too.
local function Lines(self, resolution)
    local lines = {
        Fraction("SoundVolume", "$(OPTIONS_SOUND)", OptionsMenu.VolumeStep, 0, "UpdateMixGroupVolumes"),
        Fraction("MusicVolume", "$(OPTIONS_MUSIC)", OptionsMenu.VolumeStep, 0, "UpdateMixGroupVolumes"),
        Fraction("UIVolume", "$(OPTIONS_INTERFACE)", OptionsMenu.VolumeStep, 0, "UpdateMixGroupVolumes"),
        Fraction("PointerSensitivity", "$(OPTIONS_POINTER)", OptionsMenu.SensitivityStep, OptionsMenu.SensitivityStep,
                 "UpdateInputSensitivity"),
        {
            label = "$(OPTIONS_INVERT)",
            Text = function()
                return Engine.GetRegistryBool(OptionsMenu.Key .. "InvertYAxis") and "$(OPTIONS_ON)" or "$(OPTIONS_OFF)"
            end,
            Step = function()
                Engine.SetRegistryValueBOOL(Handle("InvertYAxis"), not Engine.GetRegistryBool(OptionsMenu.Key .. "InvertYAxis"))
            end,
        },
        {
            label = "$(OPTIONS_PAD)",
            Text = function() return tostring(Engine.GetRegistryInt(OptionsMenu.Key .. "ControllerConfig")) end,
            Step = function(direction)
                local value = Engine.GetRegistryInt(OptionsMenu.Key .. "ControllerConfig")
                if direction == 0 then
                    value = value % 3 + 1
                else
                    value = Clamp(value + direction, 1, 3)
                end
                Engine.SetRegistryValueInt(Handle("ControllerConfig"), value)
                SendGameEvent("UpdateControllerConfiguration")
            end,
        },
    }
    if resolution then
        self.modes = DisplayModes()
        lines[#lines + 1] = {
            label = "$(OPTIONS_RESOLUTION)",
            Text = function()
                local mode = self.modes[self.mode]
                return mode ~= nil and (mode[1] .. " x " .. mode[2]) or "-"
            end,
            Step = function(direction)
                local count = #self.modes
                if count == 0 then return end
                if direction == 0 then
                    self.mode = self.mode % count + 1
                else
                    self.mode = Clamp(self.mode + direction, 1, count)
                end
            end,
        }
    end
    lines[#lines + 1] = {label = "$(OPTIONS_BACK)", back = true}
    return lines
end

-- The screen on menu (a selectable group of the UI manager's, set up on frame, that its owner
-- does not use while the screen shows), its items' ids from firstId on.
function OptionsMenu:New(menu, frame, firstId, resolution)
    local screen = setmetatable({}, self)
    screen.menu, screen.frame, screen.firstId = menu, frame, firstId
    screen.lines = Lines(screen, resolution)
    screen.resolution = resolution
    screen.open = false
    return screen
end

-- The mode in the options, or the first of the list.
function OptionsMenu:CurrentMode()
    local width = Engine.GetRegistryInt(self.Key .. "ScreenWidth")
    local height = Engine.GetRegistryInt(self.Key .. "ScreenHeight")
    for i, mode in ipairs(self.modes or {}) do
        if mode[1] == width and mode[2] == height then return i end
    end
    return 1
end

-- Shows the screen, its lines from (x, y) down lineHeight apart, centred on x.
function OptionsMenu:Open(x, y, lineHeight)
    local ui = Engine.GetUIManager()
    if self.resolution then self.mode = self:CurrentMode() end
    self.shownMode = self.mode
    if not self.built then
        for i, line in ipairs(self.lines) do
            local item = ui:CreateSelectableText(self.firstId + i - 1, nil)
            if item ~= nil then
                self.menu:AddItem(item, true)
                line.item = item
            end
        end
        self.built = true
    end
    -- An item takes its colour as it is set up: shown first, it takes the inactive one.
    self.frame:SetVisible(true)
    self.menu:SetVisible(true)
    for i, line in ipairs(self.lines) do
        if line.item ~= nil then
            line.item:SetPosition(x, y + (i - 1) * lineHeight, 0)
            line.item:SetHighlightable(true)
        end
        self:Refresh(line)
    end
    self.menu:HighlightIndex(0)
    self.pointerX, self.pointerY = Engine.GetMousePointerPosition()
    self.open = true
end

-- A line's text: its label and its value.
function OptionsMenu:Refresh(line)
    if line.item == nil then return end
    local text = line.Text ~= nil and (line.label .. ": " .. line.Text()) or line.label
    local active, inactive, disabled = self.ActiveColor, self.InactiveColor, self.DisabledColor
    line.item:SetupUISelectableText(text, active[1], active[2], active[3], active[4], inactive[1], inactive[2],
                                    inactive[3], inactive[4], disabled[1], disabled[2], disabled[3], disabled[4])
    local textItem = line.item:GetTextItem()
    textItem:SetLargeFont(true)
    textItem:SetAlignment(Engine.E_GUITEXTHALIGN_CENTER, Engine.E_GUITEXTVALIGN_TOP)
    line.item:UpdateHotSpot()
end

-- Leaves the screen: the display mode chosen is applied, the options go into the profile and
-- the profile is saved.
function OptionsMenu:Close()
    self.open = false
    self.frame:SetVisible(false)
    local mode = self.resolution and self.modes[self.mode] or nil
    if mode ~= nil and self.mode ~= self.shownMode then
        Engine.SetRegistryValueInt(Handle("ScreenWidth"), mode[1])
        Engine.SetRegistryValueInt(Handle("ScreenHeight"), mode[2])
        Engine.SetRegistryValueInt(Handle("RefreshRate"), mode[3])
        SendGameEvent("UpdateVideoSettings")
    end
    Engine.PrepareProfileSettings()
    Engine.GetSaveDataManager():PerformSaveProfile()
end

-- A frame of the screen: true once it was left.
function OptionsMenu:Tick(user)
    if not self.open then return true end
    if Engine.GetInputKeyPressed("MapKey_UI_Back", user) then
        self:Close()
        return true
    end
    local item = self.menu:GetHighlighted()
    local line = item ~= nil and self.lines[item:GetId() - self.firstId + 1] or nil
    local direction = nil
    if Engine.GetInputKeyPressed("MapKey_UI_Left", user) then
        direction = -1
    elseif Engine.GetInputKeyPressed("MapKey_UI_Right", user) then
        direction = 1
    end
    local chosen = MenuInputChosen(self, self.menu, user)
    if chosen ~= nil then
        line = self.lines[chosen - self.firstId + 1]
        if line ~= nil and line.back then
            self:Close()
            return true
        end
        direction = 0
    end
    if direction ~= nil and line ~= nil and line.Step ~= nil then
        line.Step(direction)
        self:Refresh(line)
    end
    return false
end

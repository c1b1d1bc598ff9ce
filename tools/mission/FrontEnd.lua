-- The front end's UI script: the menu Start, Continue, Options and Quit in the UI manager's menu
-- group; Options opens the options screen (OptionsMenu.lua, on the popup menu group) with the
-- display mode among its lines, and its Back gives the menu back, laid out again for the back
-- buffer's new size when the mode changed.
-- The "MapKey_UI_" up and down actions move the highlight, the pointer highlights the item under
-- it; the accept action, or a click on an item, chooses it. Start flies the first mission from
-- its spawn; Continue loads save slot 0 and goes on in the mission it names, with its state;
-- a slot that holds nothing shows "$(NO_SAVED_GAME)", one that is damaged or another user's
-- "$(LOAD_FAILED)", and neither changes anything. A level that could not be loaded brings the
-- menu back with "$(LEVEL_LOAD_FAILED)". Quit ends the game.
FrontEnd = {}
FrontEnd.__index = FrontEnd

FrontEnd.FrameId = 2000
FrontEnd.StartId = 2001
FrontEnd.ContinueId = 2002
FrontEnd.QuitId = 2003
FrontEnd.LoadFailedId = 2004
FrontEnd.OptionsId = 2005
FrontEnd.OptionsFrameId = 2006
FrontEnd.OptionsFirstId = 2010
FrontEnd.Slot = 0
FrontEnd.StartLevel = "Sector_1"
FrontEnd.StartCheckpoint = "Objective1_Spawn"
FrontEnd.LineHeight = 36
-- Set by the picture and sound tests of the game: Start is chosen on the first frame.
FrontEnd.StartAtOnce = "Debug\\FrontEnd\\StartAtOnce"
-- Set by the game when the level asked for last could not be loaded.
FrontEnd.LevelLoadFailed = "Game\\FrontEnd\\LevelLoadFailed"

local Items = {
    {FrontEnd.StartId, "$(MENU_START)"},
    {FrontEnd.ContinueId, "$(MENU_CONTINUE)"},
    {FrontEnd.OptionsId, "$(MENU_OPTIONS)"},
    {FrontEnd.QuitId, "$(MENU_QUIT)"},
}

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

function FrontEnd:New()
    return setmetatable({}, self)
end

function FrontEnd:Initialize()
    local ui = Engine.GetUIManager()
    local frame = ui:CreateFrame(FrontEnd.FrameId)
    local menu = ui:GetMenu()
    menu:SetupUIComponent(FrontEnd.FrameId, true)
    menu:SetVisible(true)
    frame:AttachFrame(menu:GetFrame())
    self.items = {}
    for _, entry in ipairs(Items) do
        local item = ui:CreateSelectableText(entry[1], nil)
        if item ~= nil then
            item:SetupUISelectableText(entry[2])
            item:GetTextItem():SetLargeFont(true)
            menu:AddItem(item, true)
            self.items[#self.items + 1] = item
        end
    end
    menu:HighlightIndex(0)
    local failed = ui:CreateTextItem(FrontEnd.LoadFailedId, frame)
    if failed ~= nil then
        failed:SetupUITextItem("$(LOAD_FAILED)")
        failed:SetColor(255, 96, 64, 255)
        failed:SetVisible(false)
    end
    self.menu = menu
    local optionsFrame = ui:CreateFrame(FrontEnd.OptionsFrameId)
    if optionsFrame ~= nil then
        local popup = ui:GetPopupMenu()
        popup:SetupUIComponent(FrontEnd.OptionsFrameId, true)
        optionsFrame:AttachFrame(popup:GetFrame())
        optionsFrame:SetVisible(false)
        self.options = OptionsMenu:New(popup, optionsFrame, FrontEnd.OptionsFirstId, true)
    end
    self:Layout()
    self.pointerX, self.pointerY = Engine.GetMousePointerPosition()
    -- Set once a choice leaves the menu: it hears nothing more.
    self.leaving = false
    self.continuing = nil
    if Engine.GetRegistryBool(FrontEnd.LevelLoadFailed) then
        self:ShowNotice("$(LEVEL_LOAD_FAILED)")
    end
    if Engine.GetRegistryBool(FrontEnd.StartAtOnce) then
        self:Choose(FrontEnd.StartId)
    end
end

-- Places the menu and its notice for the back buffer's size: right of the front end's station,
-- on the dark sky; the options, their lines wider than the menu's, further right, clear of it.
function FrontEnd:Layout()
    local top, bottom, left, right = Engine.GetBackBufferSafeRect()
    self.x = left + (right - left) * 0.62
    self.optionsX = left + (right - left) * 0.75
    self.y = top + (bottom - top) * 0.4
    self.optionsY = top + (bottom - top) * 0.2
    local _, height, _, width = Engine.GetBackBufferRect()
    self.viewWidth, self.viewHeight = width, height
    for i, item in ipairs(self.items) do
        item:SetPosition(self.x, self.y + (i - 1) * FrontEnd.LineHeight, 0)
        item:UpdateHotSpot()
    end
    local failed = Engine.GetUIManager():FindTextItem(FrontEnd.LoadFailedId)
    if failed ~= nil then
        failed:SetPosition(self.x, self.y + #Items * FrontEnd.LineHeight + FrontEnd.LineHeight / 2, 0)
    end
end

function FrontEnd:Uninitialize()
    -- The options' lines leave the popup group, which the level's pause menu fills.
    Engine.GetUIManager():GetPopupMenu():ClearUIComponent()
    Engine.GetUIManager():UnInitScreens()
end

function FrontEnd:Tick(dt)
    if self.leaving then return end
    local _, height, _, width = Engine.GetBackBufferRect()
    if width ~= self.viewWidth or height ~= self.viewHeight then self:Layout() end
    if self.options ~= nil and self.options.open then
        if self.options:Tick(Engine.GetInputPrimaryUserIndex()) then
            self.menu:SetVisible(true)
            self.menu:HighlightItem(FrontEnd.OptionsId)
            self.pointerX, self.pointerY = Engine.GetMousePointerPosition()
        end
        return
    end
    if self.continuing ~= nil then
        self:Continue()
        return
    end
    local chosen = MenuInputChosen(self, self.menu, Engine.GetInputPrimaryUserIndex())
    if chosen ~= nil then
        self:Choose(chosen)
    end
end

function FrontEnd:Choose(id)
    self:ShowNotice(nil)
    if id == FrontEnd.StartId then
        self.leaving = true
        SendGameEvent("LoadLevel", FrontEnd.StartLevel, FrontEnd.StartCheckpoint)
    elseif id == FrontEnd.ContinueId then
        local saves = Engine.GetSaveDataManager()
        saves:PerformLoadHeaders()
        self.continuing = "headers"
    elseif id == FrontEnd.OptionsId and self.options ~= nil then
        self.menu:SetVisible(false)
        self.options:Open(self.optionsX, self.optionsY, FrontEnd.LineHeight)
    elseif id == FrontEnd.QuitId then
        self.leaving = true
        Engine.ExitGame()
    end
end

-- The notice below the menu shows the text, or nothing when it is nil.
function FrontEnd:ShowNotice(notice)
    local text = Engine.GetUIManager():FindTextItem(FrontEnd.LoadFailedId)
    if text == nil then return end
    if notice ~= nil then text:SetupUITextItem(notice) end
    text:SetVisible(notice ~= nil)
end

-- Continue, a step a frame while the save worker runs: the headers say whether slot 0 holds a
-- save of this user and which mission it is in; then its body is loaded. Only a whole, checked
-- load is applied, and only then does the game leave the menu.
function FrontEnd:Continue()
    local saves = Engine.GetSaveDataManager()
    if not saves:IsOperationComplete() then
        -- The worker asks what to do with a slot it cannot use: it is not tried again.
        local status = saves:GetOperationStatus()
        if status == saves:GetStatusDataCorrupt() or status == saves:GetStatusUserNotCreator() or
            status == saves:GetStatusDeviceUnavailable() then
            saves:SetErrorStateUserActionNo()
        end
        return
    end
    local slot = FrontEnd.Slot
    if saves:GetOperationStatus() ~= saves:GetStatusSuccess() then
        self:FailContinue()
        return
    end
    if self.continuing == "headers" then
        if not saves:HasSaveData(slot) and not saves:IsCorrupt(slot) then
            self:FailContinue("$(NO_SAVED_GAME)")
            return
        end
        if not saves:HasSaveData(slot) or saves:IsCorrupt(slot) or not saves:IsUserContent(slot) then
            self:FailContinue()
            return
        end
        Engine.RestoreSaveHeaderData()
        local mission = Engine.GetSaveHeaderMissionName(slot)
        if Engine.GetProgressionManager():GetLevelSelection(mission) == nil then
            self:FailContinue()
            return
        end
        self.mission = mission
        saves:SetSaveSlot(slot)
        saves:PerformLoad()
        self.continuing = "body"
        return
    end
    self.continuing = nil
    self.leaving = true
    Engine.RestoreSaveData(true)
    SendGameEvent("LoadLevelSelection", self.mission)
end

-- The notice given, or "$(LOAD_FAILED)".
function FrontEnd:FailContinue(notice)
    self.continuing = nil
    self.mission = nil
    self:ShowNotice(notice or "$(LOAD_FAILED)")
end

-- A menu's input, shared by the front end and the pause menu: the keys move the highlight, the
-- pointer highlights only when it moves (so it leaves the keys' choice alone), and Accept or a
-- click inside the highlighted item chooses it. owner keeps the pointer's last place. Returns the
-- chosen item's id, or nil.
function MenuInputChosen(owner, menu, user)
    if Engine.GetInputKeyPressed("MapKey_UI_Down", user) then
        menu:HighlightNext()
    elseif Engine.GetInputKeyPressed("MapKey_UI_Up", user) then
        menu:HighlightPrevious()
    end
    local x, y = Engine.GetMousePointerPosition()
    if x ~= owner.pointerX or y ~= owner.pointerY then
        owner.pointerX, owner.pointerY = x, y
        menu:SetFocus(x, y)
    end
    local item = menu:GetHighlighted()
    if item == nil then return nil end
    if Engine.GetInputKeyPressed("MapKey_UI_Accept", user) or
       (Engine.GetInputKeyPressed("Mouse_Select", user) and item:IsInHotSpot(x, y)) then
        return item:GetId()
    end
    return nil
end

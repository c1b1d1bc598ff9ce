// The hand-written functions: the last rows of the command table.

%{
#include "bindings/Natives.h"

bool BindingConvertPlayer(lua_State* L, int index, void** outPlayer, const char** outTypeText)
{
    swig_type_info* type = SWIG_TypeQuery("Player *");
    *outPlayer = nullptr;
    *outTypeText = type != nullptr && type->str != nullptr ? type->str : "void*";
    if (lua_isnil(L, index) || lua_isnone(L, index))
        return true;
    return type != nullptr && SWIG_IsOK(SWIG_ConvertPtr(L, index, outPlayer, type, 0));
}
%}

%native(GetNaturalInputJoint) int BindingGetNaturalInputJoint(lua_State* L);
%native(GetControllerAnalogValueXY) int BindingGetControllerAnalogValueXY(lua_State* L);
%native(GetPlayerAnalogValueXY) int BindingGetPlayerAnalogValueXY(lua_State* L);
%native(GetBackBufferRect) int BindingGetBackBufferRect(lua_State* L);
%native(GetBackBufferSafeRect) int BindingGetBackBufferSafeRect(lua_State* L);
%native(GetMissionInfo) int BindingGetMissionInfo(lua_State* L);
%native(GetLastMissionInfo) int BindingGetLastMissionInfo(lua_State* L);
%native(GetNumDisplayModes) int BindingGetNumDisplayModes(lua_State* L);
%native(GetDisplayModeInfo) int BindingGetDisplayModeInfo(lua_State* L);
%native(GetMaxAnisotropy) int BindingGetMaxAnisotropy(lua_State* L);
%native(GetMsaaModes) int BindingGetMsaaModes(lua_State* L);
%native(GetMousePointerPosition) int BindingGetMousePointerPosition(lua_State* L);

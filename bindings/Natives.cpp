/*
 * Answers script queries about pad input, the back buffer, missions, display modes and the mouse
 * pointer. The functions read their arguments by stack position, push their results in a fixed
 * order and return the number pushed, which Lua hands to the script as multiple return values.
 * Where an engine singleton can be null, its absence yields zeros or empty strings rather than an
 * error; only a wrongly typed player argument raises one.
 */
#include "bindings/Natives.h"

#include "bindings/IntegerArguments.h"
#include "characters/Player.h"
#include "engine/app/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/services/InputServices.h"
#include "engine/services/RenderServices.h"
#include "input/InputAction.h"
#include "input/InputActionRegistry.h"
#include "platform/gpu/Types.h"

#include <cstdint>

namespace {

constexpr int32_t PadDevice = 1;
constexpr int32_t MouseDevice = 4;
constexpr int32_t AnyUser = -1;
constexpr int32_t PointerInput = 19;
// Answered when the device cannot tell its maximum anisotropy.
constexpr lua_Number DefaultMaxAnisotropy = 16;

// A number argument as an integer (BindingInteger); 0 when missing.
int32_t IntArgument(lua_State* state, int index)
{
    // lua_tonumber yields 0 for anything that is not a number or a numeric string, so a missing
    // argument needs no test here. 2.9 becomes 2 and -2.9 becomes -2.
    return BindingInteger<int32_t>(lua_tonumber(state, index));
}

// A string argument; null when missing or not a string.
const char* StringArgument(lua_State* state, int index)
{
    // The type is tested first because lua_tostring also accepts numbers and would convert the
    // stack value in place. The text belongs to Lua and is usable only while the string is still
    // referenced.
    return lua_type(state, index) == LUA_TSTRING ? lua_tostring(state, index) : nullptr;
}

// The pad axes 0 and 1 of the named action for the user; 0, 0 for no or an unknown action.
int PushPadAxes(lua_State* state, const char* action, int32_t user)
{
    // Two numbers are pushed even when the action is not found, so the script's pair of results
    // stays complete.
    InputAction* found = action != nullptr ? InputActionRegistry::Instance().FindAction(action) : nullptr;
    lua_pushnumber(state, found != nullptr ? found->GetAxisValue(0, PadDevice, user) : 0.0f);
    lua_pushnumber(state, found != nullptr ? found->GetAxisValue(1, PadDevice, user) : 0.0f);
    return 2;
}

RendererService* Device()
{
    return RendererService::Instance();
}

void BackBufferSize(uint32_t& width, uint32_t& height)
{
    // Without a device both sizes become 0, so the rectangles built from them have no area.
    const RendererService* device = Device();
    width = device != nullptr ? device->GetBackBufferWidth() : 0;
    height = device != nullptr ? device->GetBackBufferHeight() : 0;
}

int PushStrings(lua_State* state, const char* a, const char* b, const char* c)
{
    // Lua copies each string, so the caller's text need not outlive this call.
    lua_pushstring(state, a);
    lua_pushstring(state, b);
    lua_pushstring(state, c);
    return 3;
}

} // namespace

int BindingGetNaturalInputJoint(lua_State* state)
{
    (void)lua_tonumber(state, 1);
    (void)lua_tonumber(state, 2);
    // The results are four zeros whatever the two arguments hold.
    for (int i = 0; i < 4; ++i)
        lua_pushnumber(state, 0);
    return 4;
}

int BindingGetControllerAnalogValueXY(lua_State* state)
{
    return PushPadAxes(state, StringArgument(state, 1), IntArgument(state, 2));
}

int BindingGetPlayerAnalogValueXY(lua_State* state)
{
    const char* action = StringArgument(state, 1);
    void* player = nullptr;
    const char* typeText = nullptr;
    // On failure the conversion leaves the expected type's text in typeText for the message below.
    // Nil converts successfully to a null player, so it takes the zero path instead of the error.
    if (!BindingConvertPlayer(state, 2, &player, &typeText)) {
        lua_pushfstring(state, "Error in %s, expected a %s at argument number %d\n", "GetPlayerAnalogValueXY", typeText,
                        2);
        // lua_error does not return to this function; the return statement only gives the path a
        // value.
        return lua_error(state);
    }
    // No player (nil, or one that has gone) reads nothing.
    if (player == nullptr) {
        lua_pushnumber(state, 0);
        lua_pushnumber(state, 0);
        return 2;
    }
    return PushPadAxes(state, action, static_cast<const Player*>(player)->GetInputUser());
}

int BindingGetBackBufferRect(lua_State* state)
{
    uint32_t width = 0;
    uint32_t height = 0;
    BackBufferSize(width, height);
    // The order is top, bottom, left, right, the same as the safe rectangle's: a 1280 by 720
    // buffer gives 0, 720, 0, 1280.
    lua_pushnumber(state, 0);
    lua_pushnumber(state, static_cast<lua_Number>(height));
    lua_pushnumber(state, 0);
    lua_pushnumber(state, static_cast<lua_Number>(width));
    return 4;
}

int BindingGetBackBufferSafeRect(lua_State* state)
{
    uint32_t width = 0;
    uint32_t height = 0;
    BackBufferSize(width, height);
    const SafeRect safe = SafeRectOf(width, height);
    lua_pushnumber(state, safe.m_top);
    lua_pushnumber(state, safe.m_bottom);
    lua_pushnumber(state, safe.m_left);
    lua_pushnumber(state, safe.m_right);
    return 4;
}

int BindingGetMissionInfo(lua_State* state)
{
    const GameApplication* game = GameApplication::Instance();
    // Empty strings stand in for the names, so the script receives strings here and not nil.
    if (game == nullptr)
        return PushStrings(state, "", "", "");
    return PushStrings(state, game->GetMissionName(), game->GetDatabaseName(), game->GetCheckpointName());
}

int BindingGetLastMissionInfo(lua_State* state)
{
    const GameApplication* game = GameApplication::Instance();
    if (game == nullptr)
        return PushStrings(state, "", "", "");
    return PushStrings(state, game->GetLastMissionName(), game->GetLastDatabaseName(), game->GetLastCheckpointName());
}

int BindingGetNumDisplayModes(lua_State* state)
{
    int32_t count = 0;
    if (const RendererService* device = Device())
        device->GetDisplayModes(count);
    lua_pushnumber(state, static_cast<lua_Number>(count));
    return 1;
}

int BindingGetDisplayModeInfo(lua_State* state)
{
    const int32_t index = IntArgument(state, 1);
    int32_t count = 0;
    const RendererService* device = Device();
    const platform::DisplayMode* modes = device != nullptr ? device->GetDisplayModes(count) : nullptr;
    // The index counts from 0, unlike Lua tables: with 3 modes, 0 to 2 are valid and 3 gives three
    // zeros. A missing argument reads as 0 and so asks for the first mode. GetDisplayModes must
    // run before this test because it fills count.
    const bool inside = modes != nullptr && index >= 0 && index < count;
    lua_pushnumber(state, inside ? static_cast<lua_Number>(modes[index].width) : 0);
    lua_pushnumber(state, inside ? static_cast<lua_Number>(modes[index].height) : 0);
    lua_pushnumber(state, inside ? static_cast<lua_Number>(modes[index].refreshRate) : 0);
    return 3;
}

int BindingGetMaxAnisotropy(lua_State* state)
{
    // The device layer answers no capability query: the answer of a failed one.
    lua_pushnumber(state, DefaultMaxAnisotropy);
    return 1;
}

int BindingGetMsaaModes(lua_State* state)
{
    // The device layer tests no multisample types, so none is accepted.
    (void)state;
    // Returning 0 means the script gets no value at all, not the number 0.
    return 0;
}

int BindingGetMousePointerPosition(lua_State* state)
{
    float x = 0.0f;
    float y = 0.0f;
    PointerRect rect;
    InputManagerService* input = InputManagerService::Instance();
    if (input != nullptr && input->GetPointerPosition(MouseDevice, AnyUser, PointerInput, x, y) &&
        input->GetPointerClientRect(rect)) {
        // The position is scaled by the client size: 0.5 across a client area 1280 wide gives 640.
        x *= static_cast<float>(rect.right - rect.left);
        y *= static_cast<float>(rect.bottom - rect.top);
    } else {
        // The position may already have been filled when the client rectangle is refused, so both
        // values are reset.
        x = 0.0f;
        y = 0.0f;
    }
    lua_pushnumber(state, x);
    lua_pushnumber(state, y);
    return 2;
}

/*
 * Answers script questions about input by action name. The functions check the action and user,
 * then ask the installed ScriptInputQueries with the mask for all devices. The player forms first
 * turn a player into an input user, where -1 stands for none, and then follow the same path. The
 * queries object sits in the service table, and a default that reports no input takes its place
 * while none is installed, so callers need no null check.
 */
#include "script/ScriptGlobalsInput.h"

#include "engine/app/Engine.h"
#include "engine/services/InputServices.h"
#include "engine/services/ServiceTable.h"
#include "script/ScriptWorldServices.h"

namespace {

// Stands in while no queries are installed. It can be a plain ScriptInputQueries because the base
// methods below all have bodies that report no input; a derived class therefore overrides only
// what it supports.
ScriptInputQueries g_noInput;

// Each action keeps the bindings of four users: any other index is no user.
constexpr int32_t ScriptInputUserCount = 4;

bool IsInputUser(int32_t user)
{
    return user >= 0 && user < ScriptInputUserCount;
}

// Folds a missing player and an index outside 0 to 3 into -1, so callers need only test for a
// negative: a service answer of 2 stays 2, while 4 becomes -1.
int32_t UserOf(const Player* player)
{
    const int32_t user = player != nullptr ? ScriptWorldServices::Instance().GetPlayerInputUser(player) : -1;
    return IsInputUser(user) ? user : -1;
}

} // namespace

bool ScriptInputQueries::IsDown(const char*, uint32_t, int32_t)
{
    return false;
}

bool ScriptInputQueries::IsReleased(const char*, uint32_t, int32_t)
{
    return false;
}

bool ScriptInputQueries::IsPressed(const char*, uint32_t, int32_t, bool)
{
    return false;
}

float ScriptInputQueries::GetAxisValue(const char*, int32_t, uint32_t, int32_t)
{
    return 0.0f;
}

float ScriptInputQueries::GetAnalogValue(const char*, uint32_t, int32_t)
{
    return 0.0f;
}

float ScriptInputQueries::GetDownTime(const char*, uint32_t, int32_t)
{
    return 0.0f;
}

float ScriptInputQueries::GetUpTime(const char*, uint32_t, int32_t)
{
    return 0.0f;
}

bool ScriptInputQueries::GetPointerPosition(const char*, uint32_t, int32_t, float&, float&)
{
    return false;
}

const char* ScriptInputQueries::GetCapturedInputText(int32_t)
{
    return nullptr;
}

ScriptInputQueries& ScriptInputQueries::Instance()
{
    // ServiceOf gets the table slot and a function that yields the fallback object. The reference
    // can change with a later SetScriptInputQueries, so it is fetched anew for each query.
    return ServiceOf(&ServiceTable::m_scriptInput, []() -> ScriptInputQueries& { return g_noInput; });
}

void SetScriptInputQueries(ScriptInputQueries* queries)
{
    InstallService(&ServiceTable::m_scriptInput, queries);
}

namespace ScriptGlobals {

bool GetInputKeyDown(const char* action, int32_t user)
{
    // The checks run left to right and stop at the first failure, so the queries see neither a
    // null action nor a user outside 0 to 3.
    return action != nullptr && IsInputUser(user) &&
        ScriptInputQueries::Instance().IsDown(action, ScriptInputAllDevices, user);
}

bool GetInputKeyReleased(const char* action, int32_t user)
{
    return action != nullptr && IsInputUser(user) &&
        ScriptInputQueries::Instance().IsReleased(action, ScriptInputAllDevices, user);
}

bool GetInputKeyPressed(const char* action, int32_t user, bool repeat)
{
    return action != nullptr && IsInputUser(user) &&
        ScriptInputQueries::Instance().IsPressed(action, ScriptInputAllDevices, user, repeat);
}

bool GetPlayerKeyDown(const char* action, const Player* player)
{
    const int32_t user = UserOf(player);
    // A null action is caught by GetInputKeyDown; the same holds for the released and pressed
    // forms.
    return user >= 0 && GetInputKeyDown(action, user);
}

bool GetPlayerKeyReleased(const char* action, const Player* player)
{
    const int32_t user = UserOf(player);
    return user >= 0 && GetInputKeyReleased(action, user);
}

bool GetPlayerKeyPressed(const char* action, const Player* player, bool repeat)
{
    const int32_t user = UserOf(player);
    return user >= 0 && GetInputKeyPressed(action, user, repeat);
}

float GetPlayerAnalogValueX(const char* action, const Player* player)
{
    const int32_t user = UserOf(player);
    // Calls the queries directly, so the action has to be checked here, as in the other value and
    // time functions below. Axis 0 is X; GetPlayerAnalogValueY asks for axis 1.
    return user >= 0 && action != nullptr
        ? ScriptInputQueries::Instance().GetAxisValue(action, 0, ScriptInputAllDevices, user)
        : 0.0f;
}

float GetPlayerAnalogValueY(const char* action, const Player* player)
{
    const int32_t user = UserOf(player);
    return user >= 0 && action != nullptr
        ? ScriptInputQueries::Instance().GetAxisValue(action, 1, ScriptInputAllDevices, user)
        : 0.0f;
}

float GetPlayerKeyAnalogValue(const char* action, const Player* player)
{
    const int32_t user = UserOf(player);
    return user >= 0 && action != nullptr
        ? ScriptInputQueries::Instance().GetAnalogValue(action, ScriptInputAllDevices, user)
        : 0.0f;
}

float GetPlayerKeyDownTime(const char* action, const Player* player)
{
    const int32_t user = UserOf(player);
    return user >= 0 && action != nullptr
        ? ScriptInputQueries::Instance().GetDownTime(action, ScriptInputAllDevices, user)
        : 0.0f;
}

float GetPlayerKeyUpTime(const char* action, const Player* player)
{
    const int32_t user = UserOf(player);
    return user >= 0 && action != nullptr
        ? ScriptInputQueries::Instance().GetUpTime(action, ScriptInputAllDevices, user)
        : 0.0f;
}

const char* GetInput(int32_t user)
{
    return ScriptInputQueries::Instance().GetCapturedInputText(user);
}

bool GetScreenPointerPosition(const char* action, const Player* player, Vector& out)
{
    const int32_t user = UserOf(player);
    float x = 0.0f;
    float y = 0.0f;
    if (user < 0 || action == nullptr ||
        !ScriptInputQueries::Instance().GetPointerPosition(action, ScriptInputAllDevices, user, x, y))
        return false;
    // The client rectangle is asked for only once a pointer position exists, and out is written
    // only after both succeed, so a false answer leaves it untouched.
    PointerRect rect;
    InputManagerService* input = InputManagerService::Instance();
    if (input == nullptr || !input->GetPointerClientRect(rect))
        return false;
    // Scales the fractions by the client size: for a rectangle with left 100 and right 900, x =
    // 0.25 gives 0.25 * 800 = 200. The left and top edges are not added, so the result counts from
    // the client area's corner, and out.z keeps its value.
    out.x = x * static_cast<float>(rect.right - rect.left);
    out.y = y * static_cast<float>(rect.bottom - rect.top);
    return true;
}

} // namespace ScriptGlobals

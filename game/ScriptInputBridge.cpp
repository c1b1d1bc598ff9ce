/*
 * Answers script input queries by looking the action up by name on each call and forwarding the
 * device mask and user to it. An action that is not found reads as not down, not pressed or 0, the
 * same as an idle one. Captured input takes another path, through the input manager, and comes
 * back as binding text.
 */
#include "game/ScriptInputBridge.h"

#include "input/InputAction.h"
#include "input/InputActionRegistry.h"
#include "input/InputManager.h"

namespace {

// A null name is answered here and never reaches the registry.
InputAction* Find(const char* action)
{
    return action != nullptr ? InputActionRegistry::Instance().FindAction(action) : nullptr;
}

int32_t Mask(uint32_t deviceMask)
{
    // The bits are kept and only the sign changes: 0xFFFFFFFF becomes -1.
    return static_cast<int32_t>(deviceMask);
}

} // namespace

bool ScriptInputBridge::IsDown(const char* action, uint32_t deviceMask, int32_t user)
{
    InputAction* found = Find(action);
    return found != nullptr && found->IsDown(Mask(deviceMask), user);
}

bool ScriptInputBridge::IsReleased(const char* action, uint32_t deviceMask, int32_t user)
{
    InputAction* found = Find(action);
    return found != nullptr && found->IsReleased(Mask(deviceMask), user);
}

bool ScriptInputBridge::IsPressed(const char* action, uint32_t deviceMask, int32_t user, bool repeat)
{
    InputAction* found = Find(action);
    // The action takes repeat first, unlike this method, where it comes last.
    return found != nullptr && found->IsPressed(repeat, Mask(deviceMask), user);
}

float ScriptInputBridge::GetAxisValue(const char* action, int32_t axis, uint32_t deviceMask, int32_t user)
{
    InputAction* found = Find(action);
    return found != nullptr ? found->GetAxisValue(axis, Mask(deviceMask), user) : 0.0f;
}

float ScriptInputBridge::GetAnalogValue(const char* action, uint32_t deviceMask, int32_t user)
{
    InputAction* found = Find(action);
    return found != nullptr ? found->GetAnalogValue(Mask(deviceMask), user) : 0.0f;
}

float ScriptInputBridge::GetDownTime(const char* action, uint32_t deviceMask, int32_t user)
{
    InputAction* found = Find(action);
    return found != nullptr ? found->GetDownTime(Mask(deviceMask), user) : 0.0f;
}

float ScriptInputBridge::GetUpTime(const char* action, uint32_t deviceMask, int32_t user)
{
    InputAction* found = Find(action);
    return found != nullptr ? found->GetUpTime(Mask(deviceMask), user) : 0.0f;
}

bool ScriptInputBridge::GetPointerPosition(const char* action, uint32_t deviceMask, int32_t user, float& x, float& y)
{
    InputAction* found = Find(action);
    // When the action is not found x and y are left unwritten, so callers must check the result
    // before using them.
    return found != nullptr && found->GetPointerPosition(x, y, Mask(deviceMask), user);
}

const char* ScriptInputBridge::GetCapturedInputText(int32_t user)
{
    int32_t kind = 0;
    int32_t id = 0;
    int32_t mask = 0;
    // Null means nothing was captured. The kind is filled in too, but the text is built from the
    // id, mask and user alone.
    if (!InputManager::Instance().CaptureInput(kind, id, mask, user))
        return nullptr;
    return InputActionRegistry::Instance().FormatBindingText(id, mask, user);
}

/*
 * Implements an action that carries a command string in place of live input state. The constructor
 * copies the text into its own block and the destructor frees it. The state queries overridden
 * here ignore their device and user arguments and return a fixed neutral answer, so code that
 * polls all actions alike can call them without a special case.
 */
#include "input/InputCommandAction.h"

#include "core/Memory.h"

#include <cstring>

// The command must not be null, since its length is taken at once.
InputCommandAction::InputCommandAction(const char* name, const char* command) : InputAction(name)
{
    const size_t length = std::strlen(command);
    // The extra byte holds the terminator, so "quit" takes 5 bytes.
    m_command = static_cast<char*>(MemAlloc(length + 1));
    // When the allocation fails m_command stays null and the action still exists, so users of
    // GetCommand must allow for null.
    if (m_command != nullptr)
        std::memcpy(m_command, command, length + 1);
}

InputCommandAction::~InputCommandAction()
{
    MemFree(m_command);
    m_command = nullptr;
}

bool InputCommandAction::IsDown(int32_t, int32_t)
{
    return false;
}
bool InputCommandAction::IsUp(int32_t, int32_t)
{
    return false;
}
bool InputCommandAction::IsHeld(int32_t, int32_t)
{
    return false;
}
float InputCommandAction::GetDownTime(int32_t, int32_t)
{
    return 0.0f;
}
float InputCommandAction::GetUpTime(int32_t, int32_t)
{
    return 0.0f;
}
bool InputCommandAction::CopyEventHistoryWindow(InputEventEntry*, int32_t, float, int32_t, int32_t)
{
    return false;
}
bool InputCommandAction::CopyEventHistory(InputEventEntry*, int32_t, int32_t, int32_t, int32_t)
{
    return false;
}
bool InputCommandAction::CopyAxisHistoryWindow(InputValueEntry*, int32_t, float, int32_t, int32_t, int32_t)
{
    return false;
}
bool InputCommandAction::CopyValueHistoryWindow(InputValueEntry*, int32_t, float, int32_t, int32_t)
{
    return false;
}
bool InputCommandAction::CopyAxisHistory(InputValueEntry*, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return false;
}
bool InputCommandAction::CopyValueHistory(InputValueEntry*, int32_t, int32_t, int32_t, int32_t)
{
    return false;
}
bool InputCommandAction::CopyDirectionHistoryWindow(InputDirectionEntry*, int32_t, float, int32_t, int32_t)
{
    return false;
}
bool InputCommandAction::CopyDirectionHistory(InputDirectionEntry*, int32_t, int32_t, int32_t, int32_t)
{
    return false;
}
bool InputCommandAction::CopyMotionHistory(InputMotionEntry*, int32_t, int32_t, int32_t, int32_t)
{
    return false;
}
void InputCommandAction::GetMotionState(InputMotionState& out, int32_t, int32_t)
{
    // Overwrites the caller's struct with a default one, so no stale motion data is left in it.
    out = InputMotionState();
}
bool InputCommandAction::CopyMotionHistoryWindow(InputMotionEntry*, int32_t, float, int32_t, int32_t)
{
    return false;
}
float InputCommandAction::GetAxisValue(int32_t, int32_t, int32_t)
{
    return 0.0f;
}
float InputCommandAction::GetAnalogValue(int32_t, int32_t)
{
    return 0.0f;
}
int32_t InputCommandAction::GetDirection(int32_t, int32_t)
{
    // Uses -1 because 0 is already the direction code for a centred stick.
    return -1;
}
bool InputCommandAction::GetPointerPosition(float&, float&, int32_t, int32_t)
{
    // x and y are left as the caller set them, so look at the result before using them.
    return false;
}
bool InputCommandAction::GetPointerSecondPair(float&, float&, int32_t, int32_t)
{
    return false;
}
float InputCommandAction::GetPointerScalar(int32_t, int32_t)
{
    return 0.0f;
}

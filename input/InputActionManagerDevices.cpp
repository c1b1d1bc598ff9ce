/*
 * Forwards each input query from the actions to the InputManager held by the adapter and returns
 * its answer unchanged. Kind, user and id pass through without a range check, so callers must
 * supply valid ones; kind is a device bit, not an index, so the mouse (index 2) arrives as 1 << 2
 * = 4. Nothing is cached here, so two calls in a row ask the manager twice.
 */
#include "input/InputActionManagerDevices.h"

#include "input/InputManager.h"

namespace {

// Bindings store flags as signed words. The conversion to unsigned is modulo 2^32 and keeps the
// bit pattern: 0x1000000 stays 0x1000000, and -1 becomes 0xFFFFFFFF.
uint32_t Mask(int32_t mask)
{
    return static_cast<uint32_t>(mask);
}

} // namespace

bool InputActionManagerDevices::IsInputDown(int32_t kind, int32_t user, int32_t id, int32_t mask)
{
    return m_manager.IsInputDown(kind, user, id, Mask(mask));
}

bool InputActionManagerDevices::IsInputUp(int32_t kind, int32_t user, int32_t id, int32_t mask)
{
    return m_manager.IsInputUp(kind, user, id, Mask(mask));
}

bool InputActionManagerDevices::WasInputPressed(int32_t kind, int32_t user, int32_t id, int32_t mask)
{
    return m_manager.WasInputPressed(kind, user, id, Mask(mask));
}

bool InputActionManagerDevices::WasInputReleased(int32_t kind, int32_t user, int32_t id, int32_t mask)
{
    return m_manager.WasInputReleased(kind, user, id, Mask(mask));
}

bool InputActionManagerDevices::IsInputHeld(int32_t kind, int32_t user, int32_t id, int32_t mask)
{
    return m_manager.IsInputHeld(kind, user, id, Mask(mask));
}

float InputActionManagerDevices::GetInputDownTime(int32_t kind, int32_t user, int32_t id, int32_t mask)
{
    return m_manager.GetInputDownTime(kind, user, id, Mask(mask));
}

float InputActionManagerDevices::GetInputUpTime(int32_t kind, int32_t user, int32_t id, int32_t mask)
{
    return m_manager.GetInputUpTime(kind, user, id, Mask(mask));
}

bool InputActionManagerDevices::WasStickDirectionEntered(int32_t kind, int32_t user, int32_t id, int32_t mask)
{
    return m_manager.WasStickDirectionEntered(kind, user, id, Mask(mask));
}

float InputActionManagerDevices::GetStickDirectionTime(int32_t kind, int32_t user, int32_t id, int32_t mask)
{
    return m_manager.GetStickDirectionTime(kind, user, id, Mask(mask));
}

// Takes no input id: the question is about the modifier mask for one device kind and user,
// whatever input is bound.
bool InputActionManagerDevices::AreModifiersHeld(int32_t kind, int32_t user, int32_t mask)
{
    return m_manager.AreModifiersHeld(kind, user, Mask(mask));
}

// The interface promises an empty element when the input has none. No substitute is made here, so
// the manager has to supply it; the same holds for the three getters below.
InputButton& InputActionManagerDevices::GetInputElement(int32_t kind, int32_t user, int32_t id)
{
    return m_manager.GetInputElement(kind, user, id);
}

InputStick& InputActionManagerDevices::GetStickElement(int32_t kind, int32_t user, int32_t id)
{
    return m_manager.GetStickElement(kind, user, id);
}

InputPointer& InputActionManagerDevices::GetPointerElement(int32_t kind, int32_t user, int32_t id)
{
    return m_manager.GetPointerElement(kind, user, id);
}

VIMotionSensorState& InputActionManagerDevices::GetMotionSensorState(int32_t kind, int32_t user, int32_t id)
{
    return m_manager.GetMotionSensorState(kind, user, id);
}

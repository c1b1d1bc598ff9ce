/*
 * Keeps the list of input actions that can be looked up by name and turns input names into the ids
 * that bindings use. Create fills the list through RegisterControlActions, and FindAction is the
 * linear search behind both AddAction and IsActionPressed. The registry owns its command actions
 * and deletes them in Shutdown, while the entries of the main list are borrowed. GetDevices
 * decides where actions read device state: the object given to SetDevices, or else the process's
 * input manager.
 */
#include "input/InputActionRegistry.h"

#include "engine/services/ServiceTable.h"
#include "input/ControlActions.h"
#include "input/InputAction.h"
#include "input/InputActionManagerDevices.h"
#include "input/InputCommandAction.h"
#include "input/InputManager.h"

namespace {

// The process's input manager, where actions read their inputs unless told otherwise.
InputActionDevices& ManagerDevices()
{
    // Built on the first call, so the manager is not touched from here while SetDevices has
    // supplied another source.
    static InputActionManagerDevices devices(InputManager::Instance());
    return devices;
}

} // namespace

InputActionRegistry& InputActionRegistry::Instance()
{
    return ServiceOf(&ServiceTable::m_inputActions, []() -> InputActionRegistry& {
        // Destroyed at exit, after every static action made during its construction's callers.
        static InputActionRegistry registry;
        return registry;
    });
}

InputActionRegistry::InputActionRegistry()
{
    Initialize();
}

InputActionRegistry::~InputActionRegistry()
{
    Destroy();
}

void InputActionRegistry::Initialize()
{
    m_actions.Init(ListCapacity, ListGrowth);
    m_commandActions.Init(ListCapacity, ListGrowth);
    m_keyNames.Fill();
}

void InputActionRegistry::Shutdown()
{
    // The actions are static objects; only the command actions belong to the registry.
    m_actions.Free();
    for (int32_t i = 0; i < m_commandActions.GetSize(); ++i)
        delete m_commandActions[i];
    m_commandActions.Free();
}

void InputActionRegistry::Destroy()
{
    Shutdown();
    m_actions.Free();
    m_commandActions.Free();
}

void InputActionRegistry::Create()
{
    // After a Shutdown the lists are made again, so the actions are listed once more.
    if (m_actions.GetCapacity() == 0)
        Initialize();
    RegisterControlActions();
}

void InputActionRegistry::BindMouseSelectButton(bool buttonsSwapped)
{
    // With swapped buttons the select action listens to "b2" in place of "b1". A failed bind goes
    // unreported.
    BindMouse("Mouse_Select", buttonsSwapped ? "b2" : "b1", nullptr);
}

bool InputActionRegistry::IsActionPressed(const char* actionName, uint32_t deviceMask, int32_t user, bool repeat)
{
    InputAction* action = FindAction(actionName);
    // An unknown name reads as not pressed.
    return action != nullptr && action->IsPressed(repeat, static_cast<int32_t>(deviceMask), user);
}

void InputActionRegistry::AddAction(InputAction* action)
{
    // FindAction returns null for a null name, so unnamed actions pass this test and several can
    // be listed, though no lookup finds them.
    if (action == nullptr || FindAction(action->GetName()) != nullptr)
        return;
    m_actions.Add(action);
}

InputAction* InputActionRegistry::FindAction(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (int32_t i = 0; i < m_actions.GetSize(); ++i) {
        const char* actionName = m_actions[i]->GetName();
        // The null test is needed because unnamed actions may be in the list.
        if (actionName != nullptr && KeyNameTable::NamesEqual(actionName, name))
            return m_actions[i];
    }
    return nullptr;
}

void InputActionRegistry::SetDevices(InputActionDevices* devices)
{
    m_devices = devices;
}

InputActionDevices& InputActionRegistry::GetDevices() const
{
    return m_devices != nullptr ? *m_devices : ManagerDevices();
}

int32_t InputActionRegistry::FindKeyboardInput(const char* name) const
{
    // Has no fallback, unlike the pad and mouse lookups, so 0 tells the caller that the name is
    // unknown.
    return m_keyNames.FindId(name, KeyNameTable::FirstKeyboardId, KeyNameTable::LastKeyboardId);
}

int32_t InputActionRegistry::FindPadInput(const char* name) const
{
    const int32_t id = m_keyNames.FindId(name, KeyNameTable::FirstPadId, KeyNameTable::LastPadId);
    return id != 0 ? id : KeyNameTable::FirstPadId;
}

int32_t InputActionRegistry::FindMouseInput(const char* name) const
{
    const int32_t id = m_keyNames.FindId(name, KeyNameTable::FirstMouseId, KeyNameTable::LastMouseId);
    return id != 0 ? id : KeyNameTable::FirstMouseId;
}

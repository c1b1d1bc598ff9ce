#pragma once

#include "core/Array.h"
#include "engine/services/InputServices.h"
#include "input/InputActionDevices.h"
#include "input/KeyNames.h"

#include <cstdint>

class InputAction;
class InputCommandAction;

// The parts of one binding line, pointing into its own working copy.
struct BindingLineParts
{
    static constexpr int32_t TextSize = 128;

    // 1 pad, 2 keyboard, 4 mouse.
    int32_t m_deviceKind = 0;
    const char* m_padNumber = nullptr;
    const char* m_modifiers = nullptr;
    const char* m_inputName = nullptr;
    const char* m_actionText = nullptr;
    char m_text[TextSize] = {};
};

// Every constructed input action, found by name without regard to case, with the key-name
// table and the binding text grammar. One global instance, built on first use by
// InputActionRegistry::Instance() (every action constructor calls it first).
class InputActionRegistry : public InputActionRegistryService {
public:
    // The global registry, built on first use.
    static InputActionRegistry& Instance();

    static constexpr int32_t ListCapacity = 100;
    static constexpr int32_t ListGrowth = 100;
    static constexpr int32_t DirectMode = 1;
    static constexpr int32_t FormatBufferSize = 64;

    InputActionRegistry();
    ~InputActionRegistry() override;
    InputActionRegistry(const InputActionRegistry&) = delete;
    InputActionRegistry& operator=(const InputActionRegistry&) = delete;

    // Empty lists (under the current heap) and the key-name table.
    void Initialize();
    // Forgets every action and deletes the command actions the registry made.
    void Shutdown() override;
    void Destroy();

    // The game's static control actions are registered (made on first use); after a Shutdown
    // the lists are made again first.
    void Create() override;
    void BindMouseSelectButton(bool buttonsSwapped) override;
    bool IsActionPressed(const char* actionName, uint32_t deviceMask, int32_t user, bool repeat) override;

    // Ignores an action whose name is already listed (without regard to case).
    void AddAction(InputAction* action);
    InputAction* FindAction(const char* name) const;
    int32_t GetActionCount() const { return m_actions.GetSize(); }
    InputAction* GetAction(int32_t index) const { return m_actions[index]; }
    int32_t GetCommandActionCount() const { return m_commandActions.GetSize(); }

    // Where the actions read device state; null (the start) is the process's InputManager.
    void SetDevices(InputActionDevices* devices);
    InputActionDevices& GetDevices() const;

    const KeyNameTable& GetKeyNames() const { return m_keyNames; }
    // Keyboard id 30..130, 0 for any other name.
    int32_t FindKeyboardInput(const char* name) const;
    // Pad id 1..18, 1 ("ls") for any other name.
    int32_t FindPadInput(const char* name) const;
    // Mouse id 19..29, 19 ("ptr") for any other name.
    int32_t FindMouseInput(const char* name) const;

    // Modifier masks of a modifier part; null gives 0x1 (any modifiers).
    static int32_t ParseKeyboardModifiers(const char* text);
    static int32_t ParseMouseModifiers(const char* text);
    int32_t ParsePadModifiers(const char* text) const;

    // Splits a copy of at most 127 characters of the line.
    static void SplitBindingLine(const char* line, BindingLineParts& parts);

    // User 0's keyboard or mouse binding. False for an unknown action (or keyboard name).
    bool BindKeyboard(const char* actionName, const char* inputName, const char* modifiers);
    bool BindMouse(const char* actionName, const char* inputName, const char* modifiers);
    // The pad binding of the user of the pad number text ("1" to "4"), or of all four users
    // without one (also for an empty text or "0"). False for an unknown action or a pad
    // number outside 0..4.
    bool BindPad(const char* actionName, const char* padNumber, const char* inputName, const char* modifiers) override;

    // Applies "binding action": mode 1 binds the named action, any other mode makes a
    // command action of the text; an action text with a leading "+" names an action in
    // either mode.
    void ApplyBindingText(const char* line, int32_t mode);
    InputCommandAction* MakeCommandAction(const char* inputName, const char* modifiers, const char* command);

    // The binding text of a captured input for a user (-1 counts as user 0), in a buffer the
    // next call overwrites.
    const char* FormatBindingText(int32_t inputId, int32_t flags, int32_t user);

private:
    int32_t CollectOtherModifiers(int32_t inputId, int32_t user) const;

    Array<InputAction*> m_actions;
    Array<InputCommandAction*> m_commandActions;
    KeyNameTable m_keyNames;
    InputActionDevices* m_devices = nullptr;
    char m_formatBuffer[FormatBufferSize] = {};
};

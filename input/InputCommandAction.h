/*
 * Declares an action whose purpose is to carry a command text. It overrides the down, up, held,
 * value, direction and motion queries of InputAction so that they report nothing, whatever
 * bindings the base holds. Queries that are not overridden here keep the base behaviour, so a
 * press can still be detected and the text then fetched with GetCommand.
 */
#pragma once

#include "input/InputAction.h"

// An action made from a command-mode binding line; it keeps the line's command text and
// answers presses, releases, gestures and the pointer histories as its base does and
// nothing else.
class InputCommandAction : public InputAction {
public:
    // Copies the command, so the caller's buffer may be reused afterwards. The name goes to the
    // base constructor.
    InputCommandAction(const char* name, const char* command);
    ~InputCommandAction() override;

    // The pointer belongs to the action and dies with it. It is null when the copy could not be
    // allocated.
    const char* GetCommand() const { return m_command; }

    // The overrides from here on ignore their arguments. A query added to the base later would
    // answer from the base until it is overridden here too.
    bool IsDown(int32_t deviceMask, int32_t user) override;
    bool IsUp(int32_t deviceMask, int32_t user) override;
    bool IsHeld(int32_t deviceMask, int32_t user) override;
    float GetDownTime(int32_t deviceMask, int32_t user) override;
    bool CopyEventHistoryWindow(InputEventEntry* out, int32_t maxCount, float window, int32_t deviceMask,
                                int32_t user) override;
    bool CopyEventHistory(InputEventEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                          int32_t user) override;
    float GetUpTime(int32_t deviceMask, int32_t user) override;
    float GetAxisValue(int32_t axis, int32_t deviceMask, int32_t user) override;
    float GetAnalogValue(int32_t deviceMask, int32_t user) override;
    bool CopyAxisHistoryWindow(InputValueEntry* out, int32_t maxCount, float window, int32_t axis, int32_t deviceMask,
                               int32_t user) override;
    bool CopyValueHistoryWindow(InputValueEntry* out, int32_t maxCount, float window, int32_t deviceMask,
                                int32_t user) override;
    bool CopyAxisHistory(InputValueEntry* out, int32_t maxCount, int32_t count, int32_t axis, int32_t deviceMask,
                         int32_t user) override;
    bool CopyValueHistory(InputValueEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                          int32_t user) override;
    // Returns -1, which differs from the centred code 0.
    int32_t GetDirection(int32_t deviceMask, int32_t user) override;
    bool CopyDirectionHistoryWindow(InputDirectionEntry* out, int32_t maxCount, float window, int32_t deviceMask,
                                    int32_t user) override;
    bool CopyDirectionHistory(InputDirectionEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                              int32_t user) override;
    bool CopyMotionHistory(InputMotionEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                           int32_t user) override;
    void GetMotionState(InputMotionState& out, int32_t deviceMask, int32_t user) override;
    bool CopyMotionHistoryWindow(InputMotionEntry* out, int32_t maxCount, float window, int32_t deviceMask,
                                 int32_t user) override;
    // Returns false and does not write x or y.
    bool GetPointerPosition(float& x, float& y, int32_t deviceMask, int32_t user) override;
    bool GetPointerSecondPair(float& x, float& y, int32_t deviceMask, int32_t user) override;
    float GetPointerScalar(int32_t deviceMask, int32_t user) override;

private:
    // Allocated with MemAlloc, so it must be released with MemFree and not with delete.
    char* m_command = nullptr;
};

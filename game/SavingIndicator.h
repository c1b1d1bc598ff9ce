#pragma once

#include <cstdint>

// The saving indicator on the UI manager the engine runs: a text item of its pool shown at the
// bottom right of the back buffer's safe rectangle. Without a UI manager each call does nothing
// (false).
class SavingIndicator {
public:
    // A free text item of the pool given the id, shown on the root frame with the localised
    // text, right-aligned at the bottom right of the safe rectangle; false when the pool has none
    // free.
    static bool Show(int32_t id, const char* text);
    // The item's alpha (0..1); false when it is gone.
    static bool SetAlpha(int32_t id, float alpha);
    // The item back to its pool.
    static void Release(int32_t id);
};

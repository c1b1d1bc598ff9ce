#pragma once

#include <cstdint>

// The names of the 130 input ids: pad 1-18, mouse 19-29, keyboard 30-130. Stored keyboard
// names first, then the pad and mouse names; names compare without regard to case.
class KeyNameTable {
public:
    static constexpr int32_t NameCount = 130;
    static constexpr int32_t NameSize = 16;
    static constexpr int32_t FirstPadId = 1;
    static constexpr int32_t LastPadId = 18;
    static constexpr int32_t FirstMouseId = 19;
    static constexpr int32_t LastMouseId = 29;
    static constexpr int32_t FirstKeyboardId = 30;
    static constexpr int32_t LastKeyboardId = 130;

    void Fill();

    // ASCII letters fold to lower case; nothing else does.
    static bool NamesEqual(const char* a, const char* b);

    // The name of an id, null outside 1..130.
    const char* GetName(int32_t id) const;
    // The id in [firstId, lastId] whose name equals the text without regard to case, else 0.
    int32_t FindId(const char* name, int32_t firstId, int32_t lastId) const;

private:
    static int32_t SlotOf(int32_t id);

    char m_names[NameCount][NameSize] = {};
};

/*
 * Supplies the clock and the direction logic that input elements share. StickDirectionBits turns a
 * position into a bit code, and MatchDirectionGesture compares a ring of such codes with a
 * comma-separated pattern, reading each token through NextToken and GestureTokenCode. An element
 * without gestures keeps the base MatchGesture, which matches nothing.
 */
#include "input/InputElement.h"

#include "engine/app/Engine.h"

#include <cctype>

float InputClockNow()
{
    return Engine::Instance().GetCurrentTime();
}

bool InputElement::MatchGesture(const char*, float, bool, int32_t)
{
    return false;
}

int32_t StickDirectionBits(float x, float y)
{
    int32_t bits = 0;
    // The axes are judged apart and their bits added: x = 0.5, y = 0.3 gives 2 + 4 = 6, the code
    // of the token "UR".
    if (x >= 0.2f)
        bits = 2;
    else if (x < -0.2f)
        bits = 1;
    if (y >= 0.2f)
        bits += 4;
    else if (y <= -0.2f)
        bits += 8;
    return bits;
}

namespace {

struct GestureToken
{
    const char* text;
    int32_t code;
};

// Each code is the sum of its letters' bits, as in "IUR" = 16 + 4 + 2 = 22. Texts must be upper
// case, since only the input is converted.
constexpr GestureToken GestureTokens[] = {
    {"C", 0},   {"L", 1},    {"R", 2},    {"U", 4},    {"D", 8},    {"I", 16},   {"O", 32},   {"UL", 5},   {"UR", 6},
    {"DL", 9},  {"DR", 10},  {"IL", 17},  {"IR", 18},  {"IU", 20},  {"ID", 24},  {"OL", 33},  {"OR", 34},  {"OU", 36},
    {"OD", 40}, {"IUL", 21}, {"IUR", 22}, {"IDL", 25}, {"IDR", 26}, {"OUL", 37}, {"OUR", 38}, {"ODL", 41}, {"ODR", 42},
};

// Finds the next comma-separated token at or after pos; false when none is left.
bool NextToken(const char*& pos, const char*& token, int32_t& length)
{
    while (*pos == ',')
        ++pos;
    if (*pos == '\0')
        return false;
    token = pos;
    while (*pos != '\0' && *pos != ',')
        ++pos;
    length = static_cast<int32_t>(pos - token);
    return true;
}

} // namespace

int32_t GestureTokenCode(const char* token, int32_t length)
{
    if (length < 1 || length > 3)
        return -1;
    for (const GestureToken& entry : GestureTokens) {
        int32_t i = 0;
        while (i < length && entry.text[i] != '\0' &&
               std::toupper(static_cast<unsigned char>(token[i])) == entry.text[i])
            ++i;
        // Both texts must end together, or "U" would be accepted as the start of "UL".
        if (i == length && entry.text[i] == '\0')
            return entry.code;
    }
    return -1;
}

bool MatchDirectionGesture(const InputHistory<InputDirectionEntry>& history, const char* pattern, float window,
                           bool exact, int32_t minCount)
{
    const int32_t count = history.GetCount();
    if (count == 0)
        return false;
    const int32_t last = count - 1;
    const float oldest = InputClockNow() - window;
    // Walks back from the newest entry and stops at the first one older than the window.
    int32_t start = last + 1;
    while (start > 0 && history.At(start - 1).time >= oldest)
        --start;

    int32_t pos = start;
    const char* cursor = pattern != nullptr ? pattern : "";
    const char* token = nullptr;
    int32_t length = 0;
    while (NextToken(cursor, token, length)) {
        const int32_t code = GestureTokenCode(token, length);
        int32_t run = 0;
        bool inRun = false;
        int32_t j = pos;
        // The newest entry is never examined.
        for (; j < last; ++j) {
            const int32_t entry = history.At(j).code;
            // Without exact, extra bits are allowed: entry 10 (down right) matches "D" = 8. "C" is
            // 0 and so matches any entry.
            const bool match = exact ? entry == code : (entry & code) == code;
            if (!match) {
                inRun = false;
                continue;
            }
            if (!inRun)
                run = 0;
            ++run;
            if (run >= minCount)
                break;
            inRun = true;
        }
        if (run < minCount)
            return false;
        // The next token starts at the entry that completed this one, not after it, so one
        // diagonal entry can serve two tokens when exact is off.
        pos = j;
    }
    return true;
}

#pragma once

#include <cstdint>

class GameApplication;

// While listening, the pad of the game's primary user pauses the game ("Pause" true on the game's
// channel) when it goes, and resumes it ("Pause" false) when it comes back.
class PrimaryPadPause {
public:
    explicit PrimaryPadPause(GameApplication& game) : m_game(game) { }
    PrimaryPadPause(const PrimaryPadPause&) = delete;
    PrimaryPadPause& operator=(const PrimaryPadPause&) = delete;

    // The input manager's pad callbacks added or removed; a repeat changes nothing.
    void Listen(bool on);

private:
    void OnChange(int32_t kind, int32_t index, bool lost);
    static void OnLost(void* self, int32_t kind, int32_t index);
    static void OnAttached(void* self, int32_t kind, int32_t index);

    GameApplication& m_game;
    bool m_listening = false;
};

#pragma once

#include "core/RegistryHandle.h"
#include "game/KTGame.h"

class InputScriptRun;

#include <cstdint>
#include <string>

// The game object of the executable: the game, plus an optional picture of one frame for the
// picture tests. With VR_SCREENSHOT=<file> set, the back buffer of frame
// VR_SCREENSHOT_FRAME (default 30, at least 2) is written to the file as a binary PPM, read
// after the overlay is drawn and before the frame is shown, and the game then ends. That run
// steps by a fixed time: the delta clamp is set to the frame lock's frame time. Only the
// OpenGL device can be read back; on the recording device the game reports that and ends.
// With VR_MENU_START set (to anything), the front end's menu chooses Start on its first frame
// (the Registry value "Debug\FrontEnd\StartAtOnce"), so that a test that cannot press keys
// reaches the first mission through the menu.
// A run played from an input script starts and ends its frames through the game, and a frame
// limit ends the game (exit code 0) after that many frames. However the game ends, the user's
// settings are written to the profile first, so the next start finds them.
class AppGame final : public KTGame {
public:
    AppGame();

    // The run (null for none) and the frame limit (0 for none); set before the engine starts.
    void SetRun(InputScriptRun* run, int64_t frameLimit)
    {
        m_run = run;
        m_frameLimit = frameLimit;
    }

    void PostInitialize(const EntityData* data) override;
    void EndFrame() override;
    void PreUninitialize() override;

    // The pixels as a binary PPM (P6, 8 bits a channel); ARGB words, top row first.
    static bool WritePpm(const std::string& path, const uint32_t* pixels, uint32_t width, uint32_t height);

private:
    static constexpr int64_t MissedCaptureFrames = 5;

    // Reads the back buffer into the file, then ends the game.
    static void Capture();

    std::string m_path;
    RegistryHandle m_menuStart;
    InputScriptRun* m_run = nullptr;
    int64_t m_frameLimit = 0;
    int64_t m_framesRun = 0;
    int64_t m_frame = 0;
    int64_t m_captureFrame = 30;
};

#include "core/Log.h"
#include "engine/app/Application.h"
#include "game/InputScriptRun.h"
#include "game/app/GameSetUp.h"
#include "platform/window/Window.h"
#include "script/ScriptManager.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The single-instance lock exists before the entry point runs.
const bool g_instanceMutexCreated = (CreateSingleInstanceMutex(), true);

// Exit code of a run whose test settings are malformed.
constexpr int BadSettingExitCode = 2;

// VR_FRAMES: a whole number of frames from 1, or 0 when unset; -1 when malformed.
int64_t ReadFrameLimit()
{
    const char* text = std::getenv("VR_FRAMES");
    if (text == nullptr || text[0] == '\0')
        return 0;
    char* end = nullptr;
    errno = 0;
    const long long frames = std::strtoll(text, &end, 10);
    if (*end != '\0' || errno == ERANGE || frames < 1)
        return -1;
    return frames;
}

} // namespace

// Test settings (read before any window opens): VR_INPUT_SCRIPT=<file> plays the file's input
// in a run that repeats exactly, its frames kept to the wall clock with VR_REAL_TIME=1;
// VR_FRAMES=<n> ends the game after n frames.
int main()
{
    (void)g_instanceMutexCreated;
    const int64_t frameLimit = ReadFrameLimit();
    if (frameLimit < 0) {
        LogError("VR_FRAMES=%s is not a number of frames from 1", std::getenv("VR_FRAMES"));
        return BadSettingExitCode;
    }
    static InputScriptRun run;
    const char* script = std::getenv("VR_INPUT_SCRIPT");
    const bool scripted = script != nullptr && script[0] != '\0';
    if (scripted && !run.Load(script))
        return BadSettingExitCode;
    const char* realTime = std::getenv("VR_REAL_TIME");
    run.SetPaced(realTime != nullptr && std::strcmp(realTime, "1") == 0);
    SetUpGame(scripted ? &run : nullptr, frameLimit);
    const int result = WinMain(nullptr, nullptr, nullptr, platform::SW_SHOWDEFAULT);
    if (const int32_t errors = ScriptManager::Instance().GetErrorCount())
        LogError("%d script error%s in this run", errors, errors == 1 ? "" : "s");
    return result;
}

#include "engine/app/Application.h"
#include "game/app/GameSetUp.h"
#include "platform/input/Window.h"

namespace {

// The single-instance lock exists before the entry point runs.
const bool g_instanceMutexCreated = (CreateSingleInstanceMutex(), true);

} // namespace

int main()
{
    (void)g_instanceMutexCreated;
    SetUpGame();
    return WinMain(nullptr, nullptr, nullptr, platform::SW_SHOWDEFAULT);
}

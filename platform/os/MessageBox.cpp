/*
 * Delivers a message to the hook if one is set, and otherwise to standard error and, where a
 * display exists, to an SDL box. The hook is shared by all threads and is read and changed under
 * HookLock.
 */
#include "platform/os/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

std::mutex& HookLock()
{
    static std::mutex lock;
    return lock;
}

MessageBoxHook& Hook()
{
    static MessageBoxHook hook;
    return hook;
}

// A variable set to the empty string counts as unset.
bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

} // namespace

bool HasRealDisplay()
{
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY"))
        return false;
    // These two SDL drivers show nothing on a screen, so nobody could see or dismiss a box.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver == nullptr || (std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> guard(HookLock());
    // Taking the old hook and storing the new one under one lock means no other caller can slip in
    // between. An empty hook brings back the printing and the box.
    MessageBoxHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

void ShowMessageBox(const std::string& caption, const std::string& text, MessageBoxIcon icon)
{
    // The hook is copied under the lock but called after its release, so it may itself call
    // SetMessageBoxHook or ShowMessageBox without a deadlock.
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> guard(HookLock());
        hook = Hook();
    }
    if (hook) {
        hook(caption, text, icon);
        return;
    }
    // Printed first, so the line is there while the box waits and when no box can be shown.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    if (HasRealDisplay()) {
        const Uint32 flags = icon == MessageBoxIcon::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
        // Waits until the user closes the box. A failure is ignored, as the text has already been
        // printed.
        SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr);
    }
}

} // namespace platform

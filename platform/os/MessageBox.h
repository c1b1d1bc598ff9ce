#pragma once

#include <functional>
#include <string>

namespace platform {

enum class MessageBoxIcon { None, Error };

// Shows a box with an OK button and no owner window, and returns when it is closed.
// Texts are UTF-8. "caption: text" always goes to standard error; SDL's box is shown too
// when a real display exists (an X11 or Wayland display is set and the video driver is not
// dummy or offscreen). An installed hook receives every box instead.
void ShowMessageBox(const std::string& caption, const std::string& text, MessageBoxIcon icon = MessageBoxIcon::None);

// Receives (caption, text, icon) in place of showing anything; an empty hook removes it.
using MessageBoxHook = std::function<void(const std::string&, const std::string&, MessageBoxIcon)>;
// Installs the hook and returns the previous one.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Whether a real display is there for SDL's boxes (see ShowMessageBox).
bool HasRealDisplay();

} // namespace platform

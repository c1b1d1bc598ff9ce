#pragma once

#include <string>

namespace platform {

// The per-user application data folder: XDG_DATA_HOME when it is an absolute path,
// else $HOME/.local/share; made (with its parents) when missing. Returned without a
// trailing '/'; empty when neither variable gives a folder or it cannot be made.
std::string GetAppDataFolder();

// Makes a folder and its missing parents (mode 0700); true when it exists afterwards.
bool CreateFolderPath(const std::string& path);

} // namespace platform

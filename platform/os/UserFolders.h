#pragma once

#include <string>

namespace platform {

// The per-user application data folder: XDG_DATA_HOME when it is an absolute path,
// else $HOME/.local/share; made (with its parents) when missing. Returned without a
// trailing '/'; empty when neither variable gives a folder or it cannot be made.
std::string GetAppDataFolder();
// The same folder without making it; empty when neither variable names one.
std::string GetDataHomeFolder();

// The application's own folder in the data folder above: <folder>/<name>, made (with its
// parents) when missing. Empty when it cannot be; failure then says what could not be made
// and why.
std::string MakeAppFolder(const std::string& name, std::string& failure);

// Makes a folder and its missing parents (mode 0700); true when it exists afterwards. On
// failure errno says why (ENOTDIR when a file is in the way).
bool CreateFolderPath(const std::string& path);

} // namespace platform

/*
 * Finds the per-user data folder from the environment and makes folders below it on demand.
 * DataHome only works out the path; GetAppDataFolder and MakeAppFolder pass it to
 * CreateFolderPath, whose errno explains a failure.
 */
#include "platform/os/UserFolders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The data folder the variables name, not yet made; empty when they name none.
std::string DataHome()
{
    std::string folder;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        folder = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return {};
        folder = std::string(home) + "/.local/share";
    }
    // "/data//" becomes "/data", while a lone "/" is kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

bool CreateFolderPath(const std::string& path)
{
    if (path.empty())
        return false;
    // Each prefix ending before a '/' in turn, then the whole path.
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        // For "/a/b" this gives "/a", then the whole path, since substr with npos runs to the end.
        // The search starts at 1 to skip the leading '/'.
        const std::string prefix = path.substr(0, at);
        // EEXIST also comes back for a plain file, so the type of the final path is checked after
        // the loop.
        if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (at == std::string::npos)
            break;
    }
    if (IsFolder(path))
        return true;
    errno = ENOTDIR;
    return false;
}

std::string GetDataHomeFolder()
{
    return DataHome();
}

std::string GetAppDataFolder()
{
    const std::string folder = DataHome();
    // An empty folder makes CreateFolderPath return false, so the result is empty too.
    return CreateFolderPath(folder) ? folder : std::string();
}

std::string MakeAppFolder(const std::string& name, std::string& failure)
{
    failure.clear();
    const std::string home = DataHome();
    if (home.empty()) {
        failure = "neither XDG_DATA_HOME nor HOME names an absolute folder";
        return {};
    }
    const std::string folder = home + "/" + name;
    if (!CreateFolderPath(folder)) {
        failure = folder + " could not be made (" + std::strerror(errno) + ")";
        return {};
    }
    return folder;
}

} // namespace platform

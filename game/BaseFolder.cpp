/*
 * Finds the folder that saved data lives in and builds file paths below it, asking the store
 * platform first and the user's data home only when there is no store platform.
 */
#include "game/BaseFolder.h"

#include "engine/app/Application.h"
#include "platform/os/UserFolders.h"
#include "platform/store/StorePlatform.h"

namespace {

constexpr const char* AppFolderName = "Voidrunners";

std::string WithoutTrailingSlash(std::string folder)
{
    // Stops at one character so that the root "/" survives; "/data/user//" becomes "/data/user".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

std::string GetBaseFolder()
{
    if (const platform::StorePlatform* store = GetApplicationPlatform().m_store) {
        const std::string user = store->GetUserDataFolder();
        // An empty answer is passed on and does not fall through to the home folder.
        return user.empty() ? std::string() : WithoutTrailingSlash(user);
    }
    const std::string home = platform::GetDataHomeFolder();
    return home.empty() ? std::string() : home + "/" + AppFolderName;
}

bool IsSavingOff()
{
    const platform::StorePlatform* store = GetApplicationPlatform().m_store;
    return store != nullptr && store->GetUserDataFolder().empty();
}

bool MakeBaseFolderPath(const char* name, size_t maxLength, std::string& path)
{
    path.clear();
    const std::string folder = GetBaseFolder();
    if (folder.empty() || name == nullptr)
        return false;
    std::string result = folder + "/" + name;
    // Starts after the base folder, so a '\' that belongs to the folder's own name is kept.
    for (size_t i = folder.size(); i < result.size(); ++i)
        if (result[i] == '\\')
            result[i] = '/';
    if (result.size() > maxLength)
        return false;
    path = std::move(result);
    return true;
}

#pragma once

#include <cstdint>
#include <string>

class ISteamFriends;
class ISteamUser;
class ISteamUserStats;
class ISteamUtils;

namespace platform {

// The store platform's client as the game calls it: start-up, the callback pump,
// shutdown, the user, and the crash dump writer. Results of asynchronous calls are
// delivered only from RunCallbacks, on the thread that calls it.
class StorePlatform {
public:
    // Receives warnings of the client: (severity, text).
    using WarningMessageHook = void (*)(int severity, const char* text);

    virtual ~StorePlatform() = default;

    // Starts the client; false when it cannot run (the other calls then do nothing).
    virtual bool Init() = 0;
    // Delivers pending call results; call once per main-loop pass.
    virtual void RunCallbacks() = 0;
    virtual void Shutdown() = 0;
    virtual void SetWarningMessageHook(WarningMessageHook hook) = 0;
    // Corner of the overlay's notifications (0 top left, 1 top right, 2 bottom left,
    // 3 bottom right).
    virtual void SetOverlayNotificationPosition(int position) = 0;

    // The user's own data folder (with a trailing '/'); empty before Init and after a failed one.
    virtual std::string GetUserDataFolder() const = 0;
    // Why the last Init failed, naming the folder or file and the error; empty after a success
    // (and when the failure was said already).
    virtual std::string GetInitFailure() const { return {}; }
    virtual bool IsLoggedOn() const = 0;
    // The user's 64-bit id; 0 before Init.
    virtual uint64_t GetUserId() const = 0;

    // Keeps the text (truncated to kMiniDumpCommentCapacity - 1 bytes) for the next
    // dump. Safe inside a crash handler.
    virtual void SetMiniDumpComment(const char* comment) = 0;
    // Writes a crash dump with the comment and the exception code (on Linux, the signal
    // number); false when it cannot be written. Safe inside a crash handler.
    virtual bool WriteMiniDump(uint32_t exceptionCode, void* exceptionInfo, uint32_t buildId) = 0;
    // Where the last dump was written; empty before one was. Safe inside a crash handler.
    virtual const char* GetLastMiniDumpPath() const = 0;

    // The client's interfaces (StoreClient.h); null while it is not running or when it has none.
    virtual ISteamUser* GetSteamUser() { return nullptr; }
    virtual ISteamUserStats* GetSteamUserStats() { return nullptr; }
    virtual ISteamFriends* GetSteamFriends() { return nullptr; }
    virtual ISteamUtils* GetSteamUtils() { return nullptr; }

    // The client behind SteamUser() and the other global accessors and SteamAPI_RunCallbacks;
    // a client sets itself when it starts and clears itself when it shuts down.
    static void SetRunningClient(StorePlatform* client);
    // Clears the running client when it is this one.
    static void ClearRunningClient(StorePlatform* client);
    static StorePlatform* GetRunningClient();

    static constexpr size_t kMiniDumpCommentCapacity = 4096;
};

} // namespace platform

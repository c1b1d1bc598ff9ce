#pragma once

#include "platform/store/StorePlatform.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

// The store platform on local files under a root folder:
//   <root>/user-id               the user's id in decimal (absent or bad: kDefaultUserId)
//   <root>/users/<id>/           the user data folder, made by Init
//   <root>/users/<id>/crash-<time>-<pid>.txt   one file per crash dump
// The user is logged on from a successful Init until Shutdown.
class LocalStorePlatform : public StorePlatform {
public:
    static constexpr uint64_t kDefaultUserId = 1;

    explicit LocalStorePlatform(std::string rootFolder);

    bool Init() override;
    void RunCallbacks() override;
    void Shutdown() override;
    void SetWarningMessageHook(WarningMessageHook hook) override;
    void SetOverlayNotificationPosition(int position) override;
    std::string GetUserDataFolder() const override;
    bool IsLoggedOn() const override;
    uint64_t GetUserId() const override;
    void SetMiniDumpComment(const char* comment) override;
    bool WriteMiniDump(uint32_t exceptionCode, void* exceptionInfo, uint32_t buildId) override;
    const char* GetLastMiniDumpPath() const override { return m_lastDumpPath; }

    // Queues a call result; it runs inside a later RunCallbacks, never earlier.
    void QueueCallResult(std::function<void()> result);

    // Test hooks.
    void FailNextInit() { m_failNextInit = true; }
    WarningMessageHook GetWarningMessageHook() const { return m_warningHook; }
    int GetOverlayNotificationPosition() const { return m_overlayPosition; }

private:
    std::string m_root;
    std::string m_userFolder;
    uint64_t m_userId = 0;
    bool m_running = false;
    bool m_failNextInit = false;
    WarningMessageHook m_warningHook = nullptr;
    int m_overlayPosition = 0;
    std::vector<std::function<void()>> m_pending;
    // Fixed buffers, so the crash path needs no allocation.
    char m_dumpFolder[1024] = {};
    char m_comment[kMiniDumpCommentCapacity] = {};
    char m_lastDumpPath[sizeof(m_dumpFolder) + 64] = {};
};

} // namespace platform

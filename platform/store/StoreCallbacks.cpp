#include "platform/store/StoreClient.h"
#include "platform/store/StorePlatform.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

struct Posted
{
    StoreCall m_call;
    int m_callbackId;
    bool m_ioFailure;
    std::vector<unsigned char> m_record;
};

struct Registration
{
    StoreCallbackBase* m_receiver;
    // The callback id, or for a call result its call.
    uint64_t m_key;
};

// Registration and posting may come from any thread; receivers run without the lock held, so
// they may register, unregister and post themselves.
struct Dispatcher
{
    std::mutex m_lock;
    std::vector<Registration> m_callbacks;
    std::vector<Registration> m_results;
    std::vector<Posted> m_posted;
    std::atomic<uint64_t> m_nextCall{1};
};

// Never destroyed: receivers that live in other statics unregister at exit.
Dispatcher& GetDispatcher()
{
    static Dispatcher* dispatcher = new Dispatcher;
    return *dispatcher;
}

std::atomic<platform::StorePlatform*> g_RunningClient{nullptr};

void PostRecord(StoreCall call, int callbackId, const void* record, size_t size, bool ioFailure)
{
    Dispatcher& d = GetDispatcher();
    const auto* bytes = static_cast<const unsigned char*>(record);
    std::lock_guard<std::mutex> hold(d.m_lock);
    d.m_posted.push_back({call, callbackId, ioFailure, std::vector<unsigned char>(bytes, bytes + size)});
}

// Whether the receiver is still registered under the key; a call result is taken out.
bool Claim(std::vector<Registration>& list, StoreCallbackBase* receiver, uint64_t key, bool takeOut)
{
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const Registration& r) { return r.m_receiver == receiver && r.m_key == key; });
    if (found == list.end())
        return false;
    if (takeOut)
        list.erase(found);
    return true;
}

} // namespace

namespace platform {

void StorePlatform::SetRunningClient(StorePlatform* client)
{
    g_RunningClient.store(client);
}

void StorePlatform::ClearRunningClient(StorePlatform* client)
{
    StorePlatform* expected = client;
    g_RunningClient.compare_exchange_strong(expected, nullptr);
}

StorePlatform* StorePlatform::GetRunningClient()
{
    return g_RunningClient.load();
}

void StoreCallbacks::PostCallback(int callbackId, const void* record, size_t size)
{
    PostRecord(kNoStoreCall, callbackId, record, size, false);
}

StoreCall StoreCallbacks::NewCall()
{
    return GetDispatcher().m_nextCall.fetch_add(1);
}

void StoreCallbacks::PostCallResult(StoreCall call, int callbackId, const void* record, size_t size, bool ioFailure)
{
    if (call != kNoStoreCall)
        PostRecord(call, callbackId, record, size, ioFailure);
}

void StoreCallbacks::Dispatch()
{
    Dispatcher& d = GetDispatcher();
    std::vector<Posted> posted;
    {
        std::lock_guard<std::mutex> hold(d.m_lock);
        posted.swap(d.m_posted);
    }
    std::vector<StoreCallbackBase*> receivers;
    for (const Posted& item : posted) {
        if (item.m_call != kNoStoreCall) {
            StoreCallbackBase* receiver = nullptr;
            {
                std::lock_guard<std::mutex> hold(d.m_lock);
                for (const Registration& r : d.m_results) {
                    if (r.m_key == item.m_call && r.m_receiver->GetCallbackId() == item.m_callbackId) {
                        receiver = r.m_receiver;
                        break;
                    }
                }
                if (receiver != nullptr)
                    Claim(d.m_results, receiver, item.m_call, true);
            }
            if (receiver != nullptr)
                receiver->Run(item.m_record.data(), item.m_ioFailure, item.m_call);
            continue;
        }
        receivers.clear();
        {
            std::lock_guard<std::mutex> hold(d.m_lock);
            for (const Registration& r : d.m_callbacks) {
                if (r.m_key == static_cast<uint64_t>(item.m_callbackId))
                    receivers.push_back(r.m_receiver);
            }
        }
        for (StoreCallbackBase* receiver : receivers) {
            bool registered = false;
            {
                std::lock_guard<std::mutex> hold(d.m_lock);
                registered = Claim(d.m_callbacks, receiver, static_cast<uint64_t>(item.m_callbackId), false);
            }
            if (registered)
                receiver->Run(item.m_record.data(), false, kNoStoreCall);
        }
    }
}

void StoreCallbacks::Clear()
{
    Dispatcher& d = GetDispatcher();
    std::lock_guard<std::mutex> hold(d.m_lock);
    d.m_posted.clear();
}

size_t StoreCallbacks::GetPendingCount()
{
    Dispatcher& d = GetDispatcher();
    std::lock_guard<std::mutex> hold(d.m_lock);
    return d.m_posted.size();
}

} // namespace platform

ISteamUser* SteamUser()
{
    platform::StorePlatform* client = platform::StorePlatform::GetRunningClient();
    return client != nullptr ? client->GetSteamUser() : nullptr;
}

ISteamUserStats* SteamUserStats()
{
    platform::StorePlatform* client = platform::StorePlatform::GetRunningClient();
    return client != nullptr ? client->GetSteamUserStats() : nullptr;
}

ISteamFriends* SteamFriends()
{
    platform::StorePlatform* client = platform::StorePlatform::GetRunningClient();
    return client != nullptr ? client->GetSteamFriends() : nullptr;
}

ISteamUtils* SteamUtils()
{
    platform::StorePlatform* client = platform::StorePlatform::GetRunningClient();
    return client != nullptr ? client->GetSteamUtils() : nullptr;
}

void SteamAPI_RegisterCallback(StoreCallbackBase* callback, int callbackId)
{
    if (callback == nullptr)
        return;
    Dispatcher& d = GetDispatcher();
    std::lock_guard<std::mutex> hold(d.m_lock);
    if (!Claim(d.m_callbacks, callback, static_cast<uint64_t>(callbackId), false))
        d.m_callbacks.push_back({callback, static_cast<uint64_t>(callbackId)});
}

void SteamAPI_UnregisterCallback(StoreCallbackBase* callback)
{
    Dispatcher& d = GetDispatcher();
    std::lock_guard<std::mutex> hold(d.m_lock);
    std::erase_if(d.m_callbacks, [&](const Registration& r) { return r.m_receiver == callback; });
}

void SteamAPI_RegisterCallResult(StoreCallbackBase* callback, StoreCall call)
{
    if (callback == nullptr || call == kNoStoreCall)
        return;
    Dispatcher& d = GetDispatcher();
    std::lock_guard<std::mutex> hold(d.m_lock);
    if (!Claim(d.m_results, callback, call, false))
        d.m_results.push_back({callback, call});
}

void SteamAPI_UnregisterCallResult(StoreCallbackBase* callback, StoreCall call)
{
    Dispatcher& d = GetDispatcher();
    std::lock_guard<std::mutex> hold(d.m_lock);
    Claim(d.m_results, callback, call, true);
}

void SteamAPI_RunCallbacks()
{
    if (platform::StorePlatform* client = platform::StorePlatform::GetRunningClient())
        client->RunCallbacks();
}

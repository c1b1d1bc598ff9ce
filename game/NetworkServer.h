#pragma once

#include <cstdint>

// What scripts ask of the network side.
class NetworkServer {
public:
    static constexpr int32_t ConnectionStatus_Offline = -1;
    static constexpr int32_t ConnectionStatus_GettingTicket = 0;
    static constexpr int32_t ConnectionStatus_GettingProfile = 1;
    static constexpr int32_t ConnectionStatus_LoggingIn = 2;
    static constexpr int32_t ConnectionStatus_Online = 3;

    // Online when the store's user is logged on, else offline (also while the store does not
    // run); the other states are never given.
    int32_t GetConnectionStatus() const;
};

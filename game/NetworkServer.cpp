/*
 * Turns the store's logon state into the connection status that scripts read.
 */
#include "game/NetworkServer.h"

#include "platform/store/StoreClient.h"

int32_t NetworkServer::GetConnectionStatus() const
{
    ISteamUser* user = SteamUser();
    return user != nullptr && user->BLoggedOn() ? ConnectionStatus_Online : ConnectionStatus_Offline;
}

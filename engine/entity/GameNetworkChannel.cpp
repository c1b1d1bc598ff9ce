#include "engine/entity/GameNetworkChannel.h"

GameNetworkChannel& GameNetworkChannel::Instance()
{
    static GameNetworkChannel channel;
    return channel;
}

void GameNetworkChannel::ResetForTests()
{
    Instance().m_time = 0.0f;
}

GameNetworkIdentity& GameNetworkIdentity::Instance()
{
    static GameNetworkIdentity identity;
    return identity;
}

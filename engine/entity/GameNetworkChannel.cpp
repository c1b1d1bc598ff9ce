/*
 * Gives access to the network identity through the service table and lets tests put the network
 * clock back.
 */
#include "engine/entity/GameNetworkChannel.h"
#include "core/TestReset.h"
#include "engine/services/ServiceTable.h"

namespace {
[[maybe_unused]] const bool g_gameNetworkChannelTestResetRegistered =
    RegisterTestReset(TestResetRank::NetworkChannel, &GameNetworkChannel::ResetForTests);
} // namespace

void GameNetworkChannel::ResetForTests()
{
    // Only the clock changes; m_current and m_localPlayerIndex keep their values.
    Instance().m_time = 0.0f;
}

GameNetworkIdentity& GameNetworkIdentity::Instance()
{
    return ServiceOf(&ServiceTable::m_networkIdentity, []() -> GameNetworkIdentity& {
        static GameNetworkIdentity identity;
        return identity;
    });
}

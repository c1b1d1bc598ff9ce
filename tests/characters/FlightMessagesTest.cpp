// The flight craft's game message payloads.

#include "characters/FlightMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Layout: the amount in bytes 0 to 3, then the four ID words in bytes 4 to 19.
std::vector<uint8_t> DamagePayload(float amount, const EntityID& claimedSender)
{
    std::vector<uint8_t> bytes(kFlightDamagePayloadSize);
    std::memcpy(bytes.data(), &amount, 4);
    std::memcpy(bytes.data() + 4, claimedSender.m_words, 16);
    return bytes;
}

} // namespace

// Acceptance depends on the source's authority flag, the length and a non-null pointer.
TEST(FlightMessagesTest, OnlyTheAuthoritativeHostsFullPayloadsAreRead)
{
    const FlightMessageSource host{true, EntityID(7, 0, 0, 0)};
    const FlightMessageSource peer{false, EntityID(8, 0, 0, 0)};
    // The claimed ID, 99, differs from the host's 7, so the sender check below shows which of the
    // two was used.
    const std::vector<uint8_t> damage = DamagePayload(25.0f, EntityID(99, 0, 0, 0));

    FlightDamageRequest request;
    ASSERT_TRUE(ReadFlightDamage(host, damage.data(), kFlightDamagePayloadSize, request));
    EXPECT_FLOAT_EQ(request.amount, 25.0f);
    EXPECT_TRUE(request.sender == EntityID(7, 0, 0, 0)) << "the transport's sender, not the payload's";
    EXPECT_FALSE(ReadFlightDamage(peer, damage.data(), kFlightDamagePayloadSize, request));
    EXPECT_FALSE(ReadFlightDamage(host, damage.data(), kFlightDamagePayloadSize - 1, request));
    EXPECT_FALSE(ReadFlightDamage(host, nullptr, kFlightDamagePayloadSize, request));
    // Authority comes from the flag and not from the ID: a host with a null ID is still read, and
    // the request then carries a null sender.
    const FlightMessageSource anonymousHost{true, EntityID()};
    ASSERT_TRUE(ReadFlightDamage(anonymousHost, damage.data(), kFlightDamagePayloadSize, request));
    EXPECT_TRUE(request.sender.IsNull());

    // A recharge is a bare float, so 3 bytes are too short.
    const float recharge = 12.5f;
    float amount = 0.0f;
    EXPECT_TRUE(ReadFlightRecharge(host, &recharge, 4, amount));
    EXPECT_FLOAT_EQ(amount, 12.5f);
    EXPECT_FALSE(ReadFlightRecharge(host, &recharge, 3, amount));
    EXPECT_FALSE(ReadFlightRecharge(peer, &recharge, 4, amount));

    // Layout: weapon index at 0, target ID at 4, value at 20.
    std::vector<uint8_t> fire(kFlightFireWeaponPayloadSize);
    const int32_t weapon = 2;
    const EntityID target(1, 2, 3, 4);
    const float value = 0.75f;
    std::memcpy(fire.data(), &weapon, 4);
    std::memcpy(fire.data() + 4, target.m_words, 16);
    std::memcpy(fire.data() + 20, &value, 4);
    FlightFireWeaponRequest shot;
    ASSERT_TRUE(ReadFlightFireWeapon(host, fire.data(), kFlightFireWeaponPayloadSize, shot));
    EXPECT_EQ(shot.weaponIndex, 2);
    EXPECT_TRUE(shot.target == target);
    EXPECT_FLOAT_EQ(shot.value, 0.75f);
    // Twenty bytes hold the index and the target but end just before the value, so the read must
    // fail as a whole.
    EXPECT_FALSE(ReadFlightFireWeapon(host, fire.data(), 20, shot));
    EXPECT_FALSE(ReadFlightFireWeapon(peer, fire.data(), kFlightFireWeaponPayloadSize, shot));
}

#pragma once

#include "core/EntityID.h"

#include <cstdint>

// Game message kinds the flight craft adds to the characters'.
constexpr int32_t kFlightMessageDamage = 13;
constexpr int32_t kFlightMessageEnergyRecharge = 14;
constexpr int32_t kFlightMessageFireWeapon = 15;

// Payload sizes: amount and sender id; amount; weapon index, target id and value.
constexpr uint32_t kFlightDamagePayloadSize = 20;
constexpr uint32_t kFlightRechargePayloadSize = 4;
constexpr uint32_t kFlightFireWeaponPayloadSize = 24;

// Where a message came from, as the transport knows it.
struct FlightMessageSource
{
    bool fromAuthoritativeHost = false;
    // The entity the sending machine speaks for; the null id when there is none.
    EntityID sender;
};

struct FlightDamageRequest
{
    float amount = 0.0f;
    EntityID sender;
};

struct FlightFireWeaponRequest
{
    int32_t weaponIndex = 0;
    EntityID target;
    float value = 0.0f;
};

// Each reads one kind's payload. False for a message that is not from the authoritative
// host or whose payload is shorter than its kind's. The damage sender is the transport's,
// whatever the payload names, so no machine can put damage on another's account.
bool ReadFlightDamage(const FlightMessageSource& source, const void* payload, uint32_t size, FlightDamageRequest& out);
bool ReadFlightRecharge(const FlightMessageSource& source, const void* payload, uint32_t size, float& outAmount);
bool ReadFlightFireWeapon(const FlightMessageSource& source, const void* payload, uint32_t size,
                          FlightFireWeaponRequest& out);

/*
 * Unpacks flight message payloads into plain values. Each reader puts the message through
 * Acceptable first and, when that fails, returns false with its output untouched.
 */
#include "characters/FlightMessages.h"

#include <cstring>

namespace {

// A payload longer than needed passes, and its extra bytes are ignored.
bool Acceptable(const FlightMessageSource& source, const void* payload, uint32_t size, uint32_t needed)
{
    return source.fromAuthoritativeHost && payload != nullptr && size >= needed;
}

} // namespace

bool ReadFlightDamage(const FlightMessageSource& source, const void* payload, uint32_t size, FlightDamageRequest& out)
{
    if (!Acceptable(source, payload, size, kFlightDamagePayloadSize))
        return false;
    // Copied as bytes, since the payload pointer need not be aligned for a float.
    std::memcpy(&out.amount, payload, sizeof(float));
    out.sender = source.sender;
    return true;
}

bool ReadFlightRecharge(const FlightMessageSource& source, const void* payload, uint32_t size, float& outAmount)
{
    if (!Acceptable(source, payload, size, kFlightRechargePayloadSize))
        return false;
    std::memcpy(&outAmount, payload, sizeof(float));
    return true;
}

bool ReadFlightFireWeapon(const FlightMessageSource& source, const void* payload, uint32_t size,
                          FlightFireWeaponRequest& out)
{
    if (!Acceptable(source, payload, size, kFlightFireWeaponPayloadSize))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(payload);
    std::memcpy(&out.weaponIndex, bytes, sizeof(int32_t));
    // The id follows the four-byte index, and the value at offset 20 fills the last four of the 24
    // bytes checked.
    std::memcpy(out.target.m_words, bytes + 4, sizeof(out.target.m_words));
    std::memcpy(&out.value, bytes + 20, sizeof(float));
    return true;
}

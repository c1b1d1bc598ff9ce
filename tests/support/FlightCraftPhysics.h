#pragma once

#include "physics/PhysicsAsset.h"
#include "support/PhysicsAssetWriter.h"

#include <cstdint>
#include <cstring>
#include <vector>

// The bytes of a craft's "Physics" asset (its header, then the packfile): one sphere of the
// radius and mass that gravity does not pull and nothing slows, critical so that it stops at the
// faces it flies into; of mass 0, a fixed one. Assets of other contents need other cache keys.
inline std::vector<uint8_t> FlightCraftPhysicsAsset(float radius, float mass = 80.0f, uint32_t cacheKey = 0x2300)
{
    PhysicsAssetWriter writer;
    const uint32_t system = writer.AddSystem("craft");
    PhysicsAssetWriter::Body body;
    body.m_name = "Hull";
    body.m_shape = writer.AddSphere(radius);
    body.m_mass = mass;
    body.m_motionType = mass > 0.0f ? 0u : 2u;
    body.m_qualityType = mass > 0.0f ? 5 : -1;
    body.m_gravityFactor = 0.0f;
    body.m_angularDamping = 0.0f;
    body.m_maxLinearVelocity = 1000.0f;
    writer.AddBody(system, body);
    const std::vector<uint8_t> pack = writer.WritePackfile();
    const PhysicsAssetHeader header{static_cast<uint32_t>(pack.size()), cacheKey};
    std::vector<uint8_t> bytes(sizeof(header) + pack.size());
    std::memcpy(bytes.data(), &header, sizeof(header));
    std::memcpy(bytes.data() + sizeof(header), pack.data(), pack.size());
    return bytes;
}

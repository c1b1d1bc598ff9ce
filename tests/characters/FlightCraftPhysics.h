#pragma once

#include "physics/PhysicsAsset.h"
#include "support/PhysicsAssetWriter.h"

#include <cstdint>
#include <cstring>
#include <vector>

// The bytes of a craft's "Physics" asset (its header, then the packfile): one sphere of the
// radius and 80 units of mass that gravity does not pull and nothing slows.
inline std::vector<uint8_t> FlightCraftPhysicsAsset(float radius)
{
    PhysicsAssetWriter writer;
    const uint32_t system = writer.AddSystem("craft");
    PhysicsAssetWriter::Body body;
    body.m_name = "Hull";
    body.m_shape = writer.AddSphere(radius);
    body.m_mass = 80.0f;
    body.m_gravityFactor = 0.0f;
    body.m_angularDamping = 0.0f;
    body.m_maxLinearVelocity = 1000.0f;
    writer.AddBody(system, body);
    const std::vector<uint8_t> pack = writer.WritePackfile();
    const PhysicsAssetHeader header{static_cast<uint32_t>(pack.size()), 0x2300};
    std::vector<uint8_t> bytes(sizeof(header) + pack.size());
    std::memcpy(bytes.data(), &header, sizeof(header));
    std::memcpy(bytes.data() + sizeof(header), pack.data(), pack.size());
    return bytes;
}

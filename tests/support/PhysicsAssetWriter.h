#pragma once

#include "platform/physics/Data.h"

#include <cstdint>
#include <string>
#include <vector>

// Physics packfiles and "Physics" assets in the kit's format, byte for byte. Objects are
// numbered in the order they are added; shapes may only name shapes added before them.
//
//     PhysicsAssetWriter physics;
//     const uint32_t system = physics.AddSystem("crate");
//     PhysicsAssetWriter::Body body;
//     body.m_shape = physics.AddBox(1.0f, 1.0f, 1.0f, 0.05f);
//     physics.AddBody(system, body);
//     std::vector<uint8_t> asset = physics.WriteAsset(42);
class PhysicsAssetWriter {
public:
    struct Vec3
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };

    struct Body
    {
        std::string m_name;
        uint32_t m_shape = 0;
        // 0 dynamic, 1 keyframed, 2 fixed.
        uint32_t m_motionType = 0;
        uint32_t m_filterInfo = 0;
        Vec3 m_position;
        float m_rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        Vec3 m_linearVelocity;
        Vec3 m_angularVelocity;
        float m_mass = 1.0f;
        float m_linearDamping = 0.0f;
        float m_angularDamping = 0.05f;
        float m_friction = 0.5f;
        float m_restitution = 0.4f;
        float m_maxLinearVelocity = 200.0f;
        float m_gravityFactor = 1.0f;
        int32_t m_qualityType = -1;
        uint32_t m_responseType = 1;
    };

    struct Constraint
    {
        // 1 ball and socket, 2 hinge.
        uint32_t m_kind = 1;
        int32_t m_bodyA = 0;
        // -1: anchored to the world.
        int32_t m_bodyB = -1;
        Vec3 m_pivotA;
        Vec3 m_pivotB;
        Vec3 m_axisA{1.0f, 0.0f, 0.0f};
        Vec3 m_axisB{1.0f, 0.0f, 0.0f};
        uint32_t m_priority = 1;
    };

    // A writer of one system "box" holding one body "Box": a box of half extents 0.5 of the
    // mass.
    static PhysicsAssetWriter OneBox(float mass);

    uint32_t AddSystem(const std::string& name, bool active = true);

    uint32_t AddSphere(float radius);
    uint32_t AddBox(float halfX, float halfY, float halfZ, float radius);
    uint32_t AddCapsule(Vec3 a, Vec3 b, float radius);
    uint32_t AddCylinder(Vec3 a, Vec3 b, float cylinderRadius, float radius);
    uint32_t AddConvexTranslate(uint32_t child, Vec3 translation);
    uint32_t AddConvexTransform(uint32_t child, const float rotation[4], Vec3 translation);
    uint32_t AddList(const std::vector<uint32_t>& children);
    uint32_t AddMesh(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices, float radius);
    // A shape chunk as given (for damaged data).
    uint32_t AddRawShape(const std::vector<uint8_t>& bytes);

    // The body's index among all bodies (constraints name bodies by it).
    uint32_t AddBody(uint32_t system, const Body& body);
    void AddConstraint(uint32_t system, const Constraint& constraint);

    // The counts record as written (the real one unless replaced).
    platform::kit::PhysicsDataRecord& Counts() { return m_counts; }
    void OverrideCounts() { m_countsOverridden = true; }
    // Writes no "PHYD" chunk.
    void OmitDataChunk() { m_omitData = true; }
    // A ragdoll over the system's bodies (one per bone) and a skeleton of the packfile's
    // animation chunks (added with AddRawChunk).
    void AddRagdoll(uint32_t system, uint32_t skeleton);
    // Extra chunks after the others.
    void AddRawChunk(uint32_t tag, const std::vector<uint8_t>& bytes);

    std::vector<uint8_t> WritePackfile() const;
    // The CPU data of a "Physics" asset: the asset header (packfile size, cache key), then
    // the packfile.
    std::vector<uint8_t> WriteAsset(uint32_t cacheKey) const;

private:
    struct RawChunk
    {
        uint32_t m_tag;
        std::vector<uint8_t> m_bytes;
    };

    uint32_t AddShape(uint32_t kind, const void* payload, size_t size, const std::vector<uint8_t>& tail = {});

    std::vector<std::vector<uint8_t>> m_shapes;
    std::vector<platform::kit::SystemRecord> m_systems;
    std::vector<platform::kit::BodyRecord> m_bodies;
    std::vector<platform::kit::ConstraintRecord> m_constraints;
    std::vector<RawChunk> m_raw;
    platform::kit::PhysicsDataRecord m_counts{};
    bool m_countsOverridden = false;
    bool m_omitData = false;
};

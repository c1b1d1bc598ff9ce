#pragma once

#include "support/AnimPackfileWriter.h"
#include "support/PhysicsAssetWriter.h"

#include "platform/anim/Format.h"

#include <string>
#include <vector>

namespace ragdolltest {

// A ragdoll of a pelvis, a spine above it and a head above that, plus an arm off the spine:
// boxes one unit tall whose neighbours overlap, joined by ball and socket constraints. The
// packfile's first skeleton is the animation's (bones "anim0".."anim3", same parents), its
// second the ragdoll's, and two mappers join them bone for bone (ragdoll to animation first).
struct RagdollSpec
{
    // The ragdoll's bodies and bones; parents of a chain unless given.
    std::vector<std::string> m_bodies = {"Pelvis", "Spine", "Head", "Arm"};
    std::vector<int16_t> m_parents = {-1, 0, 1, 1};
    bool m_withRagdoll = true;
    bool m_withMappers = true;
    // The skeleton the ragdoll names (1, the ragdoll's); others make a damaged asset.
    uint32_t m_ragdollSkeleton = 1;
};

inline PhysicsAssetWriter RagdollWriter(const RagdollSpec& spec = {})
{
    PhysicsAssetWriter writer;
    const uint32_t system = writer.AddSystem("ragdoll");
    std::vector<PhysicsAssetWriter::Vec3> positions;
    for (size_t i = 0; i < spec.m_bodies.size(); ++i) {
        PhysicsAssetWriter::Body body;
        body.m_name = spec.m_bodies[i];
        body.m_shape = writer.AddBox(0.3f, 0.6f, 0.3f, 0.05f);
        body.m_position = {i == 3 ? 0.8f : 0.0f, static_cast<float>(i < 3 ? i : 1), 0.0f};
        body.m_mass = 10.0f;
        positions.push_back(body.m_position);
        writer.AddBody(system, body);
    }
    // Each joint halfway between a body and its parent.
    for (size_t i = 1; i < spec.m_bodies.size(); ++i) {
        PhysicsAssetWriter::Constraint joint;
        joint.m_bodyA = static_cast<int32_t>(i);
        joint.m_bodyB = spec.m_parents[i];
        const PhysicsAssetWriter::Vec3 a = positions[i];
        const PhysicsAssetWriter::Vec3 b = positions[static_cast<size_t>(spec.m_parents[i])];
        const PhysicsAssetWriter::Vec3 middle{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
        joint.m_pivotA = {middle.x - a.x, middle.y - a.y, middle.z - a.z};
        joint.m_pivotB = {middle.x - b.x, middle.y - b.y, middle.z - b.z};
        writer.AddConstraint(system, joint);
    }
    AnimPackfileWriter::Skeleton animation;
    animation.m_name = "anim";
    AnimPackfileWriter::Skeleton ragdoll;
    ragdoll.m_name = "ragdoll";
    for (size_t i = 0; i < spec.m_bodies.size(); ++i) {
        AnimPackfileWriter::Bone bone;
        bone.m_parent = spec.m_parents[i];
        bone.m_name = "anim" + std::to_string(i);
        animation.m_bones.push_back(bone);
        bone.m_name = spec.m_bodies[i];
        ragdoll.m_bones.push_back(bone);
    }
    writer.AddRawChunk(platform::anim::SkeletonChunkTag, AnimPackfileWriter::SkeletonBytes(animation));
    writer.AddRawChunk(platform::anim::SkeletonChunkTag, AnimPackfileWriter::SkeletonBytes(ragdoll));
    if (spec.m_withMappers) {
        AnimPackfileWriter::Mapper toAnimation{1, 0, {}};
        AnimPackfileWriter::Mapper toRagdoll{0, 1, {}};
        for (size_t i = 0; i < spec.m_bodies.size(); ++i) {
            const auto bone = static_cast<int16_t>(i);
            toAnimation.m_mappings.push_back({bone, bone, {}});
            toRagdoll.m_mappings.push_back({bone, bone, {}});
        }
        writer.AddRawChunk(platform::anim::MapperChunkTag, AnimPackfileWriter::MapperBytes(toAnimation));
        writer.AddRawChunk(platform::anim::MapperChunkTag, AnimPackfileWriter::MapperBytes(toRagdoll));
    }
    if (spec.m_withRagdoll)
        writer.AddRagdoll(system, spec.m_ragdollSkeleton);
    return writer;
}

} // namespace ragdolltest

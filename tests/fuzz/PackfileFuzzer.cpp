// Loads arbitrary bytes as a kit packfile and reads it as a "Physics" asset does (the physics
// data, the animation objects, then the ragdoll over both) and as an "Anim" one (the animation
// objects alone): whatever is read refers only to what was read, and nothing outlives it.
#include "platform/anim/Animation.h"
#include "platform/anim/Container.h"
#include "platform/anim/Skeleton.h"
#include "platform/os/Packfile.h"
#include "platform/physics/Data.h"
#include "platform/physics/Ragdoll.h"
#include "platform/physics/System.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Every binding names a skeleton of the container, and every parent comes before its bone.
void CheckContainer(const platform::anim::AnimationContainer& container)
{
    for (int32_t i = 0; i < container.GetSkeletonCount(); ++i) {
        const platform::anim::Skeleton* skeleton = container.GetSkeleton(i);
        if (skeleton == nullptr)
            std::abort();
        for (int32_t b = 0; b < skeleton->GetBoneCount(); ++b)
            if (skeleton->GetParent(b) >= b)
                std::abort();
    }
    for (int32_t i = 0; i < container.GetBindingCount(); ++i)
        if (container.GetBinding(i) == nullptr || container.GetBindingSkeleton(i) == nullptr)
            std::abort();
    for (int32_t i = 0; i < container.GetAnimationCount(); ++i)
        if (container.GetAnimation(i) == nullptr || container.GetAnimation(i)->GetFrameCount() < 1)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bytes in a block of their own, so that a read past them is seen.
    const std::vector<uint8_t> bytes(data, data + size);
    platform::PackfileLoader* loader = platform::PackfileLoader::Create();
    platform::PackfileStreamReader stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (platform::PackfileResource* resource = loader->Load(stream)) {
        platform::kit::PhysicsData* physics = platform::kit::LoadPhysicsData(*resource);
        platform::anim::AnimationContainer* container = platform::anim::AnimationContainer::Create(*resource);
        if (container != nullptr)
            CheckContainer(*container);
        if (physics != nullptr && container != nullptr)
            if (platform::kit::RagdollInstance* ragdoll =
                    platform::kit::LoadRagdollInstance(*resource, *physics, *container))
                ragdoll->RemoveReference();
        delete container;
        if (physics != nullptr)
            physics->RemoveReference();
    }
    loader->RemoveReference();
    if (platform::PackfileLoader::GetLiveCount() != 0 || platform::PackfileResource::GetLiveCount() != 0 ||
        platform::anim::AnimationContainer::GetLiveCount() != 0)
        std::abort();
    return 0;
}

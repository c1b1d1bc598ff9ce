#pragma once

#include <cstdint>

namespace platform {
class PackfileResource;
}

namespace platform::anim {

class Animation;
class AnimationBinding;
class Skeleton;
class SkeletonMapper;

// The animation kit objects of one packfile (AnimKitFormat.h): skeletons, animations,
// bindings and skeleton mappers, in chunk order. Owns them (one reference each on the
// skeletons and mappers).
class AnimationContainer {
public:
    // Null when a chunk of those tags is malformed: a version, size, count or index that
    // does not fit, a name that is not terminated inside its chunk, a parent that is not a
    // lower bone, a binding whose track counts differ from its animation's or whose bones
    // and slots are outside its skeleton. A packfile without such chunks gives an empty
    // container.
    static AnimationContainer* Create(const PackfileResource& resource);
    ~AnimationContainer();
    AnimationContainer(const AnimationContainer&) = delete;
    AnimationContainer& operator=(const AnimationContainer&) = delete;

    int32_t GetSkeletonCount() const { return m_skeletonCount; }
    Skeleton* GetSkeleton(int32_t i) const { return m_skeletons[i]; }
    int32_t GetAnimationCount() const { return m_animationCount; }
    Animation* GetAnimation(int32_t i) const { return m_animations[i]; }
    int32_t GetBindingCount() const { return m_bindingCount; }
    AnimationBinding* GetBinding(int32_t i) const { return m_bindings[i]; }
    // The skeleton a binding was made for.
    Skeleton* GetBindingSkeleton(int32_t i) const { return m_skeletons[m_bindingSkeletons[i]]; }
    int32_t GetMapperCount() const { return m_mapperCount; }
    SkeletonMapper* GetMapper(int32_t i) const { return m_mappers[i]; }

    // Containers alive in the process (for leak checks).
    static int32_t GetLiveCount();

private:
    AnimationContainer();
    bool ReadSkeletons(const PackfileResource& resource);
    bool ReadAnimations(const PackfileResource& resource);
    bool ReadBindings(const PackfileResource& resource);
    bool ReadMappers(const PackfileResource& resource);

    Skeleton** m_skeletons = nullptr;
    int32_t m_skeletonCount = 0;
    Animation** m_animations = nullptr;
    int32_t m_animationCount = 0;
    AnimationBinding** m_bindings = nullptr;
    int32_t* m_bindingSkeletons = nullptr;
    int32_t m_bindingCount = 0;
    SkeletonMapper** m_mappers = nullptr;
    int32_t m_mapperCount = 0;
};

} // namespace platform::anim

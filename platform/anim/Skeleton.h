#pragma once

#include "platform/anim/Math.h"

#include <cstdint>

namespace platform::anim {

// A bone hierarchy: per bone a name, a parent (-1 for a root; always a lower index), a
// locked-translation flag and a local reference pose; and named float slots with reference
// values. Reference counted from 1; the last RemoveReference deletes it.
class Skeleton {
public:
    static constexpr int32_t NameCapacity = 64;
    static constexpr int32_t MaxBones = 0x7FFF;

    // Bones with empty names, roots, unlocked, identity reference pose; float slots with
    // empty names and reference 0. Null when a count is out of range or memory runs out.
    static Skeleton* Create(int32_t boneCount, int32_t floatSlotCount);

    void AddReference() { ++m_referenceCount; }
    void RemoveReference();
    int32_t GetReferenceCount() const { return m_referenceCount; }

    const char* GetName() const { return m_name; }
    // Cut to NameCapacity - 1 characters.
    void SetName(const char* name);

    int32_t GetBoneCount() const { return m_boneCount; }
    const char* GetBoneName(int32_t bone) const { return m_boneNames[bone].m_text; }
    void SetBoneName(int32_t bone, const char* name);
    int16_t GetParent(int32_t bone) const { return m_parents[bone]; }
    const int16_t* GetParents() const { return m_parents; }
    // False (nothing set) unless parent is -1 or below bone.
    bool SetParent(int32_t bone, int32_t parent);
    bool IsTranslationLocked(int32_t bone) const { return m_lockTranslation[bone] != 0; }
    void SetTranslationLocked(int32_t bone, bool locked) { m_lockTranslation[bone] = locked ? 1 : 0; }
    const QsTransform& GetReferencePose(int32_t bone) const { return m_referencePose[bone]; }
    const QsTransform* GetReferencePose() const { return m_referencePose; }
    void SetReferencePose(int32_t bone, const QsTransform& t) { m_referencePose[bone] = t; }

    int32_t GetFloatSlotCount() const { return m_floatSlotCount; }
    const char* GetFloatSlotName(int32_t slot) const { return m_floatSlotNames[slot].m_text; }
    void SetFloatSlotName(int32_t slot, const char* name);
    float GetReferenceFloat(int32_t slot) const { return m_referenceFloats[slot]; }
    const float* GetReferenceFloats() const { return m_referenceFloats; }
    void SetReferenceFloat(int32_t slot, float value) { m_referenceFloats[slot] = value; }

    // The first bone whose name equals name byte for byte, -1 when none does.
    int32_t FindBoneByName(const char* name) const;
    // True when ancestor is bone itself or one of its ancestors.
    bool IsAncestorOrSelf(int32_t ancestor, int32_t bone) const;

    // Skeletons alive in the process (for leak checks).
    static int32_t GetLiveCount();

private:
    struct Name
    {
        char m_text[NameCapacity];
    };

    Skeleton() = default;
    ~Skeleton();

    char m_name[NameCapacity] = {};
    int32_t m_boneCount = 0;
    int32_t m_floatSlotCount = 0;
    Name* m_boneNames = nullptr;
    int16_t* m_parents = nullptr;
    uint8_t* m_lockTranslation = nullptr;
    QsTransform* m_referencePose = nullptr;
    Name* m_floatSlotNames = nullptr;
    float* m_referenceFloats = nullptr;
    int32_t m_referenceCount = 1;
};

} // namespace platform::anim

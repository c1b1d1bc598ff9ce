#pragma once

#include "anim/AnimTreeNode.h"
#include "core/AssetReference.h"

#include <cstdint>

class AnimTreeInstance;
class EntityHandle;
struct Matrix;
struct SkeletonPose;

// A character's anim trees: 128 slots that each hold a registered tree, of which up to 8
// play and up to 2 fade out at a time. Each update advances the playing trees and the trees
// layered over them, retires finished ones into the fading list, weights all of them and
// blends their poses into the character's skeleton pose. Main thread only.
class AnimTreeSlots {
public:
    static constexpr uint8_t SlotCount = 128;
    static constexpr uint8_t MaxActive = 8;
    static constexpr uint8_t MaxFading = 2;
    static constexpr uint8_t FreeEntry = 255;
    // A fade this close to its end is over.
    static constexpr float FadeDoneEpsilon = 1.1920929e-7f;

    AnimTreeSlots() = default;
    ~AnimTreeSlots();
    AnimTreeSlots(const AnimTreeSlots&) = delete;
    AnimTreeSlots& operator=(const AnimTreeSlots&) = delete;

    // Empty slots and lists, and the skeleton pose built from the model (a model the pose
    // refuses leaves it without bones).
    void Init(AssetHandle model);
    // Frees the pose and every registered tree; the table has no slots afterwards.
    void Release();

    // Registers the "AnimTree" asset of the name in the slot, instantiated for the owner with
    // the event callback and its user data. False for a null name, a slot outside the table
    // or taken, or no such asset.
    bool Start(const char* assetName, int32_t slot, const Matrix* ownerMatrix, EntityHandle* ownerHandle,
               AnimTreeEventCallback eventCallback, void* eventUserData);
    // Starts the slot's tree (restarting it, also out of the fading list) with the start value
    // and fade time. Nothing for a slot outside the table, an empty one, or while 8 play.
    void Activate(int32_t slot, int32_t startValue, float fadeTime);
    // Stops a playing tree: with a positive fade time (the given one, or with -1 the one of
    // Activate) it fades out, pushing the most faded of two fading trees out; else it stops
    // at once. False, nothing changed, when the slot does not play.
    bool Stop(int32_t slot, float fadeTime);
    // Advances layered and playing trees by the step, ends finished fades, weights the trees
    // and blends them into the pose (the pose holds while none plays).
    void Update(float step);

    // The model-space matrix of the bone in the first playing tree whose player has it; false
    // when none does.
    bool GetBoneMatrix(const char* boneName, Matrix& out) const;
    bool HasBone(const char* boneName) const;

    // The playing tree's current time; -1 for a slot that does not play.
    float GetCurrentTime(int32_t slot) const;
    // Current time / duration of the playing tree; 0 for a slot that does not play or a tree
    // without duration.
    float GetCurrentPercent(int32_t slot) const;
    // The playing tree's root motion between the two times; false for a slot that does not play.
    bool GetDeltaFrame(int32_t slot, float from, float to, Matrix& out) const;
    // The values of the slot's tree asset as written (not the running copy's), found through
    // the tree's output node; -1, -1.0, 0 and null when nothing gives them.
    int32_t GetAssetInt(int32_t slot, const char* name) const;
    float GetAssetFloat(int32_t slot, const char* name) const;
    bool GetAssetBool(int32_t slot, const char* name) const;
    const char* GetAssetString(int32_t slot, const char* name) const;
    // Whether a node of the slot's tree asset knows the name.
    bool HasAssetInt(int32_t slot, const char* name) const;
    bool HasAssetFloat(int32_t slot, const char* name) const;
    bool HasAssetBool(int32_t slot, const char* name) const;
    bool HasAssetString(int32_t slot, const char* name) const;

    SkeletonPose* GetPose() const { return m_pose; }
    AnimTreeInstance* GetInstance(int32_t slot) const;
    uint8_t GetSlotCount() const { return m_slotCount; }
    uint8_t GetActiveCount() const { return m_activeCount; }
    uint8_t GetActive(int32_t i) const { return m_active[i]; }
    uint8_t GetFadingCount() const { return m_fadingCount; }
    uint8_t GetFading(int32_t i) const { return m_fading[i]; }
    bool IsActive(int32_t slot) const;
    // Forgets the playing and fading trees at once (no fade, no end report).
    void ClearActive() { m_activeCount = m_fadingCount = 0; }

private:
    AnimTreeInstance* ActiveInstance(int32_t slot) const;
    // The output node of the asset the slot's tree was made from, or null.
    AnimTreeNode* TemplateOutput(int32_t slot) const;
    static bool Remove(uint8_t* list, uint8_t& count, int32_t slot);

    SkeletonPose* m_pose = nullptr;
    AnimTreeInstance** m_slots = nullptr;
    uint8_t m_slotCount = 0;
    uint8_t m_activeCount = 0;
    uint8_t m_active[MaxActive] = {FreeEntry, FreeEntry, FreeEntry, FreeEntry,
                                   FreeEntry, FreeEntry, FreeEntry, FreeEntry};
    uint8_t m_fadingCount = 0;
    uint8_t m_fading[MaxFading] = {FreeEntry, FreeEntry};
};

// (x - inMin) / (inMax - inMin) carried onto outMin..outMax and kept inside it; outMin when
// the input range is empty.
float RemapClamped(float x, float inMin, float outMin, float inMax, float outMax);

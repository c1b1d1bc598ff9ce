#pragma once

#include "anim/AnimTreeNode.h"
#include "core/Array.h"

#include <cstdint>

class AnimationPlayer;
class EntityHandle;
struct Matrix;
struct PlayerTransition;

// What an instance needs to instantiate its copy again.
struct AnimTreeParameters
{
    const Matrix* m_ownerMatrix = nullptr;
    AnimTreeEventCallback m_eventCallback = nullptr;
    void* m_eventUserData = nullptr;
    // The "AnimTree" asset (its CPU data).
    const void* m_asset = nullptr;
    EntityHandle* m_ownerHandle = nullptr;
    uint32_t m_spare = 0;
};

class AnimTreeInstance;

// One named output of a tree: a channel of the track its player plays, holding the value the
// last update left there.
struct AnimTreeOutput
{
    const char* m_name = nullptr;
    // 0 a float, 1 and 2 a Vector, 3 a Matrix (AnimChannel's kinds); others carry no value.
    int32_t m_kind = -1;
    // The value by kind; null for other kinds.
    const void* m_value = nullptr;
};

// Another tree layered over an instance's output.
struct AnimTreePartialBlend
{
    AnimTreeInstance* m_other = nullptr;
    // This tree's player and the other's when the record was made or last refreshed.
    AnimationPlayer* m_player = nullptr;
    AnimationPlayer* m_otherPlayer = nullptr;
    // The layering transition (the player it is attached to owns it), or none.
    PlayerTransition* m_transition = nullptr;
    uint8_t m_active = 1;
    // The other's instantiation count when m_otherPlayer was taken: a different count means
    // that player is gone.
    uint32_t m_otherInstantiation = 0;
};

// One running copy of an anim tree. The copy of the asset's nodes is made by the first use
// (Advance, Reset, parameter access or a query through GetRoot) and kept until Release; the
// parameters stay, so the next use makes a fresh copy. Other instances may be layered over
// its output as partial blends. Main thread only.
class AnimTreeInstance {
public:
    static constexpr int32_t PartialBlendCapacity = 4;
    static constexpr int32_t NameCapacity = 64;
    // The step of Reset's first evaluation.
    static constexpr float ResetStep = 0.001f;

    AnimTreeInstance();
    ~AnimTreeInstance();
    AnimTreeInstance(const AnimTreeInstance&) = delete;
    AnimTreeInstance& operator=(const AnimTreeInstance&) = delete;

    // Copies the asset's nodes and instantiates the copy; listens for reloads of the asset.
    // An asset without a loaded tree leaves the instance without a root.
    void Instantiate(const AnimTreeParameters& parameters);
    // Drops the partial blends and the copy; the parameters and name stay.
    void Release();
    // 1 while the tree runs, 0 once it has finished; looped is 1 when the tree started a new
    // pass during this step.
    int32_t Advance(int32_t& looped, float step);
    // Restarts the tree and evaluates it once with ResetStep; its result.
    int32_t Reset();
    // The player's root motion of this frame as a matrix (the identity without one).
    void GetMotionMatrix(Matrix& out) const;
    // The named outputs of the player the last update left, in output order: the channels of
    // a track player; none for a skeletal or empty tree or a released instance.
    int32_t GetOutputCount() const;
    // Output index; an empty output (no name, no value) out of range.
    AnimTreeOutput GetOutput(int32_t index) const;

    // False when the other is there already, is this instance, or four are there.
    bool AddPartialBlend(AnimTreeInstance* other);
    bool RemovePartialBlend(AnimTreeInstance* other);
    void ClearPartialBlends();

    // A sync cross-fade from previous to player, started on player, with player's time moved
    // to previous's phase; null when their sync owners differ or either is not skeletal.
    static PlayerTransition* CreateSyncTransition(AnimationPlayer* player, AnimationPlayer* previous);

    // The root (the copy's Output node), instantiating first when needed; null for a tree
    // without one.
    AnimTreeNode* GetRoot();
    bool IsInstantiated() const { return m_root != nullptr; }
    const void* GetAsset() const { return m_asset; }
    AnimationPlayer* GetPlayer() const { return m_player; }
    const uint8_t* GetCopy() const { return m_copy; }
    const AnimTreeParameters& GetParameters() const { return m_parameters; }
    const char* GetName() const { return m_name; }
    int32_t GetStartValue() const { return m_startValue; }
    void SetStartValue(int32_t value)
    {
        m_startValue = value;
        m_startValueHigh = 0;
    }
    float GetBlendWeight() const { return m_blendWeight; }
    void SetBlendWeight(float weight) { m_blendWeight = weight; }
    float GetFadeTime() const { return m_fadeTime; }
    void SetFadeTime(float seconds) { m_fadeTime = seconds; }
    float GetFadeElapsed() const { return m_fadeElapsed; }
    void SetFadeElapsed(float seconds) { m_fadeElapsed = seconds; }
    const Array<AnimTreePartialBlend>& GetPartialBlends() const { return m_partialBlends; }
    // Incremented by every instantiation that made a copy.
    uint32_t GetInstantiationCount() const { return m_instantiations; }

private:
    // Instantiates from the kept parameters when there is no root.
    void EnsureInstantiated();
    void Subscribe();
    void Unsubscribe();
    // "AssetReloaded" on "Database": the argument is the asset's object token.
    void OnAssetReloadedEvent(uint32_t assetToken);
    void OnAssetReloaded(const void* asset);
    void RefreshPartialBlends();
    // Destroys the copied nodes and frees the copy.
    void FreeCopy();

    const void* m_asset = nullptr;
    AnimationPlayer* m_player = nullptr;
    AnimTreeNode* m_root = nullptr;
    // The copied nodes, then the table of them by index.
    uint8_t* m_copy = nullptr;
    AnimTreeNode** m_copyNodes = nullptr;
    int32_t m_copyNodeCount = 0;
    int32_t m_startValue = 0;
    int32_t m_startValueHigh = 0;
    float m_blendWeight = 0.0f;
    float m_fadeTime = 0.0f;
    float m_fadeElapsed = 0.0f;
    AnimTreeParameters m_parameters;
    char m_name[NameCapacity] = {};
    Array<AnimTreePartialBlend> m_partialBlends;
    bool m_subscribed = false;
    uint32_t m_instantiations = 0;
};

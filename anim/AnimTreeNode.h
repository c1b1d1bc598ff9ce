#pragma once

#include "core/Array.h"
#include "platform/anim/Math.h"

#include <cstdint>
#include <new>

class AnimationPlayer;
class AnimTreeNode;
class EntityHandle;
class FieldReader;
struct Matrix;
struct Vector;

// The root motion between two times: translation, rotation and scale.
using AnimTreeTransform = platform::anim::QsTransform;

// Called by Event and BlendToGround nodes with (event name, user data).
using AnimTreeEventCallback = void (*)(const char* eventName, void* userData);

// Anim-tree time: frames are at 30 per second.
constexpr float AnimTreeFrameSeconds = 0.033333335f;
constexpr float AnimTreeFramesPerSecond = 30.0f;

// Told about every input index a node resolves (while a tree is loaded).
class AnimTreeLinkObserver {
public:
    virtual ~AnimTreeLinkObserver() = default;
    // index is the document's value as read (-1: no input).
    virtual void OnLink(int32_t index) = 0;
};

// The nodes of one block by index, the inputs' document indices into them.
struct AnimTreeNodeTable
{
    AnimTreeNode* const* m_nodes = nullptr;
    int32_t m_count = 0;
    AnimTreeLinkObserver* m_observer = nullptr;
};

// One input slot: the input's index among the tree's nodes (-1: none, the shared null node
// stands in) and the node that index resolves to in the block the owning node lives in.
// Copies of a node resolve their indices again in their own block.
struct AnimTreeInput
{
    int32_t m_index = -1;
    AnimTreeNode* m_node = nullptr;

    // The input node; the null node until resolved.
    AnimTreeNode& Get() const;
    bool IsNull() const;
    // m_node = the table's node of m_index; the null node for -1 or an index outside the table.
    void Resolve(const AnimTreeNodeTable& table);
};

// Built by the instance and passed unchanged down the tree when it instantiates its copy.
struct AnimTreeInstantiationContext
{
    // The owner's world matrix (its render instance's), or null.
    const Matrix* m_ownerMatrix = nullptr;
    EntityHandle* m_ownerHandle = nullptr;
    const uint8_t* m_templateBase = nullptr;
    uint8_t* m_copyBase = nullptr;
    const char* m_treeName = nullptr;
    AnimTreeEventCallback m_eventCallback = nullptr;
    void* m_eventUserData = nullptr;
    uint32_t m_spare = 0;
    // The copy's nodes: what the inputs resolve to.
    AnimTreeNodeTable m_nodes;
};

// What a node's reader is given besides the fields: the tree's action list, which Action
// nodes append to.
struct AnimTreeReadContext
{
    // The tree's ActionData objects, owned by the asset.
    PointerArray* m_actions = nullptr;
};

// The interface of every anim-tree node. A node evaluates by handing its caller the player
// that holds its output; parameters are set and read by exact, case-sensitive names, every
// node of a subtree that knows a name taking the value.
class AnimTreeNode {
public:
    static constexpr int32_t NameCapacity16 = 16;
    static constexpr int32_t NameCapacity32 = 32;

    AnimTreeNode() = default;
    AnimTreeNode(const AnimTreeNode&) = default;
    AnimTreeNode& operator=(const AnimTreeNode&) = delete;
    // Nodes inside a block are destroyed in place, never freed one by one.
    virtual ~AnimTreeNode() = default;

    // Once on an instance's copy: relocate the inputs into the copy, instantiate them, then
    // the kind's own set-up.
    virtual void Instantiate(const AnimTreeInstantiationContext& context) = 0;
    // Releases what Instantiate made, inputs included.
    virtual void Release() = 0;

    // Named parameters: true when a node of the subtree took (or gave) the value. A getter
    // leaves out alone when none did; the last node to match writes last.
    virtual bool SetString(const char* name, const char* text) = 0;
    virtual bool SetFloat(const char* name, float value) = 0;
    // A null matrix is passed on as null.
    virtual bool SetMatrix(const char* name, const Matrix* value) = 0;
    virtual bool SetVector(const char* name, const Vector& value) = 0;
    // Booleans travel as 0 and 1.
    virtual bool SetInt(const char* name, int32_t value) = 0;
    virtual bool GetString(const char* name, const char*& out) = 0;
    virtual bool GetFloat(const char* name, float& out) = 0;
    virtual bool GetMatrix(const char* name, Matrix& out) = 0;
    virtual bool GetVector(const char* name, Vector& out) = 0;
    virtual bool GetInt(const char* name, int32_t& out) = 0;

    // Restart from the beginning.
    virtual void Reset() = 0;
    // Restart for the next pass of a looping tree, keeping the time phase.
    virtual void Loop() = 0;
    virtual float GetDuration() = 0;
    // Seconds x 30.
    virtual float GetCurrentFrame() = 0;
    virtual float GetCurrentTime() = 0;
    // Passes to play, 0 for endless.
    virtual int32_t GetLoopCount() = 0;
    virtual int32_t GetLoopsDone() = 0;
    // Advances by step (which the node may rewrite) and writes the player that holds the
    // output; false when the node has finished.
    virtual bool Update(float& step, AnimationPlayer*& out) = 0;
    // The root motion between two times; the null node leaves out as it is.
    virtual void GetMotionDelta(float from, float to, AnimTreeTransform& out) = 0;
    virtual AnimationPlayer* GetPlayer() = 0;
    // asset is the CPU data of the asset that was reloaded.
    virtual void OnAssetReloaded(const void* asset) = 0;
    // Input indices become the table's nodes.
    virtual void ResolveInputs(const AnimTreeNodeTable& table) = 0;

    // A copy of this node constructed at address (room for the kind's record, 16-byte
    // aligned): how an instance copies the asset's nodes into its own block.
    virtual AnimTreeNode* CloneInto(void* address) const = 0;

    // The one null node that stands in empty input slots; its player is the null player.
    static AnimTreeNode& GetNullNode();
};

// The defaults of a node with one input: Instantiate relocates and instantiates the input,
// every other operation is passed to it.
class AnimTreeSingleInputNode : public AnimTreeNode {
public:
    void Instantiate(const AnimTreeInstantiationContext& context) override;
    void Release() override;
    bool SetString(const char* name, const char* text) override;
    bool SetFloat(const char* name, float value) override;
    bool SetMatrix(const char* name, const Matrix* value) override;
    bool SetVector(const char* name, const Vector& value) override;
    bool SetInt(const char* name, int32_t value) override;
    bool GetString(const char* name, const char*& out) override;
    bool GetFloat(const char* name, float& out) override;
    bool GetMatrix(const char* name, Matrix& out) override;
    bool GetVector(const char* name, Vector& out) override;
    bool GetInt(const char* name, int32_t& out) override;
    void Reset() override;
    void Loop() override;
    float GetDuration() override;
    float GetCurrentFrame() override;
    float GetCurrentTime() override;
    int32_t GetLoopCount() override;
    int32_t GetLoopsDone() override;
    bool Update(float& step, AnimationPlayer*& out) override;
    void GetMotionDelta(float from, float to, AnimTreeTransform& out) override;
    AnimationPlayer* GetPlayer() override;
    void OnAssetReloaded(const void* asset) override;
    void ResolveInputs(const AnimTreeNodeTable& table) override;

    AnimTreeInput& AccessInput() { return m_input; }
    const AnimTreeInput& GetInput() const { return m_input; }
    AnimTreeNode& Input() const { return m_input.Get(); }

protected:
    // "InputFrom" (System.Int32, 0).
    void ReadInput(FieldReader& reader);

    AnimTreeInput m_input;
};

// The defaults of a node with a list of inputs: the parameter operations, Reset, Loop, the
// reload notice, Release and the resolve go to every input of the list.
class AnimTreeListNode : public AnimTreeNode {
public:
    void Release() override;
    bool SetString(const char* name, const char* text) override;
    bool SetFloat(const char* name, float value) override;
    bool SetMatrix(const char* name, const Matrix* value) override;
    bool SetVector(const char* name, const Vector& value) override;
    bool SetInt(const char* name, int32_t value) override;
    bool GetString(const char* name, const char*& out) override;
    bool GetFloat(const char* name, float& out) override;
    bool GetMatrix(const char* name, Matrix& out) override;
    bool GetVector(const char* name, Vector& out) override;
    bool GetInt(const char* name, int32_t& out) override;
    void Reset() override;
    void Loop() override;
    void OnAssetReloaded(const void* asset) override;
    void ResolveInputs(const AnimTreeNodeTable& table) override;

    int32_t GetInputCount() const { return m_inputCount; }
    const AnimTreeInput& GetInputSlot(int32_t i) const { return m_inputs[i]; }
    AnimTreeNode& Input(int32_t i) const { return m_inputs[i].Get(); }

protected:
    static constexpr int32_t MaxInputs = 8;

    // Relocates and instantiates every input of the list.
    void InstantiateInputs(const AnimTreeInstantiationContext& context);

    AnimTreeInput m_inputs[MaxInputs];
    int32_t m_inputCount = 0;
};

// Blend targets of the blend nodes: a new player on the same skeleton as source, or null
// when source is none or the null player.
AnimationPlayer* CreateBlendTarget(AnimationPlayer* source, bool drivenByTree);
void DestroyBlendTarget(AnimationPlayer*& target);
// target = a blended with b by w (0 gives a), when all three are skeletal players.
void BlendPlayers(AnimationPlayer* a, AnimationPlayer* target, AnimationPlayer* b, float w);
// Sets the local time of a player that is neither none nor the null player.
void SetPlayerLocalTime(AnimationPlayer* player, float time);
// The frame motion of a skeletal player back to identity.
void ResetPlayerMotion(AnimationPlayer* player);
// (1 - w) a + w b: translation and scale lerped, rotation summed by the sign rule and
// normalised.
AnimTreeTransform BlendMotion(const AnimTreeTransform& a, const AnimTreeTransform& b, float w);

// Exact, case-sensitive comparison of a parameter name with a node's own name.
bool IsParameter(const char* name, const char* own);

// "System.Int32" field with default 0.
int32_t ReadIntField(FieldReader& reader, const char* key);
// A frame number kept as a float: the 32-bit value converted as unsigned.
float FrameAsFloat(int32_t frame);

/*
 * Runs a character's animation trees through their stages: Start registers an instance in a slot,
 * Activate puts the slot number in the playing list, and Stop moves it to the fading list or drops
 * it. The lists hold slot numbers rather than instances, so a stopped tree stays registered and
 * can be activated again. A listed slot has an instance behind it, because Activate refuses empty
 * slots and Release, which empties them, also zeroes both counts. Init has to come before Start,
 * since the table has no slots until then. Update does the work of each step, and the getters read
 * either the playing instance or the asset it came from.
 */
#include "anim/AnimTreeSlots.h"

#include "anim/AnimTreeData.h"
#include "anim/AnimTreeInstance.h"
#include "anim/AnimTreeMath.h"
#include "anim/SkeletalAnimationPlayer.h"
#include "anim/SkeletonPose.h"
#include "core/Matrix.h"
#include "engine/database/AssetTypeTable.h"
#include "platform/anim/Pose.h"

#include <algorithm>
#include <cstring>

namespace {

// The skeletal player of an instance that has a pose, or null.
SkeletalAnimationPlayer* PosedPlayer(const AnimTreeInstance& instance)
{
    // The cast gives null both for a missing player and for one that is not skeletal, so callers
    // test one result.
    auto* player = dynamic_cast<SkeletalAnimationPlayer*>(instance.GetPlayer());
    return player != nullptr && player->GetPose() != nullptr ? player : nullptr;
}

} // namespace

AnimTreeSlots::~AnimTreeSlots()
{
    Release();
}

void AnimTreeSlots::Init(AssetHandle model)
{
    // Lets Init run again for another model without leaking the old pose and trees.
    Release();
    // The trailing parentheses null the pointers; Start and Release take a null entry to mean an
    // empty slot.
    m_slots = new AnimTreeInstance*[SlotCount]();
    m_slotCount = SlotCount;
    m_activeCount = 0;
    m_fadingCount = 0;
    std::fill(std::begin(m_active), std::end(m_active), FreeEntry);
    std::fill(std::begin(m_fading), std::end(m_fading), FreeEntry);
    m_pose = new SkeletonPose();
    SkeletonPose::Init(*m_pose, model);
}

void AnimTreeSlots::Release()
{
    // Harmless on a table that was never set up or is already released: the pose is null, the slot
    // count of 0 skips the loop, and deleting a null array does nothing.
    if (m_pose != nullptr) {
        SkeletonPose::ReleaseBuffers(*m_pose);
        delete m_pose;
        m_pose = nullptr;
    }
    for (int32_t i = 0; i < m_slotCount; ++i) {
        if (m_slots[i] == nullptr)
            continue;
        m_slots[i]->Release();
        delete m_slots[i];
        m_slots[i] = nullptr;
    }
    delete[] m_slots;
    m_slots = nullptr;
    m_slotCount = 0;
    m_activeCount = 0;
    m_fadingCount = 0;
}

AnimTreeInstance* AnimTreeSlots::GetInstance(int32_t slot) const
{
    return slot >= 0 && slot < m_slotCount ? m_slots[slot] : nullptr;
}

bool AnimTreeSlots::IsActive(int32_t slot) const
{
    // Searches just the used front of the list, so leftover entries behind the count never match.
    // Slots outside the table give false without a range check.
    return std::find(m_active, m_active + m_activeCount, slot) != m_active + m_activeCount;
}

AnimTreeInstance* AnimTreeSlots::ActiveInstance(int32_t slot) const
{
    return IsActive(slot) ? GetInstance(slot) : nullptr;
}

bool AnimTreeSlots::Remove(uint8_t* list, uint8_t& count, int32_t slot)
{
    uint8_t* end = list + count;
    uint8_t* at = std::find(list, end, slot);
    if (at == end)
        return false;
    // Closes the gap by shifting, which keeps the remaining slots in order of activation: removing
    // 5 from {3, 5, 9} leaves {3, 9}. GetBoneMatrix depends on that order.
    std::copy(at + 1, end, at);
    list[--count] = FreeEntry;
    return true;
}

bool AnimTreeSlots::Start(const char* assetName, int32_t slot, const Matrix* ownerMatrix, EntityHandle* ownerHandle,
                          AnimTreeEventCallback eventCallback, void* eventUserData)
{
    // A taken slot is refused rather than replaced, so a registered tree stays until Release.
    // Registering does not play the tree; that takes Activate.
    if (assetName == nullptr || slot < 0 || slot >= m_slotCount || m_slots[slot] != nullptr)
        return false;
    AssetKeyLookup* lookup = GetAssetKeyLookup();
    const void* asset =
        lookup != nullptr ? lookup->FindAssetByKey(MakeAssetKey(AssetTypeTable::TypeAnimTree, assetName)) : nullptr;
    if (asset == nullptr)
        return false;
    AnimTreeParameters parameters;
    parameters.m_ownerMatrix = ownerMatrix;
    parameters.m_eventCallback = eventCallback;
    parameters.m_eventUserData = eventUserData;
    parameters.m_asset = asset;
    parameters.m_ownerHandle = ownerHandle;
    m_slots[slot] = new AnimTreeInstance();
    m_slots[slot]->Instantiate(parameters);
    return true;
}

void AnimTreeSlots::Activate(int32_t slot, int32_t startValue, float fadeTime)
{
    if (m_activeCount >= MaxActive || slot < 0 || slot >= m_slotCount || m_slots[slot] == nullptr)
        return;
    // Taking the slot out of both lists first keeps it from being listed twice, which would blend
    // the same instance twice in one update.
    Remove(m_active, m_activeCount, slot);
    Remove(m_fading, m_fadingCount, slot);
    AnimTreeInstance& instance = *m_slots[slot];
    instance.Reset();
    instance.SetFadeElapsed(0.0f);
    instance.SetStartValue(startValue);
    instance.SetFadeTime(fadeTime);
    // The cast loses nothing, as slot numbers stay below 128.
    m_active[m_activeCount++] = static_cast<uint8_t>(slot);
}

bool AnimTreeSlots::Stop(int32_t slot, float fadeTime)
{
    // Being in the playing list also proves that the slot is in range and filled, so it can be
    // dereferenced below without further checks.
    if (!Remove(m_active, m_activeCount, slot))
        return false;
    AnimTreeInstance& instance = *m_slots[slot];
    // With -1 the elapsed time is still the 0 that Activate set, as it moves on only while a tree
    // is in the fading list.
    if (fadeTime != -1.0f) {
        instance.SetFadeElapsed(0.0f);
        instance.SetFadeTime(fadeTime);
    }
    // Keeps trees with a zero fade time out of the fading list, where Update and the loop below
    // divide by that time. Written as a negation, it also turns away NaN.
    if (!(instance.GetFadeTime() > 0.0f))
        return true;
    if (m_fadingCount >= MaxFading) {
        int32_t most = 0;
        float mostRatio = -1.0f;
        // Picks the tree furthest through its fade by ratio, not by seconds: 0.3 of 0.4 (0.75)
        // gives way before 0.5 of 1.0 (0.5). On a tie the earlier entry goes.
        for (int32_t i = 0; i < m_fadingCount; ++i) {
            const AnimTreeInstance& fading = *m_slots[m_fading[i]];
            const float ratio = fading.GetFadeElapsed() / fading.GetFadeTime();
            if (ratio > mostRatio) {
                mostRatio = ratio;
                most = i;
            }
        }
        Remove(m_fading, m_fadingCount, m_fading[most]);
    }
    m_fading[m_fadingCount++] = static_cast<uint8_t>(slot);
    return true;
}

void AnimTreeSlots::Update(float step)
{
    if (m_pose == nullptr)
        return;
    // Each pass walks a copy, so a tree that leaves a list is still visited once.
    uint8_t active[MaxActive];
    const uint8_t activeCount = m_activeCount;
    std::copy(m_active, m_active + activeCount, active);
    // Trees layered over the playing ones advance first. One that ends is looped through its root
    // instead of being stopped, so it lasts as long as the tree beneath it.
    for (int32_t i = 0; i < activeCount; ++i) {
        const Array<AnimTreePartialBlend>& blends = m_slots[active[i]]->GetPartialBlends();
        for (int32_t b = 0; b < blends.GetSize(); ++b) {
            AnimTreeInstance* other = blends[b].m_other;
            int32_t looped = 0;
            if (other != nullptr && other->Advance(looped, step) == 0)
                if (AnimTreeNode* root = other->GetRoot())
                    root->Loop();
        }
    }

    SkeletonPose::ClearInstances(*m_pose);
    uint8_t fading[MaxFading];
    const uint8_t fadingCount = m_fadingCount;
    std::copy(m_fading, m_fading + fadingCount, fading);
    // Finished fades leave before the weights are worked out, so the elapsed time stays below the
    // fade time there and no weight turns negative.
    for (int32_t i = 0; i < fadingCount; ++i) {
        const AnimTreeInstance& instance = *m_slots[fading[i]];
        if (instance.GetFadeTime() - instance.GetFadeElapsed() < FadeDoneEpsilon)
            Remove(m_fading, m_fadingCount, fading[i]);
    }

    // A tree that ends here moves to the fading list with the fade time from Activate, in time to
    // be weighted below in this same update.
    for (int32_t i = 0; i < activeCount; ++i) {
        int32_t looped = 0;
        if (m_slots[active[i]]->Advance(looped, step) == 0)
            Stop(active[i], -1.0f);
    }

    // Fade times move on only inside this block, so fades stand still while nothing plays.
    if (m_activeCount > 0) {
        // Splits the fading share evenly, so two trees that have both just begun to fade weigh 0.5
        // each and sum to 1, not 2.
        const float share = m_fadingCount > 0 ? 1.0f / static_cast<float>(m_fadingCount) : 1.0f;
        float fadingSum = 0.0f;
        for (int32_t i = 0; i < m_fadingCount; ++i) {
            AnimTreeInstance& instance = *m_slots[m_fading[i]];
            const float weight = (1.0f - instance.GetFadeElapsed() / instance.GetFadeTime()) * share;
            instance.SetBlendWeight(weight);
            SkeletonPose::AddInstance(*m_pose, &instance);
            instance.SetFadeElapsed(instance.GetFadeElapsed() + step);
            fadingSum += weight;
        }
        for (int32_t i = 0; i < m_activeCount; ++i) {
            AnimTreeInstance& instance = *m_slots[m_active[i]];
            // Playing trees split what the fading ones leave, so the weights add up to 1. With one
            // tree 0.1 into a 0.4 fade (weight 0.75) and two playing, each playing tree gets 0.5 *
            // 0.25 = 0.125.
            instance.SetBlendWeight(1.0f / static_cast<float>(m_activeCount) * (1.0f - fadingSum));
            SkeletonPose::AddInstance(*m_pose, &instance);
        }
    }
    SkeletonPose::BlendPoses(*m_pose);

    // Walks the list as it stands now, so a tree that ended in this update is left out.
    for (int32_t i = 0; i < m_activeCount; ++i)
        ResetPlayerMotion(m_slots[m_active[i]]->GetPlayer());
}

bool AnimTreeSlots::GetBoneMatrix(const char* boneName, Matrix& out) const
{
    // The tree activated earliest wins when several have the bone. The index is also checked
    // against the pose, because it comes from the player's own lookup.
    for (int32_t i = 0; i < m_activeCount; ++i) {
        SkeletalAnimationPlayer* player = PosedPlayer(*m_slots[m_active[i]]);
        const int32_t bone = player != nullptr ? player->FindBone(boneName) : -1;
        if (bone >= 0 && bone < player->GetPose()->GetBoneCount()) {
            out = anim_math::ToMatrix(player->GetPose()->GetBoneModelSpace(bone));
            return true;
        }
    }
    return false;
}

bool AnimTreeSlots::HasBone(const char* boneName) const
{
    Matrix unused;
    return GetBoneMatrix(boneName, unused);
}

float AnimTreeSlots::GetCurrentTime(int32_t slot) const
{
    AnimTreeInstance* instance = ActiveInstance(slot);
    AnimTreeNode* root = instance != nullptr ? instance->GetRoot() : nullptr;
    return root != nullptr ? root->GetCurrentTime() : -1.0f;
}

float AnimTreeSlots::GetCurrentPercent(int32_t slot) const
{
    AnimTreeInstance* instance = ActiveInstance(slot);
    AnimTreeNode* root = instance != nullptr ? instance->GetRoot() : nullptr;
    // Guards the division. The result is not clamped: time 0.5 of duration 2 gives 0.25.
    if (root == nullptr || root->GetDuration() == 0.0f)
        return 0.0f;
    return root->GetCurrentTime() / root->GetDuration();
}

bool AnimTreeSlots::GetDeltaFrame(int32_t slot, float from, float to, Matrix& out) const
{
    AnimTreeInstance* instance = ActiveInstance(slot);
    AnimTreeNode* root = instance != nullptr ? instance->GetRoot() : nullptr;
    if (root == nullptr)
        return false;
    AnimTreeTransform delta;
    root->GetMotionDelta(from, to, delta);
    out = anim_math::ToMatrix(delta);
    return true;
}

// Needs a registered slot, not a playing one. The asset is looked up again by the instance's name
// on each call, so values set on the running copy do not show.
AnimTreeNode* AnimTreeSlots::TemplateOutput(int32_t slot) const
{
    const AnimTreeInstance* instance = GetInstance(slot);
    AssetKeyLookup* lookup = GetAssetKeyLookup();
    if (instance == nullptr || lookup == nullptr)
        return nullptr;
    const void* asset = lookup->FindAssetByKey(MakeAssetKey(AssetTypeTable::TypeAnimTree, instance->GetName()));
    const AnimTreeData* tree = asset != nullptr ? AnimTreeData::Find(asset) : nullptr;
    return tree != nullptr ? tree->GetOutputNode() : nullptr;
}

int32_t AnimTreeSlots::GetAssetInt(int32_t slot, const char* name) const
{
    // The default survives when no node writes to it, so a stored -1 looks the same as a missing
    // value; HasAssetInt tells them apart.
    int32_t value = -1;
    if (AnimTreeNode* output = TemplateOutput(slot))
        output->GetInt(name, value);
    return value;
}

float AnimTreeSlots::GetAssetFloat(int32_t slot, const char* name) const
{
    float value = -1.0f;
    if (AnimTreeNode* output = TemplateOutput(slot))
        output->GetFloat(name, value);
    return value;
}

bool AnimTreeSlots::GetAssetBool(int32_t slot, const char* name) const
{
    // Booleans are kept as integers in the nodes, hence GetInt here and the plain forwarding in
    // HasAssetBool.
    int32_t value = 0;
    if (AnimTreeNode* output = TemplateOutput(slot))
        output->GetInt(name, value);
    return value != 0;
}

const char* AnimTreeSlots::GetAssetString(int32_t slot, const char* name) const
{
    const char* value = nullptr;
    if (AnimTreeNode* output = TemplateOutput(slot))
        output->GetString(name, value);
    return value;
}

bool AnimTreeSlots::HasAssetInt(int32_t slot, const char* name) const
{
    int32_t value = 0;
    AnimTreeNode* output = TemplateOutput(slot);
    return output != nullptr && output->GetInt(name, value);
}

bool AnimTreeSlots::HasAssetFloat(int32_t slot, const char* name) const
{
    float value = 0.0f;
    AnimTreeNode* output = TemplateOutput(slot);
    return output != nullptr && output->GetFloat(name, value);
}

bool AnimTreeSlots::HasAssetBool(int32_t slot, const char* name) const
{
    return HasAssetInt(slot, name);
}

bool AnimTreeSlots::HasAssetString(int32_t slot, const char* name) const
{
    const char* value = nullptr;
    AnimTreeNode* output = TemplateOutput(slot);
    return output != nullptr && output->GetString(name, value);
}

float RemapClamped(float x, float inMin, float outMin, float inMax, float outMax)
{
    // An empty input range would divide by zero below.
    if (inMin == inMax)
        return outMin;
    const float mapped = outMin + (x - inMin) / (inMax - inMin) * (outMax - outMin);
    // std::clamp needs its lower bound first, and the output range may run downwards. Mapping
    // 0..10 onto 100..0, x = 5 gives 50, while x = 12 gives -20 and is held at 0.
    return std::clamp(mapped, std::min(outMin, outMax), std::max(outMin, outMax));
}

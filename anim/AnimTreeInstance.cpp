/*
 * Runs a private copy of an anim tree asset and layers other running trees over its result.
 * Instantiate clones the template nodes into one block and starts them from the root. Advance
 * first compares the partial-blend records with the current players of both trees, remaking
 * transitions where a player changed, then steps the root, which reports the player now in use,
 * and handles looping. The copy is made on demand from kept parameters, so a Release, which a
 * reload of the asset also triggers, is followed by a rebuild on the next use.
 */
#include "anim/AnimTreeInstance.h"

#include "anim/AnimTrackSet.h"
#include "anim/AnimTreeData.h"
#include "anim/AnimTreeMath.h"
#include "anim/AnimationPlayer.h"
#include "anim/CameraTrackPlayer.h"
#include "anim/PlayerTransition.h"
#include "anim/SkeletalAnimationPlayer.h"
#include "core/Memory.h"
#include "core/ObjectToken.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "platform/anim/Control.h"

#include <cstring>
#include <new>

namespace {

constexpr const char* DatabaseChannel = "Database";
constexpr const char* AssetReloadedEvent = "AssetReloaded";
// Guards the division by the previous duration in CreateSyncTransition.
constexpr float DurationThreshold = 0.0001f;
constexpr float LayerFadeWeight = 0.06f;

SkeletalAnimationPlayer* AnimTreeInstanceAsSkeletal(AnimationPlayer* player)
{
    return player != nullptr && player->GetPlayerKind() == AnimationPlayer::KindSkeletal
        ? static_cast<SkeletalAnimationPlayer*>(player)
        : nullptr;
}

// Returns null when memory runs out. The caller owns the transition until a player accepts it.
PlayerTransition* NewTransition(AnimationPlayer* source, AnimationPlayer* destination, int32_t kind, int32_t mode,
                                float sourceWeight, float destinationWeight)
{
    auto* transition = new (std::nothrow) PlayerTransition();
    if (transition == nullptr)
        return nullptr;
    transition->m_sourcePlayer = source;
    transition->m_destinationPlayer = destination;
    transition->m_kind = kind;
    transition->m_mode = mode;
    transition->m_sourceWeight = sourceWeight;
    transition->m_destinationWeight = destinationWeight;
    return transition;
}

// Attaches the transition to the player; null (the transition deleted) when it would not go.
PlayerTransition* AttachTo(SkeletalAnimationPlayer* player, PlayerTransition* transition)
{
    if (transition == nullptr)
        return nullptr;
    // On success ownership passes to the player; on refusal it is still ours and has to be deleted
    // here. A null player counts as a refusal.
    if (player == nullptr || !player->AttachTransition(transition)) {
        delete transition;
        return nullptr;
    }
    return transition;
}

// Also drops sync cross-fades, which the partial-blend code leaves running where it calls
// DetachAllTransitions alone.
void StopTransitions(AnimationPlayer* player)
{
    if (SkeletalAnimationPlayer* skeletal = AnimTreeInstanceAsSkeletal(player)) {
        skeletal->ClearSyncCrossFades();
        skeletal->DetachAllTransitions();
    }
}

const CameraTrackPlayer* AsTrackPlayer(const AnimationPlayer* player)
{
    if (player == nullptr || player->GetPlayerKind() != AnimationPlayer::KindCameraTrack)
        return nullptr;
    const auto* track = static_cast<const CameraTrackPlayer*>(player);
    // A player without a track has no channels to read, so callers may use GetTrack on the result
    // unchecked.
    return track->GetTrack() != nullptr ? track : nullptr;
}

} // namespace

AnimTreeInstance::AnimTreeInstance()
{
    m_partialBlends.Init(PartialBlendCapacity, 0);
}

AnimTreeInstance::~AnimTreeInstance()
{
    // Release empties the partial blends through the array, so the array is freed after it.
    Release();
    m_partialBlends.Free();
}

void AnimTreeInstance::Instantiate(const AnimTreeParameters& parameters)
{
    if (m_copy != nullptr)
        Release();
    // EnsureInstantiated passes m_parameters itself here; that works because Release leaves
    // m_parameters untouched. m_asset is set after Release, which clears it.
    m_parameters = parameters;
    m_asset = parameters.m_asset;
    const AnimTreeData* tree = AnimTreeData::Find(m_asset);
    const char* name = tree != nullptr ? tree->GetName() : "";
    size_t length = 0;
    // The name ends at the first dot or after 63 characters, leaving room for the terminator:
    // "walk.tree" becomes "walk".
    while (length < NameCapacity - 1 && name[length] != '\0' && name[length] != '.')
        ++length;
    std::memcpy(m_name, name, length);
    m_name[length] = '\0';

    if (tree != nullptr && tree->GetOutputNode() != nullptr) {
        const int32_t count = tree->GetNodeCount();
        // One allocation holds the nodes and, right behind them, the pointer table: a 480-byte
        // block with 5 nodes and 8-byte pointers takes 520 bytes, the table starting at 480. The
        // block size therefore has to keep pointer alignment.
        const size_t tableOffset = tree->GetBlockSize();
        m_copy = static_cast<uint8_t*>(MemAlloc(tableOffset + static_cast<size_t>(count) * sizeof(AnimTreeNode*)));
        if (m_copy != nullptr) {
            m_copyNodes = reinterpret_cast<AnimTreeNode**>(m_copy + tableOffset);
            for (int32_t i = 0; i < count; ++i)
                m_copyNodes[i] = tree->GetNode(i)->CloneInto(m_copy + tree->GetNodeOffset(i));
            m_copyNodeCount = count;
            // The root is looked up in the copy's table, not in the asset, since the template
            // nodes are shared and must not be run.
            m_root = m_copyNodes[tree->GetOutputIndex()];
            AnimTreeInstantiationContext context;
            context.m_ownerMatrix = parameters.m_ownerMatrix;
            context.m_ownerHandle = parameters.m_ownerHandle;
            // Clones sit at the same offsets as their originals, so with both bases an address
            // inside the template block can be mapped to its counterpart in the copy.
            context.m_templateBase = tree->GetNodeBlock();
            context.m_copyBase = m_copy;
            context.m_treeName = tree->GetName();
            context.m_eventCallback = parameters.m_eventCallback;
            context.m_eventUserData = parameters.m_eventUserData;
            context.m_spare = parameters.m_spare;
            context.m_nodes = AnimTreeNodeTable{m_copyNodes, count, nullptr};
            m_root->Instantiate(context);
            m_player = m_root->GetPlayer();
            // Counted only when a copy was made. Trees that layer this one compare the count to
            // learn that a player they remember is gone, even if a new player has the same
            // address.
            ++m_instantiations;
        }
    }
    m_blendWeight = 0.0f;
    m_fadeTime = 0.0f;
    m_fadeElapsed = 0.0f;
    // Done even when no copy was made.
    Subscribe();
}

void AnimTreeInstance::FreeCopy()
{
    // The nodes were built by placement new inside the block, so their destructors are run by hand
    // before the memory goes.
    for (int32_t i = 0; i < m_copyNodeCount; ++i)
        m_copyNodes[i]->~AnimTreeNode();
    MemFree(m_copy);
    m_copy = nullptr;
    m_copyNodes = nullptr;
    m_copyNodeCount = 0;
}

void AnimTreeInstance::Release()
{
    Unsubscribe();
    // The records point to players the tree is using, so their transitions are stopped before the
    // root is released; the root in turn needs its nodes until FreeCopy. m_parameters keeps the
    // asset, which is what lets EnsureInstantiated rebuild.
    ClearPartialBlends();
    if (m_root != nullptr)
        m_root->Release();
    FreeCopy();
    m_root = nullptr;
    m_player = nullptr;
    m_asset = nullptr;
}

void AnimTreeInstance::EnsureInstantiated()
{
    // An instance whose tree was not found, or whose copy could not be allocated, has no root, so
    // each further use tries again.
    if (m_root == nullptr && m_parameters.m_asset != nullptr)
        Instantiate(m_parameters);
}

AnimTreeNode* AnimTreeInstance::GetRoot()
{
    EnsureInstantiated();
    return m_root;
}

void AnimTreeInstance::Subscribe()
{
    if (m_subscribed)
        return;
    // Without the channel the flag stays false, and the next Instantiate makes another attempt.
    EventChannel* channel = EventSystem::Instance().FindChannel(DatabaseChannel);
    if (channel == nullptr)
        return;
    if (channel->FindEvent(AssetReloadedEvent) == nullptr)
        channel->AddEvent(AssetReloadedEvent);
    channel->Subscribe(AssetReloadedEvent, this, &AnimTreeInstance::OnAssetReloadedEvent);
    m_subscribed = true;
}

void AnimTreeInstance::Unsubscribe()
{
    if (!m_subscribed)
        return;
    // The flag is cleared even if the channel no longer exists, so a later Instantiate can
    // subscribe again.
    m_subscribed = false;
    if (EventChannel* channel = EventSystem::Instance().FindChannel(DatabaseChannel))
        channel->Unsubscribe(AssetReloadedEvent, this, &AnimTreeInstance::OnAssetReloadedEvent);
}

void AnimTreeInstance::OnAssetReloadedEvent(uint32_t assetToken)
{
    OnAssetReloaded(ObjectTokenTable::Instance().Resolve(assetToken, ObjectType::Asset));
}

void AnimTreeInstance::OnAssetReloaded(const void* asset)
{
    if (asset == nullptr)
        return;
    // A reload of this tree's own asset makes the copy stale, so it is dropped, partial blends
    // included, and rebuilt on the next use. Another asset may still matter to a node, so it is
    // passed down from the root.
    if (asset == m_asset)
        Release();
    else if (m_root != nullptr)
        m_root->OnAssetReloaded(asset);
}

int32_t AnimTreeInstance::Advance(int32_t& looped, float step)
{
    looped = 0;
    EnsureInstantiated();
    if (m_root == nullptr)
        return 0;
    // Runs before the update, so it works with the player the last update left; an input switch
    // during this step reaches the partial blends on the next Advance.
    RefreshPartialBlends();
    bool running = m_root->Update(step, m_player);
    if (!running) {
        // A loop count of 0 repeats without end. With a count of 2, a pass ending at 1 loop done
        // starts over and reports looped, while one ending at 2 returns 0. The new pass is first
        // evaluated by the next Advance.
        const int32_t loopCount = m_root->GetLoopCount();
        if (loopCount != 0 && m_root->GetLoopsDone() >= loopCount)
            return 0;
        m_root->Loop();
        looped = 1;
        running = true;
    }
    return running ? 1 : 0;
}

int32_t AnimTreeInstance::Reset()
{
    EnsureInstantiated();
    if (m_root == nullptr)
        return 0;
    m_root->Reset();
    // Update takes the step by reference, so the constant is copied into a variable first.
    float step = ResetStep;
    return m_root->Update(step, m_player) ? 1 : 0;
}

void AnimTreeInstance::GetMotionMatrix(Matrix& out) const
{
    const SkeletalAnimationPlayer* player = AnimTreeInstanceAsSkeletal(m_player);
    out = player != nullptr ? anim_math::ToMatrix(player->GetMotion()) : Matrix::Identity;
}

int32_t AnimTreeInstance::GetOutputCount() const
{
    const CameraTrackPlayer* player = m_root != nullptr ? AsTrackPlayer(m_player) : nullptr;
    return player != nullptr ? player->GetChannelCount() : 0;
}

AnimTreeOutput AnimTreeInstance::GetOutput(int32_t index) const
{
    AnimTreeOutput output;
    // The count is 0 without a root or a track player, so passing this test also guarantees that
    // the player below is not null. The returned name and value are pointers into live data, not
    // copies.
    if (index < 0 || index >= GetOutputCount())
        return output;
    const CameraTrackPlayer* player = AsTrackPlayer(m_player);
    const AnimChannel* channel = player->GetTrack()->m_channels[index];
    output.m_name = channel->m_name;
    output.m_kind = channel->m_kind;
    output.m_value = player->GetChannelValue(index);
    return output;
}

// The record keeps a plain pointer to the other instance, so that instance has to be removed here
// before it is destroyed. Both trees are instantiated first so that the record starts from their
// current players and count.
bool AnimTreeInstance::AddPartialBlend(AnimTreeInstance* other)
{
    if (other == nullptr || other == this)
        return false;
    for (int32_t i = 0; i < m_partialBlends.GetSize(); ++i)
        if (m_partialBlends[i].m_other == other)
            return false;
    // The records do not grow: a fifth is refused before anything is attached.
    if (m_partialBlends.GetSize() >= PartialBlendCapacity)
        return false;
    EnsureInstantiated();
    other->EnsureInstantiated();
    AnimTreePartialBlend record;
    record.m_other = other;
    record.m_player = m_player;
    record.m_otherPlayer = other->m_player;
    record.m_otherInstantiation = other->m_instantiations;
    if (SkeletalAnimationPlayer* player = AnimTreeInstanceAsSkeletal(m_player)) {
        if (platform::anim::AnimationControl* control = player->GetBaseControl())
            control->SetAllTransformTrackWeights(platform::anim::AnimationControl::FullTrackWeight);
        player->DetachAllTransitions();
        // If the other tree plays no skeletal player, the record is still added without a
        // transition; RefreshPartialBlends attaches a layer once a skeletal one appears.
        if (AnimTreeInstanceAsSkeletal(other->m_player) != nullptr) {
            record.m_transition = AttachTo(player,
                                           NewTransition(other->m_player, m_player, PlayerTransition::KindLayer,
                                                         PlayerTransition::ModeOverride, 1.0f, 0.0f));
        }
    }
    return m_partialBlends.Add(record);
}

bool AnimTreeInstance::RemovePartialBlend(AnimTreeInstance* other)
{
    for (int32_t i = 0; i < m_partialBlends.GetSize(); ++i) {
        if (m_partialBlends[i].m_other != other)
            continue;
        if (SkeletalAnimationPlayer* player = AnimTreeInstanceAsSkeletal(m_partialBlends[i].m_player))
            player->DetachAllTransitions();
        // The last record fills the gap, so order is not kept: removing B from A, B, C, D leaves
        // A, D, C.
        m_partialBlends[i] = m_partialBlends[m_partialBlends.GetSize() - 1];
        m_partialBlends.RemoveAt(m_partialBlends.GetSize() - 1);
        return true;
    }
    return false;
}

void AnimTreeInstance::ClearPartialBlends()
{
    // Each pass shortens the array by one, with the last record moved to the front, until none is
    // left.
    while (m_partialBlends.GetSize() > 0) {
        StopTransitions(m_partialBlends[0].m_player);
        m_partialBlends[0] = m_partialBlends[m_partialBlends.GetSize() - 1];
        m_partialBlends.RemoveAt(m_partialBlends.GetSize() - 1);
    }
}

PlayerTransition* AnimTreeInstance::CreateSyncTransition(AnimationPlayer* player, AnimationPlayer* previous)
{
    // Two players without any sync owner compare equal and pass this test; RefreshPartialBlends
    // checks for an owner before it calls.
    if (player == nullptr || previous == nullptr || player->GetSyncOwner() != previous->GetSyncOwner())
        return nullptr;
    SkeletalAnimationPlayer* to = AnimTreeInstanceAsSkeletal(player);
    SkeletalAnimationPlayer* from = AnimTreeInstanceAsSkeletal(previous);
    if (to == nullptr || from == nullptr)
        return nullptr;
    const float previousDuration = from->GetDuration();
    if (previousDuration > DurationThreshold) {
        const platform::anim::AnimationControl* control = from->GetBaseControl();
        float time = control != nullptr ? control->GetLocalTime() : 0.0f;
        // A negative local time counts back from the end. One duration is added, so -0.5 in a
        // 2-second animation becomes 1.5.
        if (time < 0.0f)
            time += previousDuration;
        // Carries over the phase rather than the time: 0.5 of 2 seconds is a quarter, which lands
        // at 1.0 in a 4-second animation. This stays in force even if the transition cannot be
        // made.
        to->SetLocalTime(time / previousDuration * to->GetDuration());
    }
    PlayerTransition* transition =
        NewTransition(previous, player, PlayerTransition::KindSyncCrossFade, PlayerTransition::ModeSynced, 1.0f, 0.0f);
    if (transition == nullptr)
        return nullptr;
    transition->m_removeWhenDone = 1;
    if (!to->AddSyncCrossFade(transition)) {
        delete transition;
        return nullptr;
    }
    return transition;
}

void AnimTreeInstance::RefreshPartialBlends()
{
    // A camera track has no skeletal pose to layer over, so the records are left as they are.
    if (m_player != nullptr && m_player->GetPlayerKind() == AnimationPlayer::KindCameraTrack)
        return;
    for (int32_t i = 0; i < m_partialBlends.GetSize(); ++i) {
        AnimTreePartialBlend& record = m_partialBlends[i];
        if (record.m_active == 0)
            continue;
        if (m_player != record.m_player) {
            // The root switched inputs: the layer starts over on the new player.
            StopTransitions(record.m_player);
            // The old player is still valid here because Release, which ends a copy's players,
            // empties the records first. A change in the other tree is left for the next refresh,
            // as the record's other player is not updated on this path.
            StopTransitions(m_player);
            record.m_transition = m_player != nullptr && m_player->GetSyncOwner() != nullptr
                ? CreateSyncTransition(m_player, record.m_player)
                : nullptr;
            record.m_player = m_player;
            continue;
        }
        AnimTreeInstance& other = *record.m_other;
        // A player of an earlier instantiation of the other tree is gone.
        const bool otherGone = record.m_otherInstantiation != other.m_instantiations;
        // A player from an earlier instantiation must not be touched, so it is treated as if there
        // had been none.
        AnimationPlayer* oldOther = otherGone ? nullptr : record.m_otherPlayer;
        AnimationPlayer* newOther = other.m_player;
        if (newOther == record.m_otherPlayer && !otherGone)
            continue;
        SkeletalAnimationPlayer* player = AnimTreeInstanceAsSkeletal(m_player);
        // The record is brought up to date before any early exit, so the same change is not
        // handled again on the next refresh.
        record.m_otherInstantiation = other.m_instantiations;
        record.m_otherPlayer = newOther;
        record.m_transition = nullptr;
        if (newOther == nullptr) {
            // The other tree was released: nothing is layered until it plays again.
            if (player != nullptr)
                player->DetachAllTransitions();
            continue;
        }
        // The newly layered animation starts from its beginning, whatever time its player had
        // reached.
        SetPlayerLocalTime(newOther, 0.0f);
        if (player != nullptr)
            player->DetachAllTransitions();
        PlayerTransition* transition = nullptr;
        // The kind of transition follows from which players are skeletal: only the new one gives a
        // plain layer, only the old one a fade-out that removes itself, both a cross-fade from old
        // to new, and neither gives none.
        if (AnimTreeInstanceAsSkeletal(oldOther) == nullptr) {
            if (AnimTreeInstanceAsSkeletal(newOther) != nullptr)
                transition = NewTransition(newOther, m_player, PlayerTransition::KindLayer,
                                           PlayerTransition::ModeOverride, 1.0f, 0.0f);
        } else if (AnimTreeInstanceAsSkeletal(newOther) == nullptr) {
            transition = NewTransition(oldOther, m_player, PlayerTransition::KindLayer, PlayerTransition::ModeFadeOut,
                                       1.0f, LayerFadeWeight);
            if (transition != nullptr)
                transition->m_removeWhenDone = 1;
        } else {
            transition = NewTransition(oldOther, newOther, PlayerTransition::KindCrossFade,
                                       PlayerTransition::ModeFadeIn, 1.0f, LayerFadeWeight);
        }
        // Deletes the transition and yields null if this tree's own player is not skeletal, so the
        // record holds only transitions that were attached.
        record.m_transition = AttachTo(player, transition);
    }
}

/*
 * Declares the event names of the character class channel and connects that channel to
 * CharacterEntity. Instance supplies the channel definition, and RegisterMessages subscribes the
 * handlers on the channel it finds there. A handler gets an EntityHandle, turns it back into a
 * character through CharacterOf and forwards to one method of that character, or sends a follow-up
 * event on the character's own channel. An event whose handle does not lead to a character is
 * dropped without effect.
 */
#include "anim/ModelEntity.h"
#include "characters/CharacterEntity.h"
#include "characters/CharacterEntityData.h"
#include "characters/EventListChannel.h"
#include "characters/GroundCharacterEntity.h"
#include "core/HeapScope.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/Event.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventHandler.h"

namespace {

// Folds three cases into one null result: no handle, a handle without an entity, and an entity of
// another class. Callers therefore need a single test before they use the character.
CharacterEntity* CharacterOf(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    // A dynamic_cast of a null pointer yields null, so an empty entity needs no branch of its own.
    return dynamic_cast<CharacterEntity*>(entity);
}

// The other handle must lead to an entity at the time of the event, but it is the handle that is
// passed on, not the entity pointer. OnDisableCollision applies the same tests.
void OnEnableCollision(EntityHandle* handle, EntityHandle* other)
{
    CharacterEntity* character = CharacterOf(handle);
    if (character != nullptr && other != nullptr && other->GetEntity() != nullptr)
        character->EnableCollision(other);
}

void OnDisableCollision(EntityHandle* handle, EntityHandle* other)
{
    CharacterEntity* character = CharacterOf(handle);
    if (character != nullptr && other != nullptr && other->GetEntity() != nullptr)
        character->DisableCollision(other);
}

// Moves the character to the marker's proposed world matrix. Both ends are resolved first, so a
// missing marker leaves the character where it is.
void OnWarpToMarker(EntityHandle* handle, EntityHandle* marker)
{
    CharacterEntity* character = CharacterOf(handle);
    Entity* target = marker != nullptr ? marker->GetEntity() : nullptr;
    if (character == nullptr || target == nullptr)
        return;
    // Storage for GetProposedWorldMatrix to work with. It is a named local so that it still exists
    // while Reset uses the result.
    Matrix matrix;
    character->Reset(target->GetProposedWorldMatrix(matrix), false);
}

void OnClassAnimTreeEvent(EntityHandle* handle, const char* name)
{
    if (CharacterEntity* character = CharacterOf(handle))
        character->HandleAnimTreeEvent(name);
}

// The event carries the flag as an integer, and each value other than 0 counts as true: 1 and -1
// both allow targeting, 0 forbids it.
void OnAllowTargeting(EntityHandle* handle, int32_t allow)
{
    if (CharacterEntity* character = CharacterOf(handle))
        character->SetAllowTargeting(allow != 0);
}

// The integer that comes with the event has no influence here; it is OnEndScriptedMode, not a 0 in
// this argument, that switches the mode off.
void OnBeginScriptedMode(EntityHandle* handle, int32_t)
{
    if (CharacterEntity* character = CharacterOf(handle))
        character->SetScriptedModeActive(true);
}

void OnEndScriptedMode(EntityHandle* handle)
{
    if (CharacterEntity* character = CharacterOf(handle))
        character->SetScriptedModeActive(false);
}

// Works as a pair with OnTriggerExited: the handle added to the occupied triggers here is the one
// to be removed there.
void OnTriggerEntered(EntityHandle* handle, EntityHandle* trigger)
{
    if (CharacterEntity* character = CharacterOf(handle))
        character->AddOccupiedTrigger(trigger);
}

void OnTriggerExited(EntityHandle* handle, EntityHandle* trigger)
{
    if (CharacterEntity* character = CharacterOf(handle))
        character->RemoveOccupiedTrigger(trigger);
}

// Passes the death on as "SetCollectionFlags", with the dying character's own handle as the
// argument. The event goes out on the character's own channel, which can be null and is tested for
// that reason.
void OnDie(EntityHandle* handle, int32_t)
{
    CharacterEntity* character = CharacterOf(handle);
    if (character != nullptr && character->GetChannel() != nullptr)
        character->GetChannel()->SendEventEntity("SetCollectionFlags", handle);
}

void OnFpsDie(EntityHandle*, EntityHandle*)
{ }

// Answers the class event with "FPS_Frag" on the character's own channel, so listeners there get
// the handle of the character that made the kill.
void OnFpsKilledHim(EntityHandle* handle)
{
    CharacterEntity* character = CharacterOf(handle);
    if (character != nullptr && character->GetChannel() != nullptr)
        character->GetChannel()->SendEventEntity("FPS_Frag", handle);
}

// "WarpToMatrix" carries the character's handle and the matrix itself, never its address, so
// a block built by a script or a peer cannot make the handler read elsewhere.
class WarpToMatrixHandler final : public EventHandler {
public:
    // Both reads advance the same reader, so their order is the layout of the block: handle first,
    // then matrix. Swapping them would take matrix bytes for a handle. The matrix is read before
    // the character is tested, which touches only locals.
    void Invoke(const EventPayload& payload) override
    {
        EventArgsReader reader(payload.m_block, payload.m_size);
        CharacterEntity* character = CharacterOf(EventArgs::ReadEntity(reader));
        const Matrix matrix = EventArgs::ReadMatrix(reader);
        if (character != nullptr)
            character->Reset(matrix, false);
    }
    // The handler has no state, so two objects of this type are interchangeable and comparing the
    // type is enough. A null candidate, or a handler of another type, does not match.
    bool Matches(const EventHandler* candidate) const override
    {
        return dynamic_cast<const WarpToMatrixHandler*>(candidate) != nullptr;
    }
};

} // namespace

// Network messages are checked against this table too: MessageEventName in
// CharacterEntityNetwork.cpp accepts a name found here unless NotFromMessages lists it, so a new
// entry also becomes an event that a message may fire. Keep EventCount equal to the number of
// names. With too few names the remaining entries would be null, and the strcmp there must not be
// given null.
const char* const CharacterEntityChannel::EventNames[EventCount] = {
    "EnableProxy",
    "DisableProxy",
    "EnableCollision",
    "DisableCollision",
    "WarpToMatrix",
    "WarpToMarker",
    "AllowTargeting",
    "BeginScriptedMode",
    "EndScriptedMode",
    "SetDelay",
    "ListenForStateChange",
    "MoveToCharacter",
    "SetTargetedCharacter",
    "ClearTargetedCharacter",
    "MoveToPoint",
    "FollowPath",
    "FollowPath2",
    "StartAnimTree",
    "StopAnimTree",
    "BossBattle",
    "RequestPlayerInput",
    "ApplyDamage",
    "ApplyHealth",
    "OnAreaOfEffectDamage",
    "AnimTreeEnded",
    "AnimTreeEvent",
    "CharacterStateChanged",
    "DroppedItem",
    "EnteredTandem",
    "HitGroundFromFall",
    "Die",
    "Evade",
    "Attack",
    "AttackFinished",
    "Respawn",
    "HealthChanged",
    "PoisonStarted",
    "PoisonEnded",
    "Stunned",
    "StealthShudder",
    "EscapedFromWeb",
    "ReactionStarting",
    "FiringWebShot",
    "OnNavPathBuildCompleted",
    "OnCollisionAvoid",
    "OnFallLand",
    "ShowFinishingMove",
    "HideFinishingMove",
    "ReticleHighlightedEnemy",
    "ReticleUnhighlightedEnemy",
    "ReticleHighlightedWallJump",
    "ReticleUnhighlightedWallJump",
    "FPS_Die",
    "FPS_KilledHim",
    "FPS_Frag",
    "RespawnSelf",
    "BeginScriptedModeCompleted",
    "EndScriptedModeCompleted",
    "SetDelayCompleted",
    "ChangeStateCompleted",
    "ListenForStateChangeCompleted",
    "MoveToCharacterCompleted",
    "SetTargetedCharacterCompleted",
    "ClearTargetedCharacterCompleted",
    "MoveToPointCompleted",
    "FollowPathCompleted",
    "FollowPath2Completed",
    "StartAnimTreeCompleted",
    "StopAnimTreeCompleted",
    "RequestPlayerInputCompleted",
    "StruckFX",
    "PlayerHealthChanged",
    "ShowPlayerHealth",
    "HidePlayerHealth",
    "PlayerDie",
    "PlayerExpUpdate",
    "PlayerUpgradeUnlocked",
    "PlayerInputResult",
    "AI_Activated",
    "AI_Deactivated",
    "CombatStateMachineDeactivated",
};

// The static pointer starts out null and is handed to EntityClassChannel::Get together with a
// factory for the definition. Within the factory the model's definition is obtained first, because
// it is an argument to the constructor of this one.
const ChannelDefinition* CharacterEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new EventListChannel("CharacterEntityChannel", ModelEntityChannel::Instance(), EventNames, EventCount);
    });
}

// Needs both the definition and its channel. If either is missing, nothing is subscribed and the
// ground probe is not installed either.
void CharacterEntity::RegisterMessages()
{
    const ChannelDefinition* definition = CharacterEntityChannel::Instance();
    EventChannel* channel = definition != nullptr ? definition->GetChannel() : nullptr;
    if (channel == nullptr)
        return;
    // Lives until the end of the function, so the subscriptions, the new handler and
    // InstallGroundProbe all run while it is in place.
    HeapScope scope("Engine", "EventSystem");
    channel->Subscribe("EnableCollision", &OnEnableCollision);
    channel->Subscribe("DisableCollision", &OnDisableCollision);
    // This event needs a handler object rather than a plain function, because the matrix is read
    // straight from the payload. The handler is allocated only once the event has been found, so a
    // missing event leaves no unowned object behind.
    if (Event* warp = channel->FindEvent("WarpToMatrix"))
        warp->AddHandler(new WarpToMatrixHandler());
    channel->Subscribe("WarpToMarker", &OnWarpToMarker);
    channel->Subscribe("AnimTreeEvent", &OnClassAnimTreeEvent);
    channel->Subscribe("AllowTargeting", &OnAllowTargeting);
    channel->Subscribe("BeginScriptedMode", &OnBeginScriptedMode);
    channel->Subscribe("EndScriptedMode", &OnEndScriptedMode);
    channel->Subscribe("TriggerEntered", &OnTriggerEntered);
    channel->Subscribe("TriggerExited", &OnTriggerExited);
    channel->Subscribe("Die", &OnDie);
    channel->Subscribe("FPS_Die", &OnFpsDie);
    channel->Subscribe("FPS_KilledHim", &OnFpsKilledHim);
    GroundCharacterEntity::InstallGroundProbe();
}

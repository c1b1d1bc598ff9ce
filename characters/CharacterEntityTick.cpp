/*
 * Runs one frame of a character and switches its state machine on and off. Tick first decides
 * whether an AI character should be awake, then lets the decision script, the player's commands
 * and the state machine act, and only afterwards updates animation, facing and skinning, so the
 * pose reflects that frame's decisions. Tick and SwitchAI change m_aiActive together with starting
 * or stopping the machine. Two functions queue anim tree events on a channel, while
 * HandleAnimTreeEvent turns event names into the attack-window and stun flags.
 */
#include "characters/CharacterEntity.h"
#include "characters/Player.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "render/RenderCommands.h"
#include "script/ScriptManager.h"
#include "script/ScriptWorldServices.h"
#include "script/State.h"
#include "script/StateMachine.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t AnimTreeEventReservation = 256;
constexpr float DegreesToRadians = 3.14159265f / 180.0f;

// A "Character" debug switch (false when the Registry does not hold it).
bool DebugSwitch(const char* name)
{
    RegistryValue* value = GetRegistry().FindValue("Character", name);
    return value != nullptr && value->GetBool();
}

float DebugFloat(const char* name, float fallback)
{
    RegistryValue* value = GetRegistry().FindValue("Character", name);
    return value != nullptr ? value->GetFloat() : fallback;
}

bool IsHumanKind(int32_t kind)
{
    return kind == Player::KindLocalHuman || kind == Player::KindNetworkHuman;
}

// 3D text of the character's name shifted left along the camera's right axis by half its
// drawn width.
void DrawName(const Matrix& world, const char* name, uint32_t color = 0xFFFFFFFFu)
{
    Matrix camera = Matrix::Identity;
    ScriptWorldServices::Instance().GetViewportCameraMatrix(0, camera);
    const Vector right = Vector::Normalize(camera.GetRight());
    // Each letter counts as 0.75 of the scale wide: eight letters at the default 0.1 make 0.6, so
    // the shift is -0.3.
    const float shift =
        -(static_cast<float>(std::strlen(name)) * 0.75f * DebugFloat("RenderCharacterNameScale", 0.1f) * 0.5f);
    Vector point = Matrix::TransformPoint(world, Vector(0.0f, 2.0f, 0.0f, 1.0f));
    point = Vector::Sum(point, Vector::Scale(right, shift));
    // The colour is packed as alpha, red, green, blue from the top byte down: 0xFFFF0000 is opaque
    // red.
    RenderCommands::SetColor((color >> 16) & 0xFFu, (color >> 8) & 0xFFu, color & 0xFFu, color >> 24);
    RenderCommands::DrawText3D(point, name);
}

} // namespace

void CharacterEntity::Tick(float dt)
{
    const bool authority = IsNetworkAuthority();
    const bool aiPlayer = IsAIPlayer();

    // A squared distance of zero or less turns distance switching off, and the character then
    // keeps its present state. Without authority the choice is not made here either; Show makes it
    // there.
    if (aiPlayer && m_activationDistanceSquared > 0.0f && authority) {
        const Vector position = GetPosition();
        if (DebugSwitch("RenderActivationDistance")) {
            RenderCommands::SetColor(255, 255, 255, 255);
            RenderCommands::DrawWireSphere(position, std::sqrt(m_activationDistanceSquared));
        }
        bool near = false;
        SceneManager& scene = SceneManager::Instance();
        // One human character in range is enough, so the loop stops at the first. Characters
        // without a player, or with a player of another kind, do not count.
        for (int32_t i = 0; i < scene.GetNumCharacterEntities() && !near; ++i) {
            auto* other = dynamic_cast<CharacterEntity*>(scene.GetCharacterEntityByIndex(i));
            if (other == nullptr || other->m_player == nullptr || !IsHumanKind(other->m_player->GetKind()))
                continue;
            const Vector d = Vector::Subtract(other->GetPosition(), position);
            // Squares are compared, which needs no root, and the edge is included: with a stored
            // 400, a human 12 and 16 units away on two axes gives 144 + 256 = 400 and counts as
            // near.
            near = d.x * d.x + d.y * d.y + d.z * d.z <= m_activationDistanceSquared;
        }
        if (m_aiActive != 0 && !near) {
            StateMachine* machine = GetStateMachine();
            const State* state = machine != nullptr ? machine->GetCurrentState() : nullptr;
            const char* name = state != nullptr ? state->GetName() : "";
            // A character that is falling or dying stays awake, and the test is repeated on the
            // next tick. With no machine or no current state the name is empty, which does not
            // hold the character back.
            if (std::strcmp(name, "Fall") != 0 && std::strcmp(name, "Die") != 0) {
                StopStateMachine();
                // With authority, Show does not go on to SwitchAI, so the flag and the event are
                // handled once, by this branch.
                Show(false);
                m_aiActive = 0;
                SendOwnEvent("AI_Deactivated");
                // Only the frame of the change ends here. Later frames of a sleeping character
                // pass this block, and the machine's running flag then keeps the player's commands
                // from running.
                return;
            }
        } else if (m_aiActive == 0 && near) {
            StartStateMachine(false);
            Show(true);
            m_aiActive = 1;
            SendOwnEvent("AI_Activated");
        }
    }

    // Face requests last one tick. They are cleared before the scripts and states run and used up
    // by UpdateFaceEnemy below, so whoever wants to go on facing must call FaceEnemy each frame.
    m_faceTurn = m_faceHorizontalMove = m_faceVerticalMove = 0;
    m_tickWord = 0;

    StateMachine* machine = GetStateMachine();
    ScriptManager& scripts = ScriptManager::Instance();
    // The kind is read once, before any script runs, so a change of kind during this tick does not
    // alter the choice of FollowSnapshots at the end.
    const int32_t kind = m_player != nullptr ? m_player->GetKind() : Player::KindNone;
    LuaObject* decision = nullptr;
    // AI decisions are made only with authority, while a scripted character runs its script on
    // every machine that ticks it.
    if (kind == Player::KindAI && authority && m_aiDecisionObject.HasInstance())
        decision = &m_aiDecisionObject;
    else if (kind == Player::KindScripted && m_scriptedModeObject.HasInstance())
        decision = &m_scriptedModeObject;
    if (decision != nullptr && machine != nullptr) {
        // Push and pop must stay paired around the call, or this character's script would remain
        // the context for whatever runs next.
        scripts.PushContext(&m_objectScript);
        scripts.CallObjectFunction(decision, "Tick", "d", static_cast<double>(dt));
        scripts.PopContext();
    }

    // A copy of an AI character without authority skips commands, machine and enemy search, but is
    // still animated and skinned below.
    const bool drivesHere = !aiPlayer || authority;
    if (m_player != nullptr && machine != nullptr && machine->IsRunning() && drivesHere) {
        m_player->RunScriptCommand(&m_objectScript, "Continuous");
        // The state is read after the Continuous command, so if that command changed it, the new
        // state's command runs in this same frame. The player's Update comes after both.
        const State* state = machine->GetCurrentState();
        m_player->RunScriptCommand(&m_objectScript, state != nullptr ? state->GetName() : "");
        m_player->Update(dt);
    }

    if (machine != nullptr && drivesHere) {
        machine->Tick(dt);
        scripts.PushContext(&m_objectScript);
        scripts.CallObjectFunction(&m_objectScriptObject, "Tick", "d", static_cast<double>(dt));
        scripts.PopContext();
    }
    if (drivesHere)
        UpdateEnemySearch();

    // Cleared only after the commands, the machine and the object script have run, so they can
    // still see a value set since the last tick.
    m_currentSurfaceDamage = 0.0f;
    m_animTreeSlots.Update(dt);
    UpdateFaceEnemy(dt);
    // The slots have to advance before the pose is read, or the skin would lag a frame behind.
    ComputeSkinMatrices(m_animTreeSlots.GetPose());

    DebugRender();

    if (kind == Player::KindNetworkHuman)
        FollowSnapshots();
}

// Without authority, an AI character's visibility carries its activation: showing it starts the
// machine and hiding it stops the machine.
void CharacterEntity::Show(bool on)
{
    ModelEntity::Show(on);
    if (IsAIPlayer() && !IsNetworkAuthority())
        SwitchAI(on);
}

// The present m_aiActive is not tested, so a repeated call sends its event again, although a
// machine already running keeps its state.
void CharacterEntity::SwitchAI(bool on)
{
    if (on) {
        StartStateMachine(false);
        m_aiActive = 1;
        SendOwnEvent("AI_Activated");
    } else {
        StopStateMachine();
        m_aiActive = 0;
        SendOwnEvent("AI_Deactivated");
    }
}

bool CharacterEntity::IsStateMachineStarted() const
{
    const StateMachine* machine = GetStateMachine();
    return machine != nullptr && machine->IsRunning();
}

// With force, a running machine is sent back to its entry state; without it, a running machine is
// left alone.
void CharacterEntity::StartStateMachine(bool force)
{
    StateMachine* machine = GetStateMachine();
    if (machine == nullptr || (!force && machine->IsRunning()))
        return;
    machine->ChangeState(machine->GetEntryState());
    machine->SetRunning(true);
}

void CharacterEntity::StopStateMachine()
{
    StateMachine* machine = GetStateMachine();
    if (machine != nullptr && machine->IsRunning()) {
        // The event goes out while the old state is still current, before its Exit. The running
        // test around this keeps a second stop from exiting the state twice.
        SendOwnEvent("CombatStateMachineDeactivated");
        if (State* state = machine->GetCurrentState())
            state->Exit();
        machine->SetRunning(false);
    }
    // The trees are cleared even when there is no machine or it was already stopped.
    ClearActiveAnimTrees();
}

void CharacterEntity::SetScriptedModeActive(bool on)
{
    // Asking for the mode already set does nothing, so the player's kind is not written again.
    if ((m_scriptedModeActive != 0) == on)
        return;
    m_scriptedModeActive = on ? 1 : 0;
    // Leaving the mode restores the base kind, so a human becomes human again and an AI an AI. The
    // flag above changes even without a player.
    if (m_player != nullptr)
        m_player->SetCurrentKind(on ? static_cast<int32_t>(Player::KindScripted) : m_player->GetBaseKind());
}

void CharacterEntity::QueueAnimTreeEnded(EventChannel* channel, EntityHandle* character, int32_t slot, uint8_t reason)
{
    if (channel == nullptr)
        return;
    // A null record means that nothing was reserved, so there is nothing to fill or commit.
    void* record = channel->QueueEvent("AnimTreeEnded", AnimTreeEventReservation);
    if (record == nullptr)
        return;
    EventArgsWriter writer(record, AnimTreeEventReservation);
    // Receivers depend on this order: character handle, slot, reason. The commit follows once all
    // three are packed.
    EventArgs::PackPointer(writer, character);
    EventArgs::PackInt(writer, slot);
    EventArgs::PackInt(writer, reason);
    EventSystem::Instance().CommitQueuedEvent();
}

void CharacterEntity::OnAnimTreeEvent(const char* eventName)
{
    if (m_channel == nullptr)
        return;
    void* record = m_channel->QueueEvent("AnimTreeEvent", AnimTreeEventReservation);
    if (record == nullptr)
        return;
    EventArgsWriter writer(record, AnimTreeEventReservation);
    EventArgs::PackPointer(writer, GetHandle());
    // A null name is sent as an empty string, so the record keeps its two arguments.
    EventArgs::PackString(writer, eventName != nullptr ? eventName : "");
    EventSystem::Instance().CommitQueuedEvent();
}

// Names are compared without regard to case, and an unknown name changes nothing.
void CharacterEntity::HandleAnimTreeEvent(const char* eventName)
{
    if (eventName == nullptr)
        return;
    if (strcasecmp(eventName, "AttackWindowOpened") == 0) {
        m_attackWindowOpen = 1;
    } else if (strcasecmp(eventName, "AttackWindowClosed") == 0) {
        m_attackWindowOpen = 0;
    } else if (strcasecmp(eventName, "Unstunned") == 0) {
        m_stunned = 0;
    }
}

void CharacterEntity::OnReactionStarting(uint32_t, uint32_t, uint32_t third)
{
    // Only a zero third argument updates the flag; otherwise the answer from the earlier reaction
    // stays.
    if (third != 0)
        return;
    m_reactionOnGround = m_currentSurfaceType == static_cast<int32_t>(TraversableGround) ||
            m_currentSurfaceType == static_cast<int32_t>(TraversableDiggable)
        ? 1
        : 0;
}

void CharacterEntity::OnStunned()
{
    // Stays set until HandleAnimTreeEvent receives "Unstunned".
    m_stunned = 1;
}

void CharacterEntity::DebugRender()
{
    Matrix world;
    GetWorldMatrix(world);
    if (DebugSwitch("RenderCharacterMatrix"))
        RenderCommands::DrawAxes(world, 0.5f);
    const int32_t kind = m_player != nullptr ? m_player->GetKind() : Player::KindNone;
    if (kind == Player::KindAI && DebugSwitch("RenderCharacterName"))
        DrawName(world, GetName());
    // Unlike the AI name above, this one needs no debug switch, only a network game.
    if (kind == Player::KindNetworkHuman && GameNetworkIdentity::Instance().m_networkGame)
        DrawName(world, m_player->GetName(), GetNetworkNameColor());
    if (!DebugSwitch("RenderEnemyInfo"))
        return;
    const Vector position = world.GetTranslation();
    if (Entity* enemy = m_targetedEnemy != nullptr ? m_targetedEnemy->GetEntity() : nullptr) {
        // The line to the enemy is red while the attack window is open and cyan otherwise.
        if (m_attackWindowOpen != 0)
            RenderCommands::SetColor(255, 0, 0, 255);
        else
            RenderCommands::SetColor(0, 255, 255, 255);
        RenderCommands::DrawLine3D(position, enemy->GetPosition());
    }
    RenderCommands::SetColor(255, 255, 0, 255);
    const Vector look = world.GetLook();
    const Vector search = m_hasSearchPosition != 0 ? m_searchPosition : position;
    // An offset of zero still puts the apex one unit behind, but the edge length uses the real
    // offset. With range 10 and offset 2, the apex lies 2 behind and the edges are 12 long.
    const float behind = m_enemySearchOffset == 0.0f ? 1.0f : m_enemySearchOffset;
    const Vector apex = Vector::Subtract(search, Vector::Scale(look, behind));
    const float length = m_enemySearchRange + m_enemySearchOffset;
    for (float side : {-0.5f, 0.5f}) {
        // The arc is the full angle in degrees, split evenly about the look: 90 gives edges at -45
        // and +45.
        const Matrix turn = Matrix::MakeRotationY(side * m_enemySearchArc * DegreesToRadians);
        const Vector edge = Matrix::TransformPoint(turn, look);
        RenderCommands::DrawLine3D(apex, Vector::Sum(apex, Vector::Scale(edge, length)));
    }
    Matrix triad = world;
    triad.SetTranslationFromVector(apex);
    RenderCommands::DrawAxes(triad, 1.0f);
}

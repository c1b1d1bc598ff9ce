#include "characters/GroundCharacterEntity.h"

#include "characters/CharacterEntityData.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/events/ChannelDefinition.h"
#include "platform/PhysicsKitCharacter.h"
#include "script/ObjectScript.h"
#include "script/ScriptManager.h"
#include "script/State.h"
#include "script/StateMachine.h"

#include <cstring>

namespace {

void SetUpChannel()
{
    GroundCharacterEntityChannel::Instance();
}

} // namespace

const ChannelDefinition* GroundCharacterEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new ChannelDefinition("GroundCharacterEntityChannel", CharacterEntityChannel::Instance());
    });
}

GroundCharacterEntity::GroundCharacterEntity() = default;

GroundCharacterEntity::~GroundCharacterEntity() = default;

void GroundCharacterEntity::Initialize(const EntityData& data)
{
    CharacterEntity::Initialize(data);
    m_movementMode = 0;
    m_groundRayLength = 3.5f;
    const auto& record = static_cast<const CharacterEntityData&>(data);
    m_proxyOffset = record.m_proxyOffset;
    m_yPivotOffset = record.m_yPivotOffset;
    m_preTickPhysicsSubscribed = 0;
    SetFalling(0);
}

Vector GroundCharacterEntity::GetLinearVelocity() const
{
    if (m_characterBody == nullptr)
        return Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const platform::kit::Vector4 v = m_characterBody->GetLinearVelocity();
    return Vector(v.x, v.y, v.z, 0.0f);
}

void GroundCharacterEntity::SetJumpMode(int32_t on)
{
    m_movementMode = on != 0 ? ModeJump : 0;
    if (on == 0)
        m_jumpVelocity = 0.0f;
    m_subclassWord = 0;
}

void GroundCharacterEntity::SetFalling(int32_t value)
{
    StateMachine* machine = GetStateMachine();
    State* state = machine != nullptr ? machine->GetCurrentState() : nullptr;
    if (state != nullptr && value != static_cast<int32_t>(m_falling) && value != 0) {
        const char* name = state->GetName();
        if (name == nullptr || (std::strcmp(name, "Fall") != 0 && std::strcmp(name, "Die") != 0)) {
            ScriptManager& scripts = ScriptManager::GetInstance();
            scripts.PushContext(&GetObjectScript());
            scripts.CallFunction("FollowLink_Engine", "s", "fall");
            scripts.PopContext();
        }
    }
    m_falling = value == 1 ? 1 : 0;
    if (m_falling == 1)
        SetFallMode();
}

const ChannelDefinition* GroundCharacterEntity::GetChannelDefinition() const
{
    return GroundCharacterEntityChannel::Instance();
}

VR_ENTITY_CLASS(GroundCharacterEntity, GroundCharacterEntityData, "JX.Data.Level.GroundCharacterEntityData",
                IdentityOnly, &SetUpChannel, CharacterEntity, ModelEntity)

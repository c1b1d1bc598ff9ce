/*
 * Reads checkpoint records from level data and turns them into volume entities that report a human
 * player's character passing in or out. Read fills the record and maps the character type to a
 * short code, then Initialize copies it into the entity and creates the volume with the two static
 * callbacks. Tick keeps the volume updated. Both callbacks end in Check, which filters by entity
 * type, player type and character code before it sends the event on the checkpoint's own channel.
 */
#include "gameplay/CheckpointEntity.h"

#include "characters/CharacterEntity.h"
#include "core/FieldReader.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/StaticConfig.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "gameplay/TriggerEntity.h"

#include <cstring>

namespace {

struct CharacterCode
{
    const char* m_text;
    const char* m_code;
};

// "CharacterType" texts and their codes, first match wins.
constexpr CharacterCode CharacterCodes[] = {
    {"RangerMale", "RMA"},
    {"RangerFemale", "RFA"},
    {"TestCharacterPrototype", "TCP"},
    {"NonPlayerCharacter", "NPC"},
    {"TestFemalePrototype", "TFP"},
    {"BrawlerMale", "RMA"},
    {"TrapperMale", "TMA"},
    {"FlightCharacterPrototype", "FCP"},
    {"ControlCamera", "CAM"},
    {"FixedCamera", "FIX"},
};

void SetUpChannel()
{
    CheckpointEntityChannel::Instance();
}

bool RenderCheckpointHelpers()
{
    // The handle is looked up once, on the first call, but its value is read on each call. Without
    // a handle the helpers stay off.
    static const RegistryHandle* s_switch = StaticConfig::Find("Entity\\Checkpoint", "RenderHelpers");
    return s_switch != nullptr && s_switch->GetBool();
}

} // namespace

void CheckpointEntityData::Reset()
{
    *this = CheckpointEntityData();
}

void CheckpointEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    // Without this part the base fields are already read and the checkpoint fields keep their
    // former values, so a reused record needs Reset first.
    if (!part.Found())
        return;
    FieldReader fields(reader);
    fields.ReadVolumeField("Volume", m_volume);
    fields.ReadGuid("Sector1", m_sector1);
    fields.ReadGuid("Sector2", m_sector2);
    // CodeOf turns a null or unknown text into an empty string, so the copy always has a valid
    // source.
    StringCopy(m_characterCode, CodeOf(fields.ReadEnum("CharacterType", nullptr)), sizeof(m_characterCode));
    fields.ReadBool("ChapterEnd", m_chapterEnd, 0);
    fields.ReadInt("ChapterToLoad", m_chapterToLoad, 0);
    fields.ReadInt("CompletionPercent", m_completionPercent, 0);
}

const char* CheckpointEntityData::CodeOf(const char* characterType)
{
    if (characterType == nullptr)
        return "";
    // The comparison is case-sensitive: "TrapperMale" gives "TMA", while "trappermale" gives an
    // empty code.
    for (const CharacterCode& row : CharacterCodes)
        if (std::strcmp(row.m_text, characterType) == 0)
            return row.m_code;
    return "";
}

const ChannelDefinition* CheckpointEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        auto* definition = new ChannelDefinition("CheckpointEntityChannel", EntityChannel::Instance());
        if (EventChannel* channel = definition->GetChannel()) {
            channel->AddEvent("Entered");
            channel->AddEvent("Exited");
        }
        return definition;
    });
}

VR_ENTITY_CLASS(CheckpointEntity, CheckpointEntityData, CheckpointEntityData::TypeName, Engine, &SetUpChannel)

void CheckpointEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    // The volume is updated from Tick, so the entity has to ask for ticks.
    SetFlag(FlagTicks, true);
    // Data of another record type gives a null here, and the checkpoint is then set up from
    // default values.
    const auto* record = dynamic_cast<const CheckpointEntityData*>(&data);
    const CheckpointEntityData empty;
    const CheckpointEntityData& checkpoint = record != nullptr ? *record : empty;
    CreateVolume(checkpoint.m_volume, data.m_worldMatrix, &CheckpointEntity::OnEntered, &CheckpointEntity::OnExited);
    m_volume = checkpoint.m_volume;
    m_sector1 = checkpoint.m_sector1;
    m_sector2 = checkpoint.m_sector2;
    StringCopy(m_characterCode, checkpoint.m_characterCode, sizeof(m_characterCode));
    // Any non-zero value becomes 1, the number Check later packs into the event.
    m_chapterEnd = checkpoint.m_chapterEnd != 0 ? 1 : 0;
    m_chapterToLoad = checkpoint.m_chapterToLoad;
    m_completionPercent = checkpoint.m_completionPercent;
    m_enabled = 1;
}

const ChannelDefinition* CheckpointEntity::GetChannelDefinition() const
{
    return CheckpointEntityChannel::Instance();
}

void CheckpointEntity::Tick(float dt)
{
    (void)dt;
    if (!m_phantom.IsInWorld())
        return;
    UpdateVolume(RenderCheckpointHelpers());
}

void CheckpointEntity::Enable(bool on)
{
    VolumeEntity::Enable(on);
    m_enabled = on ? 1 : 0;
}

void CheckpointEntity::OnEntered(TriggerPhantom& phantom, EntityHandle* entity, void* checkpoint)
{
    (void)phantom;
    Check("Entered", entity, checkpoint);
}

void CheckpointEntity::OnExited(TriggerPhantom& phantom, EntityHandle* entity, void* checkpoint)
{
    (void)phantom;
    Check("Exited", entity, checkpoint);
}

// The last argument arrives untyped but holds the checkpoint's handle, not the entity itself, so
// it must be cast to EntityHandle first.
void CheckpointEntity::Check(const char* event, EntityHandle* entity, void* checkpoint)
{
    auto* handle = static_cast<EntityHandle*>(checkpoint);
    auto* self = static_cast<CheckpointEntity*>(handle != nullptr ? handle->GetEntity() : nullptr);
    const Entity* other = entity != nullptr ? entity->GetEntity() : nullptr;
    if (self == nullptr || other == nullptr || !other->IsA(CharacterEntity::TypeDescriptor()))
        return;
    if (PlayerTypeFilter::PlayerTypeOf(*other) != PlayerTypeFilter::Human)
        return;
    const auto* character = static_cast<const CharacterEntity*>(other);
    // Prefix and code must match exactly, so a checkpoint with an empty code reacts just to a
    // character whose prefix is empty too.
    if (std::strcmp(character->GetCharacterPrefix(), self->m_characterCode) != 0 || self->m_channel == nullptr)
        return;
    // The whole zeroed block is sent, so the bytes after the two packed arguments are zero.
    alignas(16) uint8_t block[EventChannel::SendBufferSize] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackPointer(writer, handle);
    EventArgs::PackInt(writer, self->m_chapterEnd);
    self->m_channel->SendEvent(event, block, sizeof(block));
}

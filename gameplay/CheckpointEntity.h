#pragma once

#include "core/EntityID.h"
#include "core/Volume.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "gameplay/VolumeEntity.h"

#include <cstdint>

class ChannelDefinition;

// The record of a checkpoint: the base record, its volume, the two sector entities it shows,
// the code of the character placed there, and the chapter values its readers use.
struct CheckpointEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.CheckpointEntityData";
    static constexpr uint32_t CodeSize = 4;

    Volume m_volume;
    EntityID m_sector1;
    EntityID m_sector2;
    char m_characterCode[CodeSize] = {};
    uint32_t m_chapterEnd = 0;
    int32_t m_chapterToLoad = 0;
    int32_t m_completionPercent = 0;

    void Reset() override;
    // The base record, then "Volume", "Sector1", "Sector2", "CharacterType" (mapped to its
    // code), "ChapterEnd", "ChapterToLoad" and "CompletionPercent" of the element.
    void Read(DataReader& reader) override;

    // The code of a "CharacterType" text; empty for any other text or null.
    static const char* CodeOf(const char* characterType);
};

// "CheckpointEntityChannel" under "EntityChannel", with "Entered" and "Exited".
class CheckpointEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// A place in a level where the player is put: the level start reads its character code,
// world matrix and sector entities. Its volume fires "Entered" and "Exited" (checkpoint,
// chapter end) at once when the human player's character of its code comes in or goes out.
// Moving it does not move its volume.
class CheckpointEntity : public VolumeEntity {
public:
    // "JX.Data.Level.CheckpointEntityData"; IsA is true for it only.
    VR_ENTITY_TYPE_MEMBERS();

    // While the volume is in the world: its update unless triggers are locked, then its
    // drawing when the Registry switch "Entity\Checkpoint" / "RenderHelpers" is on.
    void Tick(float dt) override;
    void Initialize(const EntityData& data) override;
    const ChannelDefinition* GetChannelDefinition() const override;
    // The volume, the enabled field and the entity's flag follow the value.
    void Enable(bool on) override;

    const char* GetCharacterCode() const { return m_characterCode; }
    const EntityID& GetSector1() const { return m_sector1; }
    const EntityID& GetSector2() const { return m_sector2; }
    const Volume& GetVolume() const { return m_volume; }
    int32_t GetChapterEnd() const { return m_chapterEnd; }
    int32_t GetChapterToLoad() const { return m_chapterToLoad; }
    int32_t GetCompletionPercent() const { return m_completionPercent; }
    int32_t IsEnabledCheckpoint() const { return m_enabled; }

private:
    // The entry and exit check: a character of a human player whose prefix is the code.
    static void OnEntered(TriggerPhantom& phantom, EntityHandle* entity, void* checkpoint);
    static void OnExited(TriggerPhantom& phantom, EntityHandle* entity, void* checkpoint);
    static void Check(const char* event, EntityHandle* entity, void* checkpoint);

    Volume m_volume;
    EntityID m_sector1;
    EntityID m_sector2;
    char m_characterCode[CheckpointEntityData::CodeSize] = {};
    int32_t m_chapterEnd = 0;
    int32_t m_chapterToLoad = 0;
    int32_t m_completionPercent = 0;
    int32_t m_enabled = 0;
};

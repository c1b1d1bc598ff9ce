#pragma once

#include "core/EntityID.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "engine/services/AudioServices.h"

#include <string>
#include <vector>

class ChannelDefinition;

struct SoundGroupEntityData : public EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.SoundGroupEntityData";

    // The assets that resolved, in data order.
    std::vector<void*> m_assets;

    void Reset() override;
    void Read(DataReader& reader) override;
};

// A list of sound assets played together, at random or in turn, driven by the events of
// "SoundGroupEntityChannel".
class SoundGroupEntity : public Entity {
public:
    static const ChannelDefinition* Channel();

    VR_ENTITY_TYPE_MEMBERS();

    void Initialize(const EntityData& data) override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override { return Channel(); }

    void Play();
    void Stop();
    void Pause(int32_t pause, float time);
    void SetVolume(float volume);
    void PauseOtherStreams(int32_t pause, float time);
    // The last asset is never chosen when there are more than one.
    void PlayRandom();
    // Each asset once a cycle, never the one played last first.
    void PlayRandomNoRepeat();
    void PlaySequential();

    const std::vector<void*>& GetAssets() const { return m_assets; }
    int32_t GetLastIndex() const { return m_lastIndex; }

private:
    void PlayOne(int32_t index);

    std::vector<void*> m_assets;
    std::vector<int32_t> m_played;
    int32_t m_lastIndex = -1;
};

struct SoundMixGroupEntityData : public EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.SoundMixGroupEntityData";
    static constexpr size_t AssetTextLength = 63;
    static constexpr uint32_t CategorySize = 64;

    std::vector<std::string> m_assetTexts;
    uint32_t m_default = 0;
    char m_category[CategorySize] = {};
    EntityID m_parent;
    float m_reverb = 0.0f;
    // A group whose data has no "Volume" starts silent.
    float m_volume = 0.0f;

    void Reset() override;
    void Read(DataReader& reader) override;
};

// Makes a mix group of the sound manager, owned by the entity's id, and sets or fades its
// levels on the events of "SoundMixGroupEntityChannel".
class SoundMixGroupEntity : public Entity {
public:
    static const ChannelDefinition* Channel();

    VR_ENTITY_TYPE_MEMBERS();

    void Initialize(const EntityData& data) override;
    // Assets, default flag, parent and the first levels, once the scene's groups exist.
    void PostInitialize(const EntityData* data) override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override { return Channel(); }

    void Setup(float volume, float reverbWet, float time);
    void SetVolume(float volume, float reverbWet);
    void SetReverbWet(float time, float volume);
    // Nothing unless the entity is a reverb configuration.
    void SetReverbConfig(Entity* config, float time, float volume);
    void Pause(int32_t pause, float time);
};

struct SoundReverbConfigEntityData : public EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.SoundReverbConfigEntityData";
    // These two differ from the sound manager's built-in setting (1.49, -2602).
    static constexpr float DefaultDecayTime = 1.5f;
    static constexpr int32_t DefaultReflections = -2600;

    SoundReverbSetting m_setting = Defaults();

    static SoundReverbSetting Defaults()
    {
        SoundReverbSetting setting;
        setting.m_decayTime = DefaultDecayTime;
        setting.m_reflections = DefaultReflections;
        return setting;
    }

    void Reset() override;
    void Read(DataReader& reader) override;
};

// A reverb setting that a mix-group entity applies on request.
class SoundReverbConfigEntity : public Entity {
public:
    static const ChannelDefinition* Channel();

    VR_ENTITY_TYPE_MEMBERS();

    void Initialize(const EntityData& data) override;
    const ChannelDefinition* GetChannelDefinition() const override { return Channel(); }

    const SoundReverbSetting& GetSetting() const { return m_setting; }

private:
    SoundReverbSetting m_setting;
};

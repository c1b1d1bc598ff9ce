/*
 * Sets the stage for projectile tests: the flight craft world plus a projectile manager, a
 * shooter, hulls to hit, and sound and renderer services that record. Set-up registers the entity
 * types, installs the services and loads an empty particle system, so a test only has to add its
 * entities and launch. Results are read back from the manager's pools through Flying and Newest,
 * from the lists of the sound service, or from recorders on event channels. The manager and hulls
 * built here are owned by the base fixture's entity list, while the services and the particle
 * bytes live in this fixture because others keep raw pointers to them.
 */
#pragma once

#include "tests/characters/FlightCraftTestSupport.h"

#include "core/FieldReader.h"
#include "core/ObjectToken.h"
#include "core/StringUtil.h"
#include "engine/database/DocumentAsset.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/Event.h"
#include "gameplay/GameplayEntityTypes.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/InventoryItemEntity.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "render/EffectList.h"
#include "render/ParticleAssets.h"
#include "render/TrailEffect.h"
#include "support/InventoryDocumentWriter.h"
#include "support/RecordingServices.h"

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A sound service that hands out handles from 1 and remembers what plays, stops and moves.
class FakeSoundService : public SoundManagerService {
public:
    // One log entry, shared by plays and moves. A move carries a null asset and an empty event
    // name, so only its position and handle mean anything.
    struct Played
    {
        const void* asset;
        Vector position;
        std::string eventName;
        uint32_t handle;
    };

    void Initialize() override { }
    void Shutdown() override { }
    void MuteAllSounds(bool) override { }
    Entity* GetEntity() override { return nullptr; }
    EntityID GetEntityID() const override { return EntityID(); }
    // A null event name is stored as an empty text, because a std::string cannot be built from a
    // null pointer.
    uint32_t Play(const SoundPlayParams& params, void* asset) override
    {
        const uint32_t handle = m_nextHandle++;
        m_played.push_back({asset, params.m_position, params.m_eventName != nullptr ? params.m_eventName : "", handle});
        m_playing.insert(handle);
        return handle;
    }
    // The stop is logged even when the handle is not playing; erasing an absent handle does
    // nothing, so repeated stops show in m_stopped while m_playing stays exact.
    void StopSound(uint32_t handle) override
    {
        m_stopped.push_back(handle);
        m_playing.erase(handle);
    }
    void SetSoundPosition(uint32_t handle, const Vector& position) override
    {
        m_moved.push_back({nullptr, position, "", handle});
    }

    // Compares assets by address and counts sounds that have since stopped too, as m_played only
    // grows.
    int32_t CountPlays(const void* asset) const
    {
        int32_t n = 0;
        for (const Played& p : m_played)
            n += p.asset == asset ? 1 : 0;
        return n;
    }
    // A sound counts as playing until StopSound is called for it; none runs out by itself here,
    // not even one played once.
    bool IsPlaying(uint32_t handle) const { return m_playing.count(handle) != 0; }

    std::vector<Played> m_played;
    std::vector<uint32_t> m_stopped;
    std::vector<Played> m_moved;
    std::set<uint32_t> m_playing;
    // Counting starts at 1, so a handle of 0 in a test cannot be mistaken for the first sound
    // played.
    uint32_t m_nextHandle = 1;
};

// Sound assets stand in by address: the fake service never reads them.
struct SoundAssets
{
    char fire = 0;
    char trail = 0;
    char hitDefault = 0;
    char hitDefault2 = 0;
    char hitMetal = 0;
    char hitWater = 0;
    char charge = 0;
    char chargeDone = 0;
    char ongoing = 0;
};

// A real physics world with craft and markers, the gameplay types, the effect list, an empty
// particle system for every effect asset, and a sound service that records.
class ProjectileTest : public FlightCraftTest {
protected:
    static constexpr const char* CraftId = "00000037-0000-0000-0000-00000000c001";
    static constexpr const char* TuningId = "00000037-0000-0000-0000-00000000d001";

    // The base world comes first and the empty particle system last, after the effect list has
    // been reset and initialised and the services are in their slots.
    void SetUp() override
    {
        FlightCraftTest::SetUp();
        GameplayEntityTypes::Catalogue();
        // Register takes a non-const factory while TypeDescriptor returns a const one, hence the
        // cast.
        EntityTypeRegistry::Register(const_cast<EntityTypeFactory*>(ProjectileManagerEntity::TypeDescriptor()));
        EffectList::ResetForTests();
        TrailEffect::ResetPoolForTests();
        EffectList::Instance().Init();
        // Must be created before its renderer is installed two lines below, since the slot
        // receives a pointer into this object.
        m_recording = std::make_unique<RecordingServices>();
        m_slots.Install(&ServiceTable::m_soundService, &m_sound);
        m_slots.Install(&ServiceTable::m_rendererService, m_recording->GetRenderer());
        LoadEmptySystem();
    }

    // The base goes down first, while the effect list, the particle bytes and the recording
    // renderer still exist. The recording services are released last because a service slot was
    // given their renderer.
    void TearDown() override
    {
        FlightCraftTest::TearDown();
        EffectList::ResetForTests();
        TrailEffect::ResetPoolForTests();
        // Nothing is unloaded when no system was loaded, for example when set-up stopped early.
        if (!m_system.empty()) {
            AssetData data{m_system.data(), static_cast<uint32_t>(m_system.size()), nullptr, 0};
            ParticleEmitterAsset::Unload(data);
        }
        m_recording.reset();
    }

    // A particle system without emitters: enough for the effect list to hand out a handle.
    void LoadEmptySystem()
    {
        DocumentWriter doc("ParticleEmitter");
        doc.AddEnumerable(doc.Root(), "Effects");
        const std::vector<uint8_t> body = doc.Write();
        // The document follows a 12-byte header whose first four bytes hold the body size; the
        // other eight stay zero. A body of 40 bytes thus gives a buffer of 52 with 40 at its
        // start.
        m_system.assign(12, 0);
        const auto size = static_cast<uint32_t>(body.size());
        std::memcpy(m_system.data(), &size, 4);
        // Growing the vector can move its bytes, so the pointer for the asset is taken only after
        // this insert.
        m_system.insert(m_system.end(), body.begin(), body.end());
        AssetData data{m_system.data(), static_cast<uint32_t>(m_system.size()), nullptr, 0};
        ParticleEmitterAsset::Load(data);
    }
    // The address of the buffer is the handle, so m_system must not be resized while an effect
    // refers to it.
    AssetHandle EmptySystem() { return m_system.data(); }

    // A Linear type of the name: a small sphere, fast, long range and life.
    static ProjectileTypeDesc LinearType(const char* name, int32_t instances = 3)
    {
        // The simulation type is not set below: Linear is the default of a new description.
        ProjectileTypeDesc type;
        StringCopy(type.m_Name, name, sizeof(type.m_Name));
        type.m_numInstances = instances;
        type.m_collisionVolume.m_shape = ShapeSphere;
        type.m_collisionVolume.m_dimensions = Vector(0.5f, 0.5f, 0.5f, 0.0f);
        // At this speed the 1000 units of travel take about 3.3 seconds, so a shot that hits
        // nothing reaches its distance limit before its lifetime of 5.
        type.m_muzzleVelocity = 300.0f;
        type.m_MaxTravelDistance = 1000.0f;
        type.m_maxLifetime = 5.0f;
        type.m_Mass = 1.0f;
        type.m_BaseDamage = 10.0f;
        return type;
    }

    // A manager of the name with the types (index 0 light shot, 1 heavy shot), in the scene.
    ProjectileManagerEntity* AddManager(const char* name, const std::vector<ProjectileTypeDesc>& types)
    {
        ProjectileManagerEntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        StringCopy(data.m_name, name, sizeof(data.m_name));
        data.m_lookupFlag = 1;
        // The position in the vector becomes the type's index in the manager, so the order given
        // by the test matters.
        for (const ProjectileTypeDesc& type : types)
            data.m_types.AddSlot()->CopyFrom(type);
        // The object is filled from its record, registered under the record's id, added to the
        // scene and only then post-initialised. Moving the unique_ptr afterwards leaves the object
        // at its address, so the registered pointer stays valid.
        auto manager = std::make_unique<ProjectileManagerEntity>();
        manager->Initialize(data);
        SceneManager::Instance().AddEntity(EntityHandle::Register(manager.get(), data.m_id));
        manager->PostInitialize(&data);
        m_entities.push_back(std::move(manager));
        return static_cast<ProjectileManagerEntity*>(m_entities.back().get());
    }

    // The tuning is made on the first call and shared by later ones. Name and id are the same on
    // each call, so one shooter per test is intended.
    FlightCharacterEntity* AddShooter(const Vector& position = Vector(0.0f, 0.0f, 0.0f, 1.0f),
                                      const Fields& extra = nullptr)
    {
        if (m_tuning == nullptr)
            m_tuning = AddTuning("Tuning", TuningId, CraftHandling());
        return AddCraft("Craft", CraftId, position, TuningId, true, extra);
    }

    // A model at the position with a fixed sphere of radius 2 (or no body), its surface
    // material and collision layer as given (the record's default layer unless given).
    ModelEntity* AddHull(const char* name, const Vector& position, int32_t surface = 1, bool body = true,
                         int32_t layer = ModelEntityData().m_collisionLayer)
    {
        ModelEntityData data;
        data.m_collisionLayer = layer;
        // A null physics asset is how a hull without a body is requested.
        data.m_physicsAsset = body ? m_lookup.m_assets[MakeAssetKey(AssetTypeTable::TypePhysics, "Rock")] : nullptr;
        data.m_collisionSurfaceMaterial = surface;
        DynamicEntityID::MakeDynamic(data.m_id);
        StringCopy(data.m_name, name, sizeof(data.m_name));
        data.m_lookupFlag = 1;
        data.m_worldMatrix.SetTranslationFromVector(position);
        auto model = std::make_unique<ModelEntity>();
        model->Initialize(data);
        SceneManager::Instance().AddEntity(EntityHandle::Register(model.get(), data.m_id));
        model->PostInitialize(&data);
        m_entities.push_back(std::move(model));
        return static_cast<ModelEntity*>(m_entities.back().get());
    }

    // A muzzle at the point looking along +z.
    static Matrix MuzzleAt(const Vector& point, const Vector& look = Vector(0.0f, 0.0f, 1.0f, 0.0f))
    {
        // Built from +y and the look direction, so a look along y would give two parallel axes.
        Matrix m(Vector(0.0f, 1.0f, 0.0f, 0.0f), look);
        m.SetTranslationFromVector(point);
        return m;
    }

    // The active slots of a pool, in recency order.
    static std::vector<const Projectile*> Flying(const ProjectileManagerEntity* manager, int32_t pool)
    {
        // A pool that does not exist gives an empty list. The pointers refer to the manager's own
        // slots, whose contents can change once the manager runs again.
        std::vector<const Projectile*> out;
        const ProjectileManagerEntity::Pool* p = manager->GetPool(pool);
        for (int32_t i = 0; p != nullptr && i < p->m_count; ++i)
            if (p->m_order[i]->IsActive())
                out.push_back(p->m_order[i]);
        return out;
    }

    // Gives the front of the recency order whether or not that slot is still active, unlike
    // Flying; null when the pool is missing or has no slots.
    static const Projectile* Newest(const ProjectileManagerEntity* manager, int32_t pool)
    {
        const ProjectileManagerEntity::Pool* p = manager->GetPool(pool);
        return p != nullptr && p->m_count > 0 ? p->m_order[0] : nullptr;
    }

    // Records an event of a channel; the recorder goes with the channel.
    static BlockRecorder* Record(EventChannel* channel, const char* event)
    {
        // The event must exist on the channel, because the result of the search is used at once.
        auto* recorder = new BlockRecorder();
        channel->FindEvent(event)->AddHandler(recorder);
        return recorder;
    }

    // Null until the first AddShooter.
    FlightCharacterTuningEntity* m_tuning = nullptr;
    FakeSoundService m_sound;
    SoundAssets m_sounds;
    std::unique_ptr<RecordingServices> m_recording;
    // Header and document of the empty particle system; kept until TearDown has unloaded it.
    std::vector<uint8_t> m_system;
};

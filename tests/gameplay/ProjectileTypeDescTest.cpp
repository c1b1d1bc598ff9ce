/*
 * Checks how a projectile type description is read from a document, copied, reset and how shot
 * types are found by name. ReadType is the common path: a callback writes fields into a "Type"
 * object, the document is loaded again, and the description read from it goes back to the test.
 * Most reading rules sit in one table of write and check pairs, while defaults, asset references
 * and copying have tests of their own. Where references must resolve, a map takes the place of the
 * global asset lookup for the length of the read.
 */
#include "gameplay/ProjectileTypeDesc.h"
#include "core/AssetReference.h"
#include "core/FieldReader.h"
#include "physics/CollisionLayers.h"
#include "support/EntityRecordWriter.h"
#include "support/InventoryDocumentWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

namespace {

using ProjectileTypeDescNodeId = DocumentWriter::NodeId;

// Gives null for a key it does not hold; find is used rather than the index operator so that a
// miss adds no entry. The stored handles are plain addresses that the tests only compare.
class MapLookup : public AssetKeyLookup {
public:
    AssetHandle FindAssetByKey(uint32_t key) override
    {
        auto it = m_assets.find(key);
        return it != m_assets.end() ? it->second : nullptr;
    }
    std::map<uint32_t, AssetHandle> m_assets;
};

// Reads a type object whose fields the callback writes.
ProjectileTypeDesc ReadType(const std::function<void(DocumentWriter&, ProjectileTypeDescNodeId)>& fields)
{
    // Without a callback the type object stays empty, which is how the test of the defaults gets
    // its description.
    DocumentWriter doc("Root");
    const ProjectileTypeDescNodeId type = doc.AddObject(doc.Root(), "Type", inventory_documents::ProjectileObjectType);
    if (fields)
        fields(doc, type);
    LoadedRecord loaded(doc);
    // EXPECT is used because a fatal ASSERT only compiles in a function returning void, and this
    // one returns the description.
    EXPECT_TRUE(loaded.Select("Type"));
    // Reading steps into child objects such as sounds and volumes, so the position is remembered
    // to prove that Read comes back to the type itself.
    const DocumentNode* before = loaded.doc.GetCurrentNode();
    ProjectileTypeDesc desc;
    // A marker value: Read has to replace it even though no mass is written, which shows that it
    // starts from the defaults and not from what the object held.
    desc.m_Mass = 99.0f;
    desc.Read(loaded.doc);
    EXPECT_EQ(loaded.doc.GetCurrentNode(), before) << "the reader's node is put back";
    return desc;
}

TEST(ProjectileTypeDescTest, AnEmptyTypeTakesEveryDefault)
{
    const ProjectileTypeDesc desc = ReadType(nullptr);
    // The cosine of 75 degrees; the description keeps the cone as a cosine, not as an angle.
    EXPECT_NEAR(desc.m_trackingCone, 0.2588f, 1e-4f);
    // 150 degrees in radians.
    EXPECT_NEAR(desc.m_trackingTurnRate, 2.618f, 1e-3f);
    EXPECT_FLOAT_EQ(desc.m_trackingActivationDelay, 0.3f);
    EXPECT_EQ(desc.m_aimAssist, 1.0f);
    EXPECT_EQ(desc.m_cost, 1.0f);
    EXPECT_FLOAT_EQ(desc.m_rateOfFire, 0.1f);
    // ReadType put 99 here before reading.
    EXPECT_EQ(desc.m_Mass, 0.0f) << "the earlier value does not survive";
    EXPECT_EQ(desc.m_beamColor, 0xFF64FFFFu);
    EXPECT_EQ(desc.m_trailColor, 0xFFFFFFFFu);
    EXPECT_EQ(desc.m_beamSegmentLength, 35.0f);
    EXPECT_EQ(desc.m_trailSegmentLength, 3.5f);
    EXPECT_EQ(desc.m_simulationType, ProjectileSimulationType_Linear);
    EXPECT_EQ(desc.m_targetFilter, ProjectileTargetFilter_Any);
    EXPECT_EQ(desc.m_collisionVolume.m_shape, ShapeBox);
    EXPECT_EQ(desc.m_numHitSounds, 0);
    EXPECT_EQ(desc.m_numBoneAttachments, 0);
    EXPECT_STREQ(desc.m_Name, "");
    // All six sounds share the same defaults, so a loop over their addresses covers them without
    // copying.
    for (const SoundEmitterData* sound : {&desc.m_trailSound, &desc.m_fireSound, &desc.m_fireOngoingSound,
                                          &desc.m_fireOngoingKOSound, &desc.m_chargeSound, &desc.m_chargeDoneSound}) {
        EXPECT_EQ(sound->m_volume, 1.0f);
        EXPECT_EQ(sound->m_iterations, 1);
        EXPECT_EQ(sound->m_radius, 10.0f);
        EXPECT_EQ(sound->m_outerRadius, 100.0f);
        EXPECT_EQ(sound->m_dopplerLevel, 0.0f);
        EXPECT_EQ(sound->m_soundAsset, nullptr);
    }
}

// Each case writes its own fields into a fresh document, so no case can influence the next.
TEST(ProjectileTypeDescTest, ReaderCases)
{
    struct Case
    {
        const char* what;
        std::function<void(DocumentWriter&, ProjectileTypeDescNodeId)> fields;
        std::function<void(const ProjectileTypeDesc&)> check;
    };
    const Case cases[] = {
        {"the angles in degrees become radians and a cosine",
         [](DocumentWriter& doc, ProjectileTypeDescNodeId t) {
             doc.AddSingle(t, "TrackingConeAngle", 60.0f);
             doc.AddSingle(t, "TrackingTurnRate", 90.0f);
         },
         [](const ProjectileTypeDesc& d) {
             // cos(60 degrees) is 0.5, and 90 degrees times pi / 180 is 1.5708.
             EXPECT_NEAR(d.m_trackingCone, 0.5f, 1e-5f);
             EXPECT_NEAR(d.m_trackingTurnRate, 1.5708f, 1e-4f);
         }},
        {"an optional float of another type keeps its default",
         [](DocumentWriter& doc, ProjectileTypeDescNodeId t) {
             // An integer under the name of a float is ignored, not converted: the aim assist
             // stays 1 instead of becoming 3, and the cone stays at its default instead of cos(10
             // degrees), about 0.985. The cost has the right type and shows that reading carries
             // on.
             doc.AddInt32(t, "AimAssist", 3);
             doc.AddInt32(t, "TrackingConeAngle", 10);
             doc.AddSingle(t, "Cost", 4.0f);
         },
         [](const ProjectileTypeDesc& d) {
             EXPECT_EQ(d.m_aimAssist, 1.0f);
             EXPECT_NEAR(d.m_trackingCone, 0.2588f, 1e-4f);
             EXPECT_EQ(d.m_cost, 4.0f);
         }},
        {"enumeration texts are case-sensitive",
         [](DocumentWriter& doc, ProjectileTypeDescNodeId t) {
             // The lower-case text matches no simulation type, so the result is the default
             // Linear; the other two texts match exactly.
             doc.AddEnum(t, "SimulationType", "hitscan");
             doc.AddEnum(t, "AOEType", "EMP");
             doc.AddEnum(t, "TargetFilter", "Air");
         },
         [](const ProjectileTypeDesc& d) {
             EXPECT_EQ(d.m_simulationType, ProjectileSimulationType_Linear);
             EXPECT_EQ(d.m_aoeType, ProjectileAOEType_EMP);
             EXPECT_EQ(d.m_targetFilter, ProjectileTargetFilter_Air);
         }},
        {"Hitscan in its own case",
         [](DocumentWriter& doc, ProjectileTypeDescNodeId t) { doc.AddEnum(t, "SimulationType", "Hitscan"); },
         [](const ProjectileTypeDesc& d) { EXPECT_EQ(d.m_simulationType, ProjectileSimulationType_Hitscan); }},
        {"a name of 40 characters keeps 31",
         [](DocumentWriter& doc, ProjectileTypeDescNodeId t) { doc.AddString(t, "Name", std::string(40, 'n')); },
         [](const ProjectileTypeDesc& d) { EXPECT_EQ(std::string(d.m_Name), std::string(31, 'n')); }},
        {"six hit sounds keep the first four in order",
         [](DocumentWriter& doc, ProjectileTypeDescNodeId t) {
             // Two more than the description can hold; Wood and Stone come last and are the ones
             // dropped.
             const char* surfaces[] = {"Metal", "Default", "Water", "Dirt", "Wood", "Stone"};
             for (int i = 0; i < 6; ++i) {
                 const ProjectileTypeDescNodeId hit =
                     doc.AddObject(t, "HitEffectSound", "JX.Data.Level.ProjectileHitSound");
                 doc.AddEnum(hit, "Surface", surfaces[i]);
                 inventory_documents::AddSound(doc, hit, "Sound", std::string("Hit") + std::to_string(i), 0.5f);
             }
         },
         [](const ProjectileTypeDesc& d) {
             // Fatal on purpose, as the loop below relies on four filled entries.
             ASSERT_EQ(d.m_numHitSounds, 4);
             const int32_t surfaces[] = {CollisionLayers::SurfaceMetal, CollisionLayers::SurfaceDefault,
                                         CollisionLayers::SurfaceWater, CollisionLayers::SurfaceDirt};
             // The event name carries the writing index, so a match of surface and name at the
             // same place proves that order is kept and that each sound stays with its surface.
             for (int i = 0; i < 4; ++i) {
                 EXPECT_EQ(d.m_hitSounds[i].m_surface, surfaces[i]);
                 EXPECT_EQ(std::string(d.m_hitSounds[i].m_sound.m_eventName), "Hit" + std::to_string(i));
                 EXPECT_EQ(d.m_hitSounds[i].m_sound.m_volume, 0.5f);
             }
         }},
        {"five muzzles keep four; names are bounded to 63 and the index defaults to -1",
         [](DocumentWriter& doc, ProjectileTypeDescNodeId t) {
             for (int i = 0; i < 5; ++i) {
                 const ProjectileTypeDescNodeId bone =
                     doc.AddObject(t, "BoneAttachment", "JX.Data.Level.BoneAttachment");
                 // The first name is too long on purpose: of its 70 characters 63 remain, with the
                 // terminator as the 64th.
                 doc.AddString(bone, "BoneName", i == 0 ? std::string(70, 'b') : "Muzzle" + std::to_string(i));
                 // Only the second muzzle writes an index, so the first one shows the default.
                 if (i == 1)
                     doc.AddInt32(bone, "AttachmentIndex", 3);
             }
         },
         [](const ProjectileTypeDesc& d) {
             ASSERT_EQ(d.GetNumBoneAttachments(), 4);
             EXPECT_EQ(std::string(d.GetBoneAttachment(0)->m_boneName), std::string(63, 'b'));
             EXPECT_EQ(d.GetBoneAttachment(0)->m_attachmentIndex, -1);
             EXPECT_EQ(d.GetBoneAttachment(1)->m_attachmentIndex, 3);
             EXPECT_STREQ(d.GetBoneAttachment(3)->m_boneName, "Muzzle3");
             // Index 4 is just past the last kept entry and -1 is below the first; both give null
             // instead of a pointer outside the array.
             EXPECT_EQ(d.GetBoneAttachment(4), nullptr);
             EXPECT_EQ(d.GetBoneAttachment(-1), nullptr);
         }},
        {"the six sounds come from their own objects",
         [](DocumentWriter& doc, ProjectileTypeDescNodeId t) {
             // Each sound is given its object's name as event name, so a sound read from the wrong
             // object would show up as a wrong text.
             const char* names[] = {"TrailEffectSound",         "FireEffectSound",   "FireOngoingEffectSound",
                                    "FireOngoingKOEffectSound", "ChargeEffectSound", "ChargeDoneEffectSound"};
             for (int i = 0; i < 6; ++i)
                 inventory_documents::AddSound(doc, t, names[i], names[i], 0.1f * static_cast<float>(i + 1));
         },
         [](const ProjectileTypeDesc& d) {
             EXPECT_STREQ(d.m_trailSound.m_eventName, "TrailEffectSound");
             EXPECT_STREQ(d.m_fireSound.m_eventName, "FireEffectSound");
             EXPECT_STREQ(d.m_fireOngoingSound.m_eventName, "FireOngoingEffectSound");
             EXPECT_STREQ(d.m_fireOngoingKOSound.m_eventName, "FireOngoingKOEffectSound");
             EXPECT_STREQ(d.m_chargeSound.m_eventName, "ChargeEffectSound");
             EXPECT_STREQ(d.m_chargeDoneSound.m_eventName, "ChargeDoneEffectSound");
             // The volumes rise by 0.1 per sound, so the sixth gets 0.1 * 6; the product is not
             // exact in binary, hence the float comparison.
             EXPECT_FLOAT_EQ(d.m_chargeDoneSound.m_volume, 0.6f);
             EXPECT_EQ(d.m_chargeDoneSound.m_iterations, 1);
         }},
        {"colours replace their defaults only when present",
         [](DocumentWriter& doc, ProjectileTypeDescNodeId t) { doc.AddColor(t, "BeamColor", 0x80102030u); },
         [](const ProjectileTypeDesc& d) {
             // Only the beam colour was written; the trail colour keeps its opaque white default.
             EXPECT_EQ(d.m_beamColor, 0x80102030u);
             EXPECT_EQ(d.m_trailColor, 0xFFFFFFFFu);
         }},
        {"scalars, flags and the collision volume",
         [](DocumentWriter& doc, ProjectileTypeDescNodeId t) {
             doc.AddInt32(t, "NumInstances", 6);
             doc.AddSingle(t, "BaseDamage", 12.5f);
             doc.AddBoolean(t, "TrackingProjectile", true);
             doc.AddBoolean(t, "BonePerTarget", true);
             // The volume is an object of its own inside the type, with its shape given as a text.
             const ProjectileTypeDescNodeId volume = doc.AddObject(t, "CollisionVolume", FieldReader::VolumeType);
             doc.AddEnum(volume, "Shape", "Sphere");
             doc.AddVector3(volume, "Dimensions", 2.0f, 2.0f, 2.0f);
         },
         [](const ProjectileTypeDesc& d) {
             EXPECT_EQ(d.m_numInstances, 6);
             EXPECT_EQ(d.m_BaseDamage, 12.5f);
             EXPECT_TRUE(d.m_tracking);
             EXPECT_EQ(d.m_bBonePerTarget, 1);
             EXPECT_EQ(d.m_collisionVolume.m_shape, ShapeSphere);
             EXPECT_EQ(d.m_collisionVolume.m_dimensions.x, 2.0f);
         }},
    };
    for (const Case& c : cases) {
        // Adds the case's description to a failure message, since all cases share the same lines.
        SCOPED_TRACE(c.what);
        c.check(ReadType(c.fields));
    }
}

TEST(ProjectileTypeDescTest, AssetReferencesResolveThroughTheDatabaseOrGiveNull)
{
    MapLookup lookup;
    int texture = 0;
    // The key is made from the type and the bare name, which is what the reference text
    // "Beam.Texture" has to be split into for the lookup to succeed.
    lookup.m_assets[MakeAssetKey(AssetTypeFromName("Texture"), "Beam")] = &texture;
    // The lookup is global, so the previous one is kept and put back after the read; otherwise the
    // global pointer would outlive this local map.
    AssetKeyLookup* previous = SetAssetKeyLookup(&lookup);
    const ProjectileTypeDesc desc = ReadType([](DocumentWriter& doc, ProjectileTypeDescNodeId t) {
        doc.AddAssetReference(t, "BeamTextureAsset", "Beam.Texture");
        doc.AddAssetReference(t, "TrailTextureAsset", "Missing.Texture");
        const ProjectileTypeDescNodeId sound =
            doc.AddObject(t, "FireEffectSound", inventory_documents::SoundObjectType);
        // The sound refers to a texture and still resolves: the type comes from the reference
        // text, not from the field that holds it.
        doc.AddAssetReference(sound, "SoundAsset", "Beam.Texture");
    });
    SetAssetKeyLookup(previous);
    EXPECT_EQ(desc.m_beamTextureAsset, &texture);
    EXPECT_EQ(desc.m_fireSound.m_soundAsset, &texture);
    // A reference with no match and a field that was not written both end as null.
    EXPECT_EQ(desc.m_trailTextureAsset, nullptr);
    EXPECT_EQ(desc.m_hitEffectsAsset, nullptr);
}

TEST(ProjectileTypeDescTest, CopyTakesTheUsedEntriesAndResetRestoresTheDefaults)
{
    const ProjectileTypeDesc source = ReadType([](DocumentWriter& doc, ProjectileTypeDescNodeId t) {
        doc.AddString(t, "Name", "Laser");
        doc.AddSingle(t, "BaseDamage", 7.0f);
        doc.AddSingle(t, "TrackingConeAngle", 60.0f);
        const ProjectileTypeDescNodeId bone = doc.AddObject(t, "BoneAttachment", "JX.Data.Level.BoneAttachment");
        doc.AddString(bone, "BoneName", "Nose");
        const ProjectileTypeDescNodeId hit = doc.AddObject(t, "HitEffectSound", "JX.Data.Level.ProjectileHitSound");
        doc.AddEnum(hit, "Surface", "Metal");
    });
    ProjectileTypeDesc copy;
    // The target starts with more entries than the source, so the copy has to lower the count from
    // 2 to 1.
    copy.m_numBoneAttachments = 2;
    std::snprintf(copy.m_boneAttachments[1].m_boneName, sizeof(copy.m_boneAttachments[1].m_boneName), "Tail");
    copy.CopyFrom(source);
    EXPECT_STREQ(copy.m_Name, "Laser");
    EXPECT_EQ(copy.m_BaseDamage, 7.0f);
    EXPECT_NEAR(copy.m_trackingCone, 0.5f, 1e-5f);
    EXPECT_EQ(copy.GetNumBoneAttachments(), 1);
    EXPECT_STREQ(copy.m_boneAttachments[0].m_boneName, "Nose");
    // Only entry 0 lies within the source's count. The old text stays in the array, but with a
    // count of 1 it is out of reach for GetBoneAttachment.
    EXPECT_STREQ(copy.m_boneAttachments[1].m_boneName, "Tail") << "an unused entry is not copied over";
    EXPECT_EQ(copy.m_numHitSounds, 1);
    EXPECT_EQ(copy.m_hitSounds[0].m_surface, CollisionLayers::SurfaceMetal);

    // Reset must also undo the counts: with none left, even index 0 gives null.
    copy.Reset();
    EXPECT_STREQ(copy.m_Name, "");
    EXPECT_EQ(copy.m_BaseDamage, 0.0f);
    EXPECT_NEAR(copy.m_trackingCone, 0.2588f, 1e-4f);
    EXPECT_EQ(copy.GetNumBoneAttachments(), 0);
    EXPECT_EQ(copy.m_numHitSounds, 0);
    EXPECT_EQ(copy.GetBoneAttachment(0), nullptr);
}

TEST(ProjectileTypeDescTest, ShotTypeNames)
{
    EXPECT_EQ(ProjectileShotTypeFromName("HeavyShot"), ProjectileShotType_HeavyShot);
    // Case matters here too, and both an unknown text and a null one fall back to the light shot.
    EXPECT_EQ(ProjectileShotTypeFromName("heavyshot"), ProjectileShotType_LightShot);
    EXPECT_EQ(ProjectileShotTypeFromName(nullptr), ProjectileShotType_LightShot);
}

} // namespace

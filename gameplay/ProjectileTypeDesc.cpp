/*
 * Fills, copies and looks into the record that describes one kind of shot, taking its data from
 * the node that is current in a DataReader. Read starts from a default record, then takes plain
 * fields, enumeration texts, sounds, two short lists and a table of optional floats. Nested
 * objects are read by making their node current on the shared reader for a while, and each such
 * step puts the earlier node back. Tracking angles arrive in degrees but are held as radians per
 * second and as a cosine, so code that fills those fields another way must convert them too.
 */
#include "gameplay/ProjectileTypeDesc.h"

#include "core/DataReader.h"
#include "core/FieldReader.h"
#include "core/StringUtil.h"
#include "physics/CollisionLayers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns a text into a value by its position in the table, so the order of the names must match the
// enum: "Hitscan" is entry 1 and gives ProjectileSimulationType_Hitscan. Null is tested first
// because strcmp must not be given one. N comes from the array itself, so a name added to a table
// is searched without further change.
template <typename Enum, size_t N> Enum EnumFromName(const char* text, const char* const (&names)[N])
{
    if (text != nullptr)
        for (size_t i = 0; i < N; ++i)
            if (std::strcmp(text, names[i]) == 0)
                return static_cast<Enum>(i);
    return static_cast<Enum>(0);
}

// The sound record of the named child object; defaults when there is none.
void ReadSound(FieldReader& fields, const DocumentNode* node, SoundEmitterData& out)
{
    // Clearing comes before the node test, so a missing sound object leaves defaults and not the
    // sound of an earlier read.
    out.Reset();
    if (node == nullptr)
        return;
    DataReader& reader = fields.GetReader();
    // The reader is shared with the caller, so its current node is remembered, moved to the sound
    // object for the nested read and put back afterwards.
    const DocumentNode* saved = reader.GetCurrentNode();
    reader.SetCurrentNode(node);
    FieldReader inner(reader);
    out.Read(inner);
    reader.SetCurrentNode(saved);
}

void ReadFlag(FieldReader& fields, const char* name, bool& out)
{
    // ReadBool works on a 32-bit word, so the flag passes through a local one, and any non-zero
    // result counts as true.
    uint32_t word = out ? 1 : 0;
    fields.ReadBool(name, word, 0);
    out = word != 0;
}

// The packed colour when the field exists; the default stays otherwise.
void ReadColor(FieldReader& fields, const char* name, uint32_t& out)
{
    if (fields.FindObject(name, FieldReader::ColorType) != nullptr)
        fields.ReadColorPacked(name, out);
}

} // namespace

ProjectileSimulationType ProjectileSimulationTypeFromName(const char* text)
{
    static const char* const names[] = {"Linear", "Hitscan", "Simulated", "Parabolic"};
    return EnumFromName<ProjectileSimulationType>(text, names);
}

ProjectileAOEType ProjectileAOETypeFromName(const char* text)
{
    static const char* const names[] = {"None", "Damage", "EMP"};
    return EnumFromName<ProjectileAOEType>(text, names);
}

ProjectileTargetFilter ProjectileTargetFilterFromName(const char* text)
{
    static const char* const names[] = {"Any", "Ground", "Air"};
    return EnumFromName<ProjectileTargetFilter>(text, names);
}

ProjectileShotType ProjectileShotTypeFromName(const char* text)
{
    static const char* const names[] = {"LightShot", "HeavyShot"};
    return EnumFromName<ProjectileShotType>(text, names);
}

// 75 degrees is about 1.309 radians, so the default held here is a cosine of about 0.259. Read
// starts from the same 75 degrees, so the two places must change together.
ProjectileTypeDesc::ProjectileTypeDesc() : m_trackingCone(std::cos(75.0f * DegreesToRadians))
{ }

void ProjectileTypeDesc::Reset()
{
    *this = ProjectileTypeDesc();
}

void ProjectileTypeDesc::Read(DataReader& reader)
{
    // Reset also sets both list counts to 0. The loops below append from those counts, so without
    // it a second Read would add to the earlier entries.
    Reset();
    const DocumentNode* type = reader.GetCurrentNode();
    if (type == nullptr)
        return;
    FieldReader fields(reader);

    // These positions are used by number further down: 0 is the trail, 1 the shot, 2 and 3 the
    // ongoing fire pair, 4 the charge and 5 the finished charge. Moving a name means changing its
    // ReadSound call as well.
    const char* const soundNames[] = {"TrailEffectSound",         "FireEffectSound",   "FireOngoingEffectSound",
                                      "FireOngoingKOEffectSound", "ChargeEffectSound", "ChargeDoneEffectSound"};
    const DocumentNode* sounds[6];
    for (int32_t i = 0; i < 6; ++i)
        sounds[i] = fields.FindObjectByName(soundNames[i], 0);
    ReadSound(fields, sounds[5], m_chargeDoneSound);
    fields.ReadInt("NumInstances", m_numInstances, 0);
    fields.ReadString("Name", m_Name, sizeof(m_Name));
    fields.ReadVolumeField("CollisionVolume", m_collisionVolume);

    fields.ReadVector("CenterOfMass", m_centerOfMass, Vector::ZeroVector);
    fields.ReadFloat("BaseDamage", m_BaseDamage, 0.0f);
    fields.ReadFloat("PoisonDamage", m_PoisonDamage, 0.0f);
    fields.ReadFloat("PoisonDuration", m_PoisonDuration, 0.0f);
    fields.ReadFloat("BaseMuzzleVelocity", m_muzzleVelocity, 0.0f);
    m_simulationType = ProjectileSimulationTypeFromName(fields.ReadEnum("SimulationType", nullptr));
    fields.ReadFloat("MaxTravelDistance", m_MaxTravelDistance, 0.0f);
    fields.ReadFloat("MaxLifetime", m_maxLifetime, 0.0f);
    fields.ReadFloat("Mass", m_Mass, 0.0f);
    fields.ReadFloat("LinearDamping", m_linearDamping, 0.0f);
    fields.ReadFloat("AngularDamping", m_angularDamping, 0.0f);
    fields.ReadFloat("Friction", m_friction, 0.0f);
    fields.ReadFloat("Restitution", m_restitution, 0.0f);
    fields.ReadFloat("TimeScale", m_timeScale, 0.0f);
    ReadFlag(fields, "RemoveEffectOnHit", m_removeEffectOnHit);
    ReadFlag(fields, "AlwaysPlayHitEffect", m_alwaysPlayHitEffect);
    ReadFlag(fields, "PlayHitEffectForNonChar", m_playHitEffectForNonChar);
    m_aoeType = ProjectileAOETypeFromName(fields.ReadEnum("AOEType", nullptr));
    // The field is a 32-bit integer while ReadFlag takes a bool, so the value goes through a local
    // and comes back as exactly 0 or 1.
    bool bonePerTarget = m_bBonePerTarget != 0;
    ReadFlag(fields, "BonePerTarget", bonePerTarget);
    m_bBonePerTarget = bonePerTarget ? 1 : 0;
    m_targetFilter = ProjectileTargetFilterFromName(fields.ReadEnum("TargetFilter", nullptr));
    ReadFlag(fields, "TrackingProjectile", m_tracking);
    ReadFlag(fields, "ChargeEffect", m_chargeEffect);
    ReadFlag(fields, "BeamEffect", m_beam);
    ReadFlag(fields, "TrailEffect", m_trail);
    m_trailEffectsAsset = fields.ReadAssetReference("TrailEffectsAsset");
    m_fireEffectsAsset = fields.ReadAssetReference("FireEffectsAsset");
    m_hitEffectsAsset = fields.ReadAssetReference("HitEffectsAsset");
    m_chargeEffectAsset = fields.ReadAssetReference("ChargeEffectAsset");
    m_chargeDoneEffectAsset = fields.ReadAssetReference("ChargeDoneEffectAsset");
    m_beamTextureAsset = fields.ReadAssetReference("BeamTextureAsset");
    m_beamEffectAsset = fields.ReadAssetReference("BeamEffectAsset");
    m_trailTextureAsset = fields.ReadAssetReference("TrailTextureAsset");
    ReadSound(fields, sounds[0], m_trailSound);
    ReadSound(fields, sounds[1], m_fireSound);
    ReadSound(fields, sounds[2], m_fireOngoingSound);
    ReadSound(fields, sounds[3], m_fireOngoingKOSound);
    ReadSound(fields, sounds[4], m_chargeSound);

    // At most four, in data order.
    const int32_t hitCount = fields.CountObjectsByName("HitEffectSound");
    // Stops at the data's count or at four entries, whichever comes first: of six HitEffectSound
    // objects, numbers 0 to 3 are kept and the last two are ignored.
    for (int32_t i = 0; i < hitCount && m_numHitSounds < MaxHitSounds; ++i) {
        const DocumentNode* node = fields.FindObjectByName("HitEffectSound", i);
        if (node == nullptr)
            break;
        ProjectileHitSound& hit = m_hitSounds[m_numHitSounds++];
        // Surface and Sound belong to the entry, so its node is current while they are read. The
        // type object is made current again before the next pass.
        reader.SetCurrentNode(node);
        FieldReader entry(reader);
        hit.m_surface = CollisionLayers::ParseSurfaceMaterial(entry.ReadEnum("Surface", nullptr));
        ReadSound(entry, entry.FindObjectByName("Sound", 0), hit.m_sound);
        reader.SetCurrentNode(type);
    }

    // Each float stays at its default unless a "System.Single" field of its name exists.
    struct Optional
    {
        const char* name;
        float* field;
    };
    const Optional optionals[] = {
        {"AOEDamage", &m_fAOEDamage},
        {"AOERadius", &m_aoeRadius},
        {"AOEForce", &m_aoeForce},
        {"AimAssist", &m_aimAssist},
        {"Cost", &m_cost},
        {"RateOfFire", &m_rateOfFire},
        {"TrackingTurnRate", &m_trackingTurnRate},
        {"TrackingActivationDelay", &m_trackingActivationDelay},
        {"TrackingConeAngle", &m_trackingCone},
        {"CostOnCharge", &m_costOnCharge},
        {"ButtonChargeTime", &m_buttonChargeTime},
        {"BeamRadius", &m_beamRadius},
        {"BeamIntensity", &m_beamIntensity},
        {"BeamScrollSpeed", &m_beamScrollSpeed},
        {"BeamTextureTiling", &m_beamTextureTiling},
        {"BeamSegmentLength", &m_beamSegmentLength},
        {"TrailRadius", &m_trailRadius},
        {"TrailIntensity", &m_trailIntensity},
        {"TrailScrollSpeed", &m_trailScrollSpeed},
        {"TrailTextureTiling", &m_trailTextureTiling},
        {"TrailSegmentLength", &m_trailSegmentLength},
        {"TrailDuration", &m_trailDuration},
        {"TrailFadeDuration", &m_trailFadeDuration},
    };
    // The two tracking angles are read in degrees and converted below.
    m_trackingTurnRate = 150.0f;
    m_trackingCone = 75.0f;
    // Each field's present value is passed as its own fallback, so AimAssist stays 1 when absent.
    // That is why the two angles are first set in degrees: the default turn rate of about 2.618
    // radians would otherwise be converted a second time, to about 0.046.
    for (const Optional& optional : optionals)
        fields.ReadFloat(optional.name, *optional.field, *optional.field);
    m_trackingTurnRate *= DegreesToRadians;
    // A cone of 60 degrees is stored as 0.5; a wider cone up to 180 degrees gives a smaller
    // number.
    m_trackingCone = std::cos(m_trackingCone * DegreesToRadians);

    ReadColor(fields, "BeamColor", m_beamColor);
    ReadColor(fields, "TrailColor", m_trailColor);

    const int32_t boneCount = fields.CountObjectsByName("BoneAttachment");
    for (int32_t i = 0; i < boneCount && m_numBoneAttachments < MaxBoneAttachments; ++i) {
        const DocumentNode* node = fields.FindObjectByName("BoneAttachment", i);
        if (node == nullptr)
            break;
        ProjectileTypeBoneAttachment& bone = m_boneAttachments[m_numBoneAttachments++];
        reader.SetCurrentNode(node);
        FieldReader entry(reader);
        entry.ReadString("BoneName", bone.m_boneName, sizeof(bone.m_boneName));
        // An absent index gives -1, which stands for a bone of the shooter itself.
        entry.ReadInt("AttachmentIndex", bone.m_attachmentIndex, -1);
        reader.SetCurrentNode(type);
    }
    reader.SetCurrentNode(type);
}

// Saves both lists, assigns the whole record, then puts back the saved entries that the source
// does not use. A source with one hit sound replaces slot 0 and leaves slots 1 to 3 as they were.
void ProjectileTypeDesc::CopyFrom(const ProjectileTypeDesc& other)
{
    if (&other == this)
        return;
    // Entries past the source's counts keep what this record held.
    ProjectileHitSound hitSounds[MaxHitSounds];
    ProjectileTypeBoneAttachment bones[MaxBoneAttachments];
    std::copy(m_hitSounds, m_hitSounds + MaxHitSounds, hitSounds);
    std::copy(m_boneAttachments, m_boneAttachments + MaxBoneAttachments, bones);
    *this = other;
    // A negative count is taken as 0, which keeps the index inside the array, and a count of four
    // or more restores nothing.
    for (int32_t i = m_numHitSounds < 0 ? 0 : m_numHitSounds; i < MaxHitSounds; ++i)
        m_hitSounds[i] = hitSounds[i];
    for (int32_t i = m_numBoneAttachments < 0 ? 0 : m_numBoneAttachments; i < MaxBoneAttachments; ++i)
        m_boneAttachments[i] = bones[i];
    // The last byte of each name is forced to zero, so the texts end inside their arrays whatever
    // the source held.
    m_Name[NameSize - 1] = '\0';
    for (ProjectileTypeBoneAttachment& bone : m_boneAttachments)
        bone.m_boneName[ProjectileTypeBoneAttachment::BoneNameSize - 1] = '\0';
}

const ProjectileTypeBoneAttachment* ProjectileTypeDesc::GetBoneAttachment(int32_t index) const
{
    // The count is a public field, so the array size is tested too, and a count above four cannot
    // lead past the last entry.
    if (index < 0 || index >= m_numBoneAttachments || index >= MaxBoneAttachments)
        return nullptr;
    return &m_boneAttachments[index];
}

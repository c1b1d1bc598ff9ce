/*
 * Builds run-time particle emitters and effects from documents and frees them again. Both Load
 * methods open the document, attach a new object to its asset record and read the fields into it;
 * Get later finds the object through that record, and Unload deletes it before detaching the
 * record. An effect also owns its start positions and at most one track per kind, made by a
 * replaceable factory. Reading moves the document's current node, so code that steps into a list
 * has to return to the root before further fields are read.
 */
#include "render/ParticleAssets.h"

#include "core/FieldReader.h"
#include "core/HeapScope.h"
#include "core/IntermediateDocument.h"
#include "engine/database/DocumentAsset.h"
#include "render/ParticleTrack.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr const char* ElementName = "Element";
constexpr const char* TrackDataType = "JX.Data.ParticleSystem.TrackData";
// Enum and keyframe-type texts are compared over at most this many characters.
constexpr uint32_t NameTextSize = 64;

// The position in this table becomes both the ParticleTrackKind and the index into the effect's
// tracks, so its order must match the enum.
constexpr const char* TrackNames[ParticleTrackKindCount] = {
    "SizeKeyframeData",    "ColorKeyframeData",        "UVKeyframeData",       "UVGridKeyframeData",
    "TextureKeyframeData", "SpawnEmitterKeyframeData", "VelocityKeyframeData", "RotationSpeedKeyframeData",
};
// The index found here is stored as the effect type, and likewise for the alignment below. The
// first name is also the result for a missing or unknown text.
constexpr const char* EffectTypeNames[] = {"Billboard", "Model", "Triboard"};
constexpr const char* EffectAlignmentNames[] = {"Screen", "Ground", "Normal"};

// A null factory makes ReadTracks leave effects without tracks.
ParticleTrackFactory g_trackFactory = &ParticleTrack::Create;

// Returns the index of the matching name, with case significant. A missing field and an unknown
// text both give 0, so callers cannot tell them from the first name.
template <size_t N> int32_t EnumValue(FieldReader& fields, const char* name, const char* const (&names)[N])
{
    const char* text = fields.ReadEnum(name, nullptr);
    if (text == nullptr)
        return 0;
    char cut[NameTextSize];
    // strncpy writes no terminator when the text fills the space, so the last byte is set by hand.
    // At most 63 characters are compared.
    std::strncpy(cut, text, NameTextSize - 1);
    cut[NameTextSize - 1] = '\0';
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(cut, names[i]) == 0)
            return static_cast<int32_t>(i);
    return 0;
}

// Opens a document asset for reading: its record (replacing a stale one) and document.
DocumentAssetRecord* OpenDocument(const AssetData& data, uint32_t type, IntermediateDocument& document,
                                  void (*unload)(const AssetData&))
{
    // The type's own unload runs first, because it also deletes the object that hangs on the old
    // record; detaching alone would leak it.
    if (DocumentAsset::Find(data.m_cpu, type) != nullptr)
        unload(data);
    DocumentAssetRecord* record = DocumentAsset::Attach(data, type);
    if (record == nullptr)
        return nullptr;
    // A document that cannot be read, or has no root, gives its record back, so a later Find does
    // not return a record with nothing behind it.
    if (!DocumentAsset::Read(*record, document) || document.SelectRoot() == nullptr) {
        DocumentAsset::Detach(data.m_cpu, type);
        return nullptr;
    }
    return record;
}

// Entries without track data or with an unknown keyframe type are skipped, while a missing element
// ends the loop. The current node is put back at the end, so the caller can go on reading fields.
void ReadTracks(FieldReader& fields, ParticleSystemAsset& effect)
{
    DataReader& reader = fields.GetReader();
    const DocumentNode* list = fields.FindObject("Tracks", FieldReader::EnumerableType);
    if (list == nullptr || g_trackFactory == nullptr)
        return;
    const DocumentNode* root = reader.GetCurrentNode();
    const uint32_t count = reader.GetChildCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        // The previous turn left the current node on an element or its track data, so it goes back
        // to the list before the next element is looked up.
        reader.SetCurrentNode(list);
        const DocumentNode* element = fields.FindObjectByName(ElementName, static_cast<int32_t>(i));
        if (element == nullptr)
            break;
        reader.SetCurrentNode(element);
        const DocumentNode* trackData = fields.IsOfType(TrackDataType);
        if (trackData == nullptr)
            continue;
        reader.SetCurrentNode(trackData);
        char type[NameTextSize] = {};
        fields.ReadString("KeyframeType", type, NameTextSize);
        int32_t kind = 0;
        // Ending at ParticleTrackKindCount means that no name matched.
        while (kind < ParticleTrackKindCount && std::strcmp(type, TrackNames[kind]) != 0)
            ++kind;
        if (kind == ParticleTrackKindCount)
            continue;
        ParticleTrack* track = g_trackFactory(static_cast<ParticleTrackKind>(kind));
        if (track == nullptr)
            continue;
        // When a document holds two tracks of one kind, the later one wins and the earlier is
        // released and deleted first.
        ParticleTrack*& slot = effect.m_tracks[kind];
        if (slot != nullptr) {
            slot->Release();
            delete slot;
        }
        slot = track;
        // The type was read inside the track data node, but the track itself starts reading from
        // the enclosing element.
        reader.SetCurrentNode(element);
        track->Read(reader);
    }
    reader.SetCurrentNode(root);
}

// Each track is released before it is deleted, the same order as when a duplicate is replaced.
// Shader parameter and model handles are only references and are left alone.
void FreeEffect(ParticleSystemAsset* effect)
{
    for (ParticleTrack*& track : effect->m_tracks) {
        if (track != nullptr) {
            track->Release();
            delete track;
        }
    }
    delete[] effect->m_startPositions;
    delete effect;
}

} // namespace

void ParticleEmitterAsset::Load(const AssetData& data)
{
    IntermediateDocument document;
    DocumentAssetRecord* record =
        OpenDocument(data, AssetTypeTable::TypePrtEmit, document, &ParticleEmitterAsset::Unload);
    if (record == nullptr)
        return;
    HeapScope scope("Engine");
    auto* emitter = new (std::nothrow) ParticleEmitterAsset();
    if (emitter == nullptr)
        return;
    // Attached before any field is read, so Unload can find and free the emitter from here on.
    record->m_object = emitter;
    FieldReader fields(document);
    const DocumentNode* root = document.GetCurrentNode();
    if (const DocumentNode* list = fields.FindObject("Effects", FieldReader::EnumerableType)) {
        const uint32_t count = document.GetChildCount(list);
        // The trailing parentheses set each handle to null, so an element that is missing or not a
        // string leaves a null entry and the others keep their positions.
        emitter->m_effects = count > 0 ? new (std::nothrow) AssetHandle[count]() : nullptr;
        // The count follows the allocation: it is 0 when there is no array, and the loop below
        // does not run.
        emitter->m_effectCount = emitter->m_effects != nullptr ? static_cast<int32_t>(count) : 0;
        for (int32_t i = 0; i < emitter->m_effectCount; ++i) {
            document.SetCurrentNode(list);
            const DocumentNode* element = fields.FindObjectByName(ElementName, i);
            if (element == nullptr)
                break;
            if (document.IsNodeString(element))
                emitter->m_effects[i] = FindAssetByReference(static_cast<const char*>(document.GetValue(element)));
        }
        // The distances below are fields of the root, not of the effect list.
        document.SetCurrentNode(root);
    }
    fields.ReadFloat("LODDistance", emitter->m_lodDistance, 0.0f);
    // Zero stands for unset, so a document that gives 0 explicitly also gets the default. The
    // square is derived afterwards to match the final distance. The minimum distance has no such
    // default and may stay 0.
    if (emitter->m_lodDistance == 0.0f)
        emitter->m_lodDistance = DefaultLodDistance;
    emitter->m_lodDistanceSquared = emitter->m_lodDistance * emitter->m_lodDistance;
    fields.ReadFloat("MinDistance", emitter->m_minDistance, 0.0f);
    emitter->m_minDistanceSquared = emitter->m_minDistance * emitter->m_minDistance;
}

void ParticleEmitterAsset::Unload(const AssetData& data)
{
    DocumentAssetRecord* record = DocumentAsset::Find(data.m_cpu, AssetTypeTable::TypePrtEmit);
    if (record == nullptr)
        return;
    // The emitter is deleted while the record is still attached, since the record holds the
    // pointer to it.
    if (auto* emitter = static_cast<ParticleEmitterAsset*>(record->m_object)) {
        delete[] emitter->m_effects;
        delete emitter;
    }
    DocumentAsset::Detach(data.m_cpu, AssetTypeTable::TypePrtEmit);
}

// Gives null when the asset has no record of this type. The record keeps ownership, so the pointer
// must not be used after Unload.
const ParticleEmitterAsset* ParticleEmitterAsset::Get(const void* asset)
{
    const DocumentAssetRecord* record = DocumentAsset::Find(asset, AssetTypeTable::TypePrtEmit);
    return record != nullptr ? static_cast<const ParticleEmitterAsset*>(record->m_object) : nullptr;
}

// Affects only effects loaded afterwards. The previous factory is returned so that the caller can
// put it back.
ParticleTrackFactory ParticleSystemAsset::SetTrackFactory(ParticleTrackFactory factory)
{
    ParticleTrackFactory previous = g_trackFactory;
    g_trackFactory = factory;
    return previous;
}

int32_t ParticleSystemAsset::ComputeMaxParticleCount(float birthRate, float effectLifetime, float particleLifetime)
{
    const float count = birthRate > 0.0f ? std::fmin(effectLifetime, particleLifetime) / birthRate : -birthRate;
    // Beyond the pool (both lifetimes unset give the largest float) the conversion would
    // be out of range.
    if (!(count > 0.0f))
        return 0;
    if (count >= static_cast<float>(MaxParticleCount))
        return MaxParticleCount;
    return static_cast<int32_t>(count);
}

void ParticleSystemAsset::Load(const AssetData& data)
{
    IntermediateDocument document;
    DocumentAssetRecord* record =
        OpenDocument(data, AssetTypeTable::TypePrtEff, document, &ParticleSystemAsset::Unload);
    if (record == nullptr)
        return;
    HeapScope scope("Engine");
    auto* effect = new (std::nothrow) ParticleSystemAsset();
    if (effect == nullptr)
        return;
    record->m_object = effect;
    FieldReader fields(document);

    effect->m_shaderParameters = fields.ReadAssetReference("SParamsAsset");
    effect->m_model = fields.ReadAssetReference("ModelAsset");
    fields.ReadFloat("BirthRate", effect->m_birthRate, 0.0f);
    fields.ReadFloat("EffectLifetime", effect->m_effectLifetime, 0.0f);
    fields.ReadFloat("StartTime", effect->m_startTime, 0.0f);
    fields.ReadFloat("ParticleLifetime", effect->m_particleLifetime, 0.0f);
    fields.ReadFloat("Weight", effect->m_weight, 0.0f);
    fields.ReadVector("InitialVelocity", effect->m_initialVelocity, Vector::ZeroVector);
    // A lifetime of 0 or less means no limit. It has to be replaced before the count is computed,
    // because the smaller lifetime is used there: left at 0, it would give no particles at all.
    if (effect->m_effectLifetime <= 0.0f)
        effect->m_effectLifetime = FLT_MAX;
    if (effect->m_particleLifetime <= 0.0f)
        effect->m_particleLifetime = FLT_MAX;
    effect->m_maxParticleCount =
        ComputeMaxParticleCount(effect->m_birthRate, effect->m_effectLifetime, effect->m_particleLifetime);

    fields.ReadVector("RandomPosition", effect->m_randomPosition, Vector::ZeroVector);
    fields.ReadVector("RandomVelocity", effect->m_randomVelocity, Vector::ZeroVector);
    fields.ReadVector("RandomRotationMin", effect->m_randomRotationMin, Vector::ZeroVector);
    fields.ReadVector("RandomRotation", effect->m_randomRotation, Vector::ZeroVector);
    // The w components are forced whatever the document says: 1 for the position, 0 for the
    // velocity and rotations.
    effect->m_randomPosition.w = 1.0f;
    effect->m_randomVelocity.w = 0.0f;
    effect->m_randomRotationMin.w = 0.0f;
    effect->m_randomRotation.w = 0.0f;

    fields.ReadUIntPair("RandomStartFrame", effect->m_randomStartFrame);
    // The vectors are counted first to size the array. Count and contents are set only once the
    // allocation has succeeded, so the count never exceeds what is there.
    const uint32_t positions = fields.CountVectorArray("StartPositions");
    if (positions > 0) {
        effect->m_startPositions = new (std::nothrow) Vector[positions]();
        if (effect->m_startPositions != nullptr) {
            effect->m_startPositionCount = static_cast<int32_t>(positions);
            fields.ReadVectorArray("StartPositions", effect->m_startPositions, positions);
        }
    }

    fields.ReadVector("Normal", effect->m_normal, Vector::ZeroVector);
    fields.ReadBool("LocalNormal", effect->m_localNormal, 0);
    fields.ReadBool("LocalVelocity", effect->m_localVelocity, 0);
    fields.ReadBool("LocalSimulation", effect->m_localSimulation, 0);
    fields.ReadVector("Offset", effect->m_offset, Vector::ZeroVector);
    fields.ReadBool("LocalOffset", effect->m_localOffset, 0);
    fields.ReadFloat("VelocityScaleWidth", effect->m_velocityScaleWidth, 0.0f);
    fields.ReadFloat("VelocityScaleLength", effect->m_velocityScaleLength, 0.0f);
    fields.ReadBool("CameraRelative", effect->m_cameraRelative, 0);
    fields.ReadFloat("MinimumDistance", effect->m_minimumDistance, 0.0f);
    fields.ReadVector("Gravity", effect->m_gravity, Vector::ZeroVector);
    // The one flag here that defaults to on: an effect that does not mention it is enabled.
    fields.ReadBool("IsEnabled", effect->m_enabled, 1);

    effect->m_effectType = EnumValue(fields, "EffectType", EffectTypeNames);
    effect->m_effectAlignment = EnumValue(fields, "EffectAlignment", EffectAlignmentNames);
    ReadTracks(fields, *effect);
}

void ParticleSystemAsset::Unload(const AssetData& data)
{
    DocumentAssetRecord* record = DocumentAsset::Find(data.m_cpu, AssetTypeTable::TypePrtEff);
    if (record == nullptr)
        return;
    // FreeEffect takes the tracks and start positions along with the effect, and must run before
    // Detach drops the record that leads to them.
    if (auto* effect = static_cast<ParticleSystemAsset*>(record->m_object))
        FreeEffect(effect);
    DocumentAsset::Detach(data.m_cpu, AssetTypeTable::TypePrtEff);
}

const ParticleSystemAsset* ParticleSystemAsset::Get(const void* asset)
{
    const DocumentAssetRecord* record = DocumentAsset::Find(asset, AssetTypeTable::TypePrtEff);
    return record != nullptr ? static_cast<const ParticleSystemAsset*>(record->m_object) : nullptr;
}

// Passes the same time to each track the effect has; kinds without a track are null and skipped.
// The tracks belong to the asset rather than to one user of it. A null asset is accepted and does
// nothing.
void ParticleSystemAsset::UpdateEmitters(const ParticleSystemAsset* asset, float t)
{
    if (asset == nullptr)
        return;
    for (ParticleTrack* track : asset->m_tracks)
        if (track != nullptr)
            track->Evaluate(t);
}

/*
 * Reads keyframe tracks from a data document and evaluates them at a time. The kind name in the
 * data selects one key class for all keys of a track and for its result object m_current, which is
 * why the Interpolate and CopyFrom methods can cast their arguments unchecked. Evaluate finds the
 * keys around the time and has m_current blend or copy them. ReadCommon starts by emptying the
 * track, and an allocation failure empties it again, so a track is either complete or without
 * keys.
 */
#include "render/ParticleTrack.h"

#include "core/DataReader.h"
#include "core/FieldReader.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// The position in this table is the kind number that MakeKeyframe switches on, so both must keep
// the same order.
constexpr const char* KindNames[KeyframeKindCount] = {
    "SizeKeyframeData",   "ColorKeyframeData",        "UVKeyframeData",       "TextureKeyframeData",
    "UVGridKeyframeData", "SpawnEmitterKeyframeData", "VelocityKeyframeData", "RotationSpeedKeyframeData",
};

// Null for an unknown kind as well as for a failed allocation.
KeyframeData* MakeKeyframe(int32_t kind)
{
    switch (kind) {
    case KeyframeSize:
        return new (std::nothrow) SizeKeyframeData();
    case KeyframeColor:
        return new (std::nothrow) ColorKeyframeData();
    case KeyframeUV:
        return new (std::nothrow) UVKeyframeData();
    case KeyframeTexture:
        return new (std::nothrow) TextureKeyframeData();
    case KeyframeUVGrid:
        return new (std::nothrow) UVGridKeyframeData();
    case KeyframeSpawnEmitter:
        return new (std::nothrow) SpawnEmitterKeyframeData();
    case KeyframeVelocity:
        return new (std::nothrow) VelocityKeyframeData();
    case KeyframeRotationSpeed:
        return new (std::nothrow) RotationSpeedKeyframeData();
    default:
        return nullptr;
    }
}

float Blend(float a, float b, float t)
{
    return a * (1.0f - t) + b * t;
}

} // namespace

// Enters the part of the node that holds the base fields and goes back at the end, so a derived
// Read finds its own fields from the node it was called with.
void KeyframeData::Read(DataReader& reader)
{
    FieldReader fields(reader);
    const DocumentNode* node = reader.GetCurrentNode();
    if (const DocumentNode* part = fields.IsOfType(DataType))
        reader.SetCurrentNode(part);
    fields.ReadGuid("Guid", m_id);
    fields.ReadFloat("Time", m_time, 0.0f);
    reader.SetCurrentNode(node);
}

// Besides the blended time this keeps the times of both neighbours: for keys at 2 and 6 with t =
// 0.25 the time is 3, the previous 2 and the next 6.
void KeyframeData::Interpolate(const KeyframeData& a, const KeyframeData& b, float t)
{
    m_factor = t;
    m_time = Blend(a.m_time, b.m_time, t);
    m_previousTime = a.m_time;
    m_nextTime = b.m_time;
}

// With one source key there is no span, so all three times are equal.
void KeyframeData::CopyFrom(const KeyframeData& source)
{
    m_time = m_previousTime = m_nextTime = source.m_time;
}

void ScalarKeyframeData::Interpolate(const KeyframeData& a, const KeyframeData& b, float t)
{
    KeyframeData::Interpolate(a, b, t);
    m_value =
        Blend(static_cast<const ScalarKeyframeData&>(a).m_value, static_cast<const ScalarKeyframeData&>(b).m_value, t);
}

void ScalarKeyframeData::CopyFrom(const KeyframeData& source)
{
    KeyframeData::CopyFrom(source);
    m_value = static_cast<const ScalarKeyframeData&>(source).m_value;
}

void SizeKeyframeData::Read(DataReader& reader)
{
    KeyframeData::Read(reader);
    FieldReader(reader).ReadFloat("Size", m_value, 0.0f);
}

void RotationSpeedKeyframeData::Read(DataReader& reader)
{
    KeyframeData::Read(reader);
    FieldReader(reader).ReadFloat("Speed", m_value, 0.0f);
}

void VectorKeyframeData::Interpolate(const KeyframeData& a, const KeyframeData& b, float t)
{
    KeyframeData::Interpolate(a, b, t);
    m_value = Vector::Lerp(static_cast<const VectorKeyframeData&>(a).m_value,
                           static_cast<const VectorKeyframeData&>(b).m_value, t);
}

void VectorKeyframeData::CopyFrom(const KeyframeData& source)
{
    KeyframeData::CopyFrom(source);
    m_value = static_cast<const VectorKeyframeData&>(source).m_value;
}

// The data holds the colour as a signed integer; the cast keeps its bits. It is unpacked into a
// vector so that interpolation blends the channels separately.
void ColorKeyframeData::Read(DataReader& reader)
{
    KeyframeData::Read(reader);
    int32_t packed = 0;
    FieldReader(reader).ReadInt("Color", packed, 0);
    m_value = Vector::FromColor(static_cast<uint32_t>(packed), 1.0f);
}

void VelocityKeyframeData::Read(DataReader& reader)
{
    KeyframeData::Read(reader);
    FieldReader(reader).ReadVector("Velocity", m_value, Vector::ZeroVector);
}

void UVKeyframeData::Read(DataReader& reader)
{
    KeyframeData::Read(reader);
    FieldReader fields(reader);
    fields.ReadVector("UVUpper", m_upper, Vector::ZeroVector);
    fields.ReadVector("UVLower", m_lower, Vector::ZeroVector);
}

void UVKeyframeData::Interpolate(const KeyframeData& a, const KeyframeData& b, float t)
{
    KeyframeData::Interpolate(a, b, t);
    const auto& from = static_cast<const UVKeyframeData&>(a);
    const auto& to = static_cast<const UVKeyframeData&>(b);
    m_upper = Vector::Lerp(from.m_upper, to.m_upper, t);
    m_lower = Vector::Lerp(from.m_lower, to.m_lower, t);
}

void UVKeyframeData::CopyFrom(const KeyframeData& source)
{
    KeyframeData::CopyFrom(source);
    m_upper = static_cast<const UVKeyframeData&>(source).m_upper;
    m_lower = static_cast<const UVKeyframeData&>(source).m_lower;
}

// An asset cannot be blended. The earlier key's asset is used at t = 0 exactly, and the later
// key's from then on: between keys at 1 and 3, time 1.5 already gives the second.
void AssetKeyframeData::Interpolate(const KeyframeData& a, const KeyframeData& b, float t)
{
    KeyframeData::Interpolate(a, b, t);
    m_asset = (t != 0.0f ? static_cast<const AssetKeyframeData&>(b) : static_cast<const AssetKeyframeData&>(a)).m_asset;
}

void AssetKeyframeData::CopyFrom(const KeyframeData& source)
{
    KeyframeData::CopyFrom(source);
    m_asset = static_cast<const AssetKeyframeData&>(source).m_asset;
}

void TextureKeyframeData::Read(DataReader& reader)
{
    KeyframeData::Read(reader);
    m_asset = FieldReader(reader).ReadAssetReference("Texture");
}

void SpawnEmitterKeyframeData::Read(DataReader& reader)
{
    KeyframeData::Read(reader);
    m_asset = FieldReader(reader).ReadAssetReference("ParticleEmitter");
}

void UVGridKeyframeData::Read(DataReader& reader)
{
    KeyframeData::Read(reader);
    FieldReader(reader).ReadInt("Frame", m_frame, 0);
}

// Frames are stepped, not blended: the earlier key's frame holds until t reaches 1. In a looping
// track that happens when the time equals the loop time, and the first key's frame is taken.
void UVGridKeyframeData::Interpolate(const KeyframeData& a, const KeyframeData& b, float t)
{
    KeyframeData::Interpolate(a, b, t);
    m_frame =
        (t >= 1.0f ? static_cast<const UVGridKeyframeData&>(b) : static_cast<const UVGridKeyframeData&>(a)).m_frame;
}

void UVGridKeyframeData::CopyFrom(const KeyframeData& source)
{
    KeyframeData::CopyFrom(source);
    m_frame = static_cast<const UVGridKeyframeData&>(source).m_frame;
}

ParticleTrack::~ParticleTrack()
{
    Release();
}

// A grid track needs its own class because its Read also takes the grid dimensions. Null when
// memory runs out.
ParticleTrack* ParticleTrack::Create(ParticleTrackKind kind)
{
    if (kind == ParticleTrackUVGrid)
        return new (std::nothrow) UVGridParticleTrack();
    return new (std::nothrow) ParticleTrack();
}

int32_t ParticleTrack::Read(DataReader& reader)
{
    return ReadCommon(reader);
}

// Returns the kind number, and 0 when no keys could be read. As 0 is also the number of the first
// kind, m_kind tells the cases apart: it stays -1 after a failure.
int32_t ParticleTrack::ReadCommon(DataReader& reader)
{
    // Lets the same track be read again without leaking its former keys.
    Release();
    FieldReader fields(reader);
    const DocumentNode* node = reader.GetCurrentNode();
    if (const DocumentNode* part = fields.IsOfType(DataType))
        reader.SetCurrentNode(part);
    const DocumentNode* trackNode = reader.GetCurrentNode();

    fields.ReadFloat("Loop", m_loopTime, 0.0f);
    char interpolation[KindNameSize] = {};
    fields.ReadString("InterpolationType", interpolation, KindNameSize);
    // Matches the exact word; other text, or none, gives a track that is not linear.
    m_linear = std::strcmp(interpolation, "Linear") == 0 ? 1 : 0;
    fields.ReadString("KeyframeType", m_kindName, KindNameSize);

    const DocumentNode* list = fields.FindObject("Keyframes", FieldReader::EnumerableType);
    const uint32_t count = list != nullptr ? reader.GetChildCount(list) : 0;
    int32_t kind = 0;
    while (kind < KeyframeKindCount && std::strcmp(m_kindName, KindNames[kind]) != 0)
        ++kind;
    // Without keys or with an unknown kind name the track stays empty, and Evaluate then does
    // nothing.
    if (count == 0 || kind == KeyframeKindCount) {
        reader.SetCurrentNode(node);
        return 0;
    }

    m_keyframes = new (std::nothrow) KeyframeData*[count]();
    m_current = MakeKeyframe(kind);
    if (m_keyframes == nullptr || m_current == nullptr) {
        Release();
        reader.SetCurrentNode(node);
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        KeyframeData* key = MakeKeyframe(kind);
        if (key == nullptr) {
            Release();
            reader.SetCurrentNode(node);
            return 0;
        }
        // The key is stored and counted before it is read, so Release frees exactly the keys made
        // so far if a later allocation fails.
        m_keyframes[m_keyframeCount++] = key;
        reader.SetCurrentNode(list);
        // If the element is not found the key keeps its constructed values, and the array has no
        // gap.
        if (const DocumentNode* element = fields.FindObjectByName("Element", static_cast<int32_t>(i))) {
            reader.SetCurrentNode(element);
            key->Read(reader);
        }
        reader.SetCurrentNode(trackNode);
    }
    // Set last, when all keys exist.
    m_kind = kind;
    reader.SetCurrentNode(node);
    return kind;
}

// Leaves the track empty and its pointers null, so it may be called repeatedly, as the destructor
// does after a failed read.
void ParticleTrack::Release()
{
    for (int32_t i = 0; i < m_keyframeCount; ++i) {
        m_keyframes[i]->ReleaseHook();
        delete m_keyframes[i];
    }
    delete[] m_keyframes;
    delete m_current;
    m_keyframes = nullptr;
    m_current = nullptr;
    m_keyframeCount = 0;
    m_kind = -1;
}

// Expects the keys in ascending time. Before the first key, m_current keeps what it held.
void ParticleTrack::Evaluate(float x)
{
    m_wrapped = 0;
    if (m_keyframeCount <= 0)
        return;
    KeyframeData& first = *m_keyframes[0];
    // Wrapping changes the first key's time for a moment; this copy restores it.
    const float firstTime = first.m_time;
    if (m_keyframeCount == 1) {
        m_current->CopyFrom(first);
        return;
    }
    const int32_t last = m_keyframeCount - 1;
    // A negative loop time counts as no loop.
    const float loop = m_loopTime > 0.0f ? m_loopTime : 0.0f;
    const KeyframeData* a = nullptr;
    const KeyframeData* b = nullptr;
    for (;;) {
        // Searching from the end finds the last key whose time is not after x.
        int32_t i = last;
        while (i >= 0 && m_keyframes[i]->m_time > x)
            --i;
        if (i < 0)
            return;
        if (i != last) {
            a = m_keyframes[i];
            b = m_keyframes[i + 1];
            break;
        }
        // Without a loop the last key holds from its time on.
        if (loop == 0.0f) {
            m_current->CopyFrom(*m_keyframes[last]);
            return;
        }
        // Past the last key the track blends back to the first, which is given the loop time for
        // this. With a loop of 10 and keys at 0 and 8, x = 9 lies halfway between the key at 8 and
        // the first key moved to 10.
        if (x <= loop) {
            first.m_time = loop;
            m_wrapped = 1;
            a = m_keyframes[last];
            b = &first;
            break;
        }
        // An endless time (a key's time from the data can make one) has no place in the
        // loop: the track stays as it was.
        if (!std::isfinite(x))
            return;
        // Brings x below the loop time, so the next round ends the search: with that loop, 23
        // becomes 3 and falls between the keys at 0 and 8.
        x = std::fmod(x, loop);
    }
    // The span is zero when the last key sits at the loop time and x equals it; the test avoids
    // the division and leaves m_current as it was.
    const float d = b->m_time - a->m_time;
    if (d > 0.0f)
        m_current->Interpolate(*a, *b, (x - a->m_time) / d);
    // Without this the first key would stay at the loop time and spoil the next evaluation. The
    // early returns above happen before the time is changed.
    first.m_time = firstTime;
}

int32_t UVGridParticleTrack::Read(DataReader& reader)
{
    FieldReader fields(reader);
    const DocumentNode* node = reader.GetCurrentNode();
    if (const DocumentNode* part = fields.IsOfType(DataType))
        reader.SetCurrentNode(part);
    fields.ReadUIntPair("GridDimensions", m_gridDimensions);
    // ReadCommon enters the typed part by itself, so it must start from the original node.
    reader.SetCurrentNode(node);
    return ReadCommon(reader);
}

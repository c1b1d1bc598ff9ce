#pragma once

#include "core/AssetReference.h"
#include "core/EntityID.h"
#include "core/Vector.h"
#include "render/ParticleAssets.h"

#include <cstdint>

class DataReader;

// The eight keyframe classes, numbered as ParticleTrack::Read reports them.
enum KeyframeKind : int32_t {
    KeyframeSize = 0,
    KeyframeColor = 1,
    KeyframeUV = 2,
    KeyframeTexture = 3,
    KeyframeUVGrid = 4,
    KeyframeSpawnEmitter = 5,
    KeyframeVelocity = 6,
    KeyframeRotationSpeed = 7,
    KeyframeKindCount = 8,
};

// One key of a particle track: its time and its kind's value. In a track's current keyframe
// the fields hold the last evaluation: the interpolated time, the times of the two keys it
// came from and the factor between them.
class KeyframeData {
public:
    static constexpr const char* DataType = "JX.Data.ParticleSystem.KeyframeData";

    virtual ~KeyframeData() = default;
    // Reads "Guid" and "Time" from the node's keyframe part, then the kind's value.
    virtual void Read(DataReader& reader);
    // Called before the key is destroyed; no kind holds anything to give back.
    virtual void ReleaseHook() { }
    // This key = a blended towards b by t (both of this key's kind).
    virtual void Interpolate(const KeyframeData& a, const KeyframeData& b, float t);
    // This key = the source's value, with all three times the source's time.
    virtual void CopyFrom(const KeyframeData& source);

    EntityID m_id{};
    float m_time = 0.0f;
    float m_previousTime = 0.0f;
    float m_nextTime = 0.0f;
    float m_factor = 0.0f;
};

// Size and RotationSpeed: one float, blended linearly.
class ScalarKeyframeData : public KeyframeData {
public:
    void Interpolate(const KeyframeData& a, const KeyframeData& b, float t) override;
    void CopyFrom(const KeyframeData& source) override;

    float m_value = 0.0f;
};

class SizeKeyframeData : public ScalarKeyframeData {
public:
    static constexpr KeyframeKind Kind = KeyframeSize;
    void Read(DataReader& reader) override;
};

class RotationSpeedKeyframeData : public ScalarKeyframeData {
public:
    static constexpr KeyframeKind Kind = KeyframeRotationSpeed;
    void Read(DataReader& reader) override;
};

// Color and Velocity: one vector, blended component-wise over all four components.
class VectorKeyframeData : public KeyframeData {
public:
    void Interpolate(const KeyframeData& a, const KeyframeData& b, float t) override;
    void CopyFrom(const KeyframeData& source) override;

    Vector m_value = Vector::ZeroVector;
};

// The colour as (r, g, b, a), read from a packed ARGB "System.Int32".
class ColorKeyframeData : public VectorKeyframeData {
public:
    static constexpr KeyframeKind Kind = KeyframeColor;
    void Read(DataReader& reader) override;
};

class VelocityKeyframeData : public VectorKeyframeData {
public:
    static constexpr KeyframeKind Kind = KeyframeVelocity;
    void Read(DataReader& reader) override;
};

// The texture rectangle's two corner pairs.
class UVKeyframeData : public KeyframeData {
public:
    static constexpr KeyframeKind Kind = KeyframeUV;
    void Read(DataReader& reader) override;
    void Interpolate(const KeyframeData& a, const KeyframeData& b, float t) override;
    void CopyFrom(const KeyframeData& source) override;

    Vector m_upper = Vector::ZeroVector;
    Vector m_lower = Vector::ZeroVector;
};

// Texture and SpawnEmitter: an asset, switching to b's as soon as t is not 0.
class AssetKeyframeData : public KeyframeData {
public:
    void Interpolate(const KeyframeData& a, const KeyframeData& b, float t) override;
    void CopyFrom(const KeyframeData& source) override;

    AssetHandle m_asset = nullptr;
};

class TextureKeyframeData : public AssetKeyframeData {
public:
    static constexpr KeyframeKind Kind = KeyframeTexture;
    void Read(DataReader& reader) override;
};

// The particle system ("PrtEmit") a particle spawns as its age passes the key.
class SpawnEmitterKeyframeData : public AssetKeyframeData {
public:
    static constexpr KeyframeKind Kind = KeyframeSpawnEmitter;
    void Read(DataReader& reader) override;
};

// A cell of the texture grid; negative for a random cell per particle. Switches to b's
// frame only once t reaches 1.
class UVGridKeyframeData : public KeyframeData {
public:
    static constexpr KeyframeKind Kind = KeyframeUVGrid;
    void Read(DataReader& reader) override;
    void Interpolate(const KeyframeData& a, const KeyframeData& b, float t) override;
    void CopyFrom(const KeyframeData& source) override;

    int32_t m_frame = 0;
};

// A keyframe track of an emitter definition: its keys in data order (ascending time, as the
// editor stores them; never sorted or checked), the loop time, the interpolation flag and
// the current keyframe each evaluation writes. Main thread only: every evaluation writes the
// one shared current keyframe.
class ParticleTrack {
public:
    static constexpr const char* DataType = "JX.Data.ParticleSystem.TrackData";
    static constexpr uint32_t KindNameSize = 64;

    ParticleTrack() = default;
    virtual ~ParticleTrack();
    ParticleTrack(const ParticleTrack&) = delete;
    ParticleTrack& operator=(const ParticleTrack&) = delete;

    // The maker of tracks the particle assets use: the grid form for ParticleTrackUVGrid,
    // the plain form otherwise; null when out of memory.
    static ParticleTrack* Create(ParticleTrackKind kind);

    // Reads the track from the reader's current node (a track element); the keyframe kind
    // index, 0 for a track without keys. A kind name that is none of the eight, or keys that
    // cannot be allocated, leave the track without keys.
    virtual int32_t Read(DataReader& reader);
    // Destroys every key and the current keyframe; the track is then without keys.
    virtual void Release();
    // Leaves the current keyframe holding the value at time x (seconds of a particle's age).
    // Before the first key, on a segment of no positive length and for a track without keys
    // the current keyframe keeps what it held.
    virtual void Evaluate(float x);

    int32_t GetKeyframeCount() const { return m_keyframeCount; }
    const KeyframeData* GetKeyframe(int32_t i) const { return m_keyframes[i]; }
    // The kind index of the keys; -1 for a track without keys.
    int32_t GetKind() const { return m_kind; }
    // The current keyframe as its class, or null when the track holds another kind or no keys.
    template <typename Key> const Key* GetCurrent() const
    {
        return m_kind == Key::Kind ? static_cast<const Key*>(m_current) : nullptr;
    }
    // The first key as its class, or null as above.
    template <typename Key> const Key* GetFirst() const
    {
        return m_kind == Key::Kind ? static_cast<const Key*>(m_keyframes[0]) : nullptr;
    }
    float GetLoopTime() const { return m_loopTime; }
    bool IsLinear() const { return m_linear != 0; }
    // Set by the last evaluation when it ran from the last key back towards the first.
    bool IsWrapped() const { return m_wrapped != 0; }
    const char* GetKindName() const { return m_kindName; }

protected:
    // Reads the common part of the track from its data node.
    int32_t ReadCommon(DataReader& reader);

private:
    char m_kindName[KindNameSize] = {};
    KeyframeData** m_keyframes = nullptr;
    KeyframeData* m_current = nullptr;
    int32_t m_keyframeCount = 0;
    float m_loopTime = 0.0f;
    uint32_t m_linear = 0;
    uint32_t m_wrapped = 0;
    int32_t m_kind = -1;
};

// The UV-grid track: the grid's columns and rows ("GridDimensions"; 0 and 0 when absent).
class UVGridParticleTrack : public ParticleTrack {
public:
    int32_t Read(DataReader& reader) override;

    uint32_t GetColumns() const { return m_gridDimensions[0]; }
    uint32_t GetRows() const { return m_gridDimensions[1]; }

private:
    uint32_t m_gridDimensions[2] = {};
};

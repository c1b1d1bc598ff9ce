#pragma once

#include <cstdint>

// Produces one pose (or set of channel values) per update: the skeletal animation player,
// the camera track player and the null player that empty tree inputs hand out.
class AnimationPlayer {
public:
    enum Kind : int32_t {
        KindSkeletal = 0,
        KindCameraTrack = 1,
        KindNull = 2,
    };

    virtual ~AnimationPlayer() = default;
    virtual int32_t GetPlayerKind() const = 0;
    // Advances by dt seconds and produces the new output.
    virtual void Update(float dt) = 0;
    // The bone's index in the played skeleton, -1 when absent (the null player: 0).
    virtual int32_t FindBone(const char* name) const = 0;
    // A new player over the same animation (the null player: itself); null when memory
    // runs out.
    virtual AnimationPlayer* Clone() = 0;
    virtual float GetDuration() const = 0;
    // 0 normal, 1 additive.
    virtual int32_t GetBlendHint() const { return m_blendHint; }
    virtual void EmptyOperation(int32_t) { }
    // The driven-by-tree byte.
    virtual uint8_t GetFlagByte() const { return m_drivenByTree; }

    // Seconds; grows by dt each update and is wrapped only where it is applied.
    float GetLocalTime() const { return m_localTime; }
    void SetLocalTime(float time) { m_localTime = time; }

    // Set on blend targets made by tree nodes.
    bool IsDrivenByTree() const { return m_drivenByTree != 0; }
    void SetDrivenByTree(bool on) { m_drivenByTree = on ? 1 : 0; }
    bool IsAdditiveLayer() const { return m_additiveLayer != 0; }
    void SetAdditiveLayer(bool on) { m_additiveLayer = on ? 1 : 0; }
    // Set on a layer's player whose owner fades the layer out when fade-out-now is set.
    bool IsFadeOutLayer() const { return m_fadeOutLayer != 0; }
    void SetFadeOutLayer(bool on) { m_fadeOutLayer = on ? 1 : 0; }
    bool IsFadeOutNow() const { return m_fadeOutNow != 0; }
    void SetFadeOutNow(bool on) { m_fadeOutNow = on ? 1 : 0; }
    float GetLayerWeight() const { return m_layerWeight; }
    void SetLayerWeight(float weight) { m_layerWeight = weight; }
    // The tree node that drives this player's phase, or null.
    const void* GetSyncOwner() const { return m_syncOwner; }
    void SetSyncOwner(const void* owner) { m_syncOwner = owner; }

    // The one shared null player.
    static AnimationPlayer& GetNullPlayer();

protected:
    float m_localTime = 0.0f;
    uint8_t m_drivenByTree = 0;
    uint8_t m_additiveLayer = 0;
    uint8_t m_fadeOutLayer = 0;
    uint8_t m_fadeOutNow = 0;
    float m_layerWeight = 0.0f;
    const void* m_syncOwner = nullptr;
    int32_t m_blendHint = 0;
};

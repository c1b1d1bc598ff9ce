#pragma once

#include "anim/AnimTreeNode.h"

#include <cstdint>

// The leaf: plays one "Anim" asset through a player of its own, the skeletal animation
// player for a skeletal animation or the camera track player for a camera track, between a
// start and an end time, for a number of passes (0: endless). Its built-in parameters are
// "%startFrame", "%endFrame", "%clampAtEnd", "%startTime" and "%endTime".
class AnimNode final : public AnimTreeNode {
public:
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    void Release() override;
    bool SetString(const char*, const char*) override { return false; }
    bool SetFloat(const char* name, float value) override;
    bool SetMatrix(const char*, const Matrix*) override { return false; }
    bool SetVector(const char*, const Vector&) override { return false; }
    bool SetInt(const char* name, int32_t value) override;
    bool GetString(const char*, const char*&) override { return false; }
    bool GetFloat(const char* name, float& out) override;
    bool GetMatrix(const char*, Matrix&) override { return false; }
    bool GetVector(const char*, Vector&) override { return false; }
    bool GetInt(const char* name, int32_t& out) override;
    void Reset() override;
    void Loop() override;
    float GetDuration() override { return m_endTime - m_startTime; }
    float GetCurrentFrame() override { return GetCurrentTime() * AnimTreeFramesPerSecond; }
    float GetCurrentTime() override;
    int32_t GetLoopCount() override { return m_loopCount; }
    int32_t GetLoopsDone() override { return m_loopsDone; }
    bool Update(float& step, AnimationPlayer*& out) override;
    void GetMotionDelta(float from, float to, AnimTreeTransform& out) override;
    AnimationPlayer* GetPlayer() override;
    void OnAssetReloaded(const void* asset) override;
    void ResolveInputs(const AnimTreeNodeTable&) override { }
    AnimTreeNode* CloneInto(void* address) const override { return new (address) AnimNode(*this); }

    const void* GetAnimation() const { return m_animation; }
    float GetStartTime() const { return m_startTime; }
    float GetEndTime() const { return m_endTime; }
    bool IsClampAtEnd() const { return m_clampAtEnd != 0; }

private:
    // The player's duration, 0 without a player.
    float GetPlayerDuration() const;

    // The "Anim" asset (its CPU data), or null.
    void* m_animation = nullptr;
    int32_t m_loopCount = 0;
    // Owned after Instantiate; null without an animation (the null player stands in).
    AnimationPlayer* m_player = nullptr;
    uint8_t m_clampAtEnd = 0;
    uint8_t m_justReset = 0;
    float m_startTime = 0.0f;
    float m_endTime = 0.0f;
    int32_t m_loopsDone = 0;
};

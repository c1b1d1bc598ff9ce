#pragma once

#include "core/ActionDataRegistry.h"
#include "core/AssetReference.h"
#include "core/Vector.h"

#include <cstdint>

// Begins the Perlin shake of "MainCamera" (the camera manager): duration = time, elapsed 0.
class PerlinCameraShakeActionData final : public ActionData {
public:
    static const ActionTypeDescriptor& Type();
    static ActionData* Create();

    void Read(DataReader& reader) override;
    int32_t GetTypeId() const override { return Type().m_typeId; }
    ActionData* Clone() const override;
    void Execute() override;

    Vector m_lookScale = Vector::ZeroVector;
    Vector m_positionScale = Vector::ZeroVector;
    float m_speed = 0.0f;
    float m_time = 0.0f;
    // Read and kept; both shakes act on "MainCamera" whatever it says.
    int32_t m_viewport = -1;
};

// Begins the screen shake of "MainCamera" with its current view.
class ScreenCameraShakeActionData final : public ActionData {
public:
    static const ActionTypeDescriptor& Type();
    static ActionData* Create();

    void Read(DataReader& reader) override;
    int32_t GetTypeId() const override { return Type().m_typeId; }
    ActionData* Clone() const override;
    void Execute() override;

    Vector m_scale = Vector::ZeroVector;
    Vector m_speed = Vector::ZeroVector;
    float m_time = 0.0f;
    int32_t m_viewport = -1;
};

// Runs a "Lua" asset's chunk once per loaded asset, then (when named) a global function of it
// under a script context without an object. Nothing without an asset; a function name over
// 63 characters is refused (the action calls nothing) rather than cut into another name.
class LuaActionData final : public ActionData {
public:
    static constexpr uint32_t FunctionNameSize = 64;

    static const ActionTypeDescriptor& Type();
    static ActionData* Create();

    void Read(DataReader& reader) override;
    int32_t GetTypeId() const override { return Type().m_typeId; }
    ActionData* Clone() const override;
    void Execute() override;
    // Runs the named script's chunk unless it is the one whose chunk last ran. A name that
    // would not fit "<name>_Chunk" in the script manager's buffer runs nothing: the cut name
    // would call another chunk.
    static void RunChunkOnce(const char* assetName);

    AssetHandle m_luaAsset = nullptr;
    char m_functionName[FunctionNameSize] = {};
    // Set when the data named a function that was refused.
    bool m_refused = false;
};

// Hands the three kinds' creators to the game application, which enters them into the
// registry at its set-up.
void RegisterGameActionData();

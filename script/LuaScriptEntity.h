#pragma once

#include "core/AssetReference.h"
#include "core/Matrix.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "engine/events/ChannelDefinition.h"
#include "script/LuaObject.h"

// The data of a Lua script entity: the base record, then its "LuaAsset".
struct LuaScriptEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.LuaScriptEntityData";

    AssetHandle m_luaAsset = nullptr;

    void Reset() override;
    void Read(DataReader& reader) override;
};

// "LuaScriptEntityChannel" under "EntityChannel", with the one event "Execute".
class LuaScriptEntityChannel : public ChannelDefinition {
public:
    static constexpr const char* Name = "LuaScriptEntityChannel";

    static const ChannelDefinition* Instance();
    // Makes the definition and subscribes the class handler of "Execute".
    static void SetUp();

private:
    friend class LuaScriptEntityChannelMaker;
    LuaScriptEntityChannel();
};

// Owns one Lua object of its script asset and calls its "Execute" every tick and whenever
// "Execute" is sent on its channel.
class LuaScriptEntity : public Entity {
public:
    LuaScriptEntity() = default;
    ~LuaScriptEntity() override = default;

    VR_ENTITY_TYPE_MEMBERS();

    void Tick(float dt) override;
    void Initialize(const EntityData& data) override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;
    // The script object's name, whatever the role.
    const char* GetLuaObjectName(const char* role) const override;
    Matrix& GetProposedWorldMatrix(Matrix& out) const override;
    Matrix& GetWorldMatrix(Matrix& out) const override;
    void SetProposedWorldMatrix(const Matrix& matrix) override { m_worldMatrix = matrix; }

    // The script object's "Execute" (no arguments, no object-script context).
    void Execute();
    // "Execute" on the class channel: runs the entity the event carries first.
    static void OnExecute(EntityHandle* handle);

    LuaObject& GetScriptObject() { return m_scriptObject; }

private:
    Matrix m_worldMatrix = Matrix::Identity;
    AssetHandle m_luaAsset = nullptr;
    LuaObject m_scriptObject;
};

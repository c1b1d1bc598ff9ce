/*
 * Carries out three kinds of data-driven action: two start a shake on the camera entity looked up
 * as "MainCamera", and the third runs a Lua asset's chunk and, when one is named, a function. An
 * action is made empty by its registered creator, filled by Read, copied by Clone and applied by
 * Execute. Shake progress lives in the camera's own shake objects, not in the action, so the same
 * action can be executed again. When the camera, its shake or the asset is missing, Execute
 * returns without effect.
 */
#include "gameplay/GameActionData.h"

#include "characters/cameras/CameraBehaviorEntity.h"
#include "core/FieldReader.h"
#include "core/StringUtil.h"
#include "engine/app/GameApplication.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/View.h"
#include "script/LuaAsset.h"
#include "script/ScriptManager.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr const char* MainCameraName = "MainCamera";

// Static set-up takes the kinds' ids in this order.
const ActionTypeDescriptor g_perlinType("JX.Data.PerlinCameraShakeActionData");
const ActionTypeDescriptor g_screenType("JX.Data.ScreenCameraShakeActionData");
const ActionTypeDescriptor g_luaType("JX.Data.LuaActionData");

// Looks the camera up afresh on each call, so no pointer outlives the entity. The IsA test is what
// makes the static_cast valid: an entity of another class under the same name gives null.
CameraBehaviorEntity* FindMainCamera()
{
    EntityHandle* handle = SceneManager::Instance().GetEntityFromLookup(MainCameraName);
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    if (entity == nullptr || !entity->IsA(CameraBehaviorEntity::TypeDescriptor()))
        return nullptr;
    return static_cast<CameraBehaviorEntity*>(entity);
}

} // namespace

const ActionTypeDescriptor& PerlinCameraShakeActionData::Type()
{
    return g_perlinType;
}

ActionData* PerlinCameraShakeActionData::Create()
{
    // Gives null instead of throwing when memory runs out, as do the other creators and the
    // clones, so callers must check the result.
    return new (std::nothrow) PerlinCameraShakeActionData();
}

void PerlinCameraShakeActionData::Read(DataReader& reader)
{
    FieldReader fields(reader);
    fields.ReadVector("LookScale", m_lookScale, Vector::ZeroVector);
    fields.ReadVector("PosScale", m_positionScale, Vector::ZeroVector);
    fields.ReadFloat("Speed", m_speed, 0.0f);
    fields.ReadFloat("Time", m_time, 0.0f);
    fields.ReadInt("Viewport", m_viewport, 0);
}

ActionData* PerlinCameraShakeActionData::Clone() const
{
    return new (std::nothrow) PerlinCameraShakeActionData(*this);
}

void PerlinCameraShakeActionData::Execute()
{
    CameraBehaviorEntity* camera = FindMainCamera();
    PerlinCameraShake* shake = camera != nullptr ? camera->GetPerlinShake() : nullptr;
    if (shake == nullptr)
        return;
    // The shake is overwritten, not added to: executing again halfway through sets the elapsed
    // time back to 0 and replaces the speed and scales.
    shake->m_active = 1;
    shake->m_duration = m_time;
    shake->m_elapsed = 0.0f;
    shake->m_speed = m_speed;
    shake->m_lookScale = m_lookScale;
    shake->m_positionScale = m_positionScale;
}

const ActionTypeDescriptor& ScreenCameraShakeActionData::Type()
{
    return g_screenType;
}

ActionData* ScreenCameraShakeActionData::Create()
{
    return new (std::nothrow) ScreenCameraShakeActionData();
}

void ScreenCameraShakeActionData::Read(DataReader& reader)
{
    FieldReader fields(reader);
    fields.ReadVector("Scale", m_scale, Vector::ZeroVector);
    fields.ReadVector("Speed", m_speed, Vector::ZeroVector);
    fields.ReadFloat("Time", m_time, 0.0f);
    fields.ReadInt("Viewport", m_viewport, 0);
}

ActionData* ScreenCameraShakeActionData::Clone() const
{
    return new (std::nothrow) ScreenCameraShakeActionData(*this);
}

void ScreenCameraShakeActionData::Execute()
{
    CameraBehaviorEntity* camera = FindMainCamera();
    ScreenShake* shake = camera != nullptr ? camera->GetScreenShake() : nullptr;
    if (shake == nullptr)
        return;
    // The camera cannot be null here, because a shake was obtained from it. A camera without a
    // view still shakes, with a far distance of 1.
    const float farDistance = camera->GetView() != nullptr ? camera->GetView()->GetFar() : 1.0f;
    ScreenShake::Begin(m_scale, *shake, m_speed, farDistance, m_time);
}

const ActionTypeDescriptor& LuaActionData::Type()
{
    return g_luaType;
}

ActionData* LuaActionData::Create()
{
    return new (std::nothrow) LuaActionData();
}

void LuaActionData::Read(DataReader& reader)
{
    FieldReader fields(reader);
    m_luaAsset = fields.ReadAssetReference("LuaAsset");
    const char* name = fields.GetString("FunctionName", "");
    // The terminator needs one of the 64 bytes: a name of 63 characters is kept, one of 64 is
    // refused. The flag keeps a refused name apart from an absent one, which Execute would take as
    // a request to run the chunk alone.
    m_refused = std::strlen(name) >= sizeof(m_functionName);
    StringCopy(m_functionName, m_refused ? "" : name, sizeof(m_functionName));
}

ActionData* LuaActionData::Clone() const
{
    // Copied member by member, so a field added to the class must be added here too. The refusal
    // flag has to travel with the name, or the copy would run the chunk.
    auto* copy = new (std::nothrow) LuaActionData();
    if (copy == nullptr)
        return nullptr;
    copy->m_luaAsset = m_luaAsset;
    StringCopy(copy->m_functionName, m_functionName, sizeof(copy->m_functionName));
    copy->m_refused = m_refused;
    return copy;
}

void LuaActionData::RunChunkOnce(const char* assetName)
{
    char chunk[ScriptManager::ChunkNameSize];
    const int written = std::snprintf(chunk, sizeof(chunk), "%s_Chunk", assetName);
    // The buffer only measures the name. snprintf returns the length the whole text needs, so a
    // result of sizeof(chunk) or more means it was cut; with the 6 characters of "_Chunk" and the
    // terminator, the longest name accepted is ChunkNameSize - 7.
    if (written < 0 || static_cast<size_t>(written) >= sizeof(chunk))
        return;
    ScriptManager::Instance().RunScriptChunk(assetName, false);
}

void LuaActionData::Execute()
{
    if (m_luaAsset == nullptr || m_refused)
        return;
    const char* assetName = LuaAsset::GetName(m_luaAsset);
    if (assetName == nullptr)
        return;
    ScriptManager& scripts = ScriptManager::Instance();
    if (m_functionName[0] != '\0') {
        // The chunk runs first so that the function it defines exists when it is called. Only the
        // call itself is made under the pushed context.
        RunChunkOnce(assetName);
        scripts.PushContext(nullptr);
        scripts.CallFunction(m_functionName, "");
        scripts.PopContext();
        return;
    }
    // Without a function name the chunk's own body is the action, so here the chunk runs inside
    // the context. Each path pops what it pushed.
    scripts.PushContext(nullptr);
    RunChunkOnce(assetName);
    scripts.PopContext();
}

void RegisterGameActionData()
{
    // The type names come from the descriptors at the top of the file, so call this after static
    // set-up, not from another static initialiser.
    GameApplication::SetActionDataCreator(LuaActionData::Type().m_typeName, &LuaActionData::Create);
    GameApplication::SetActionDataCreator(PerlinCameraShakeActionData::Type().m_typeName,
                                          &PerlinCameraShakeActionData::Create);
    GameApplication::SetActionDataCreator(ScreenCameraShakeActionData::Type().m_typeName,
                                          &ScreenCameraShakeActionData::Create);
}

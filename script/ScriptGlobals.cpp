/*
 * Gives scripts access to their own context, to events, world queries and Registry values. The
 * context functions start from the object script that ScriptManager reports as current and follow
 * it to its owner, state machine or argument buffers, so their answers hold only for the script
 * running at that moment. Sending an event joins two lookups: the payload comes from the current
 * send buffer and the target from the channel and event names. World functions pass through
 * SceneManager and the physics service, and the Registry readers share one path splitter.
 */
#include "script/ScriptGlobals.h"

#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "core/StringUtil.h"
#include "engine/app/Engine.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/events/Event.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/events/LuaEventArgs.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SpawnGroups.h"
#include "engine/services/PhysicsServices.h"
#include "script/ObjectScript.h"
#include "script/ScriptManager.h"
#include "script/ScriptWorldServices.h"

#include <cstring>

namespace {

constexpr size_t BoneNameSize = 64;
constexpr size_t RegistryPathSize = 256;

char g_lastCollisionBoneName[BoneNameSize] = {};

ObjectScript* CurrentObjectScript()
{
    return ScriptManager::Instance().GetCurrentObjectScript();
}

// The payload of events sent outside an object script: no bytes.
const LuaEventArgs& EmptySendArgs()
{
    // Built on first use and shared by later calls; callers get const access only, so it stays
    // without bytes.
    static const LuaEventArgs s_empty;
    return s_empty;
}

Event* FindNamedEvent(const char* channelName, const char* eventName)
{
    if (channelName == nullptr || eventName == nullptr)
        return nullptr;
    EventChannel* channel = EventSystem::Instance().FindChannel(channelName);
    return channel != nullptr ? channel->FindEvent(eventName) : nullptr;
}

// The value at a full path cut to 255 characters and split at its last backslash; null
// when the path has no backslash or no such value exists.
RegistryValue* FindRegistryValue(const char* path)
{
    if (path == nullptr)
        return nullptr;
    // Works on a local copy because the split writes a terminator into the text. "A\\B\\C" becomes
    // key "A\\B" and value name "C". The cut to 255 characters comes first, so in a longer path
    // only a backslash within the kept part can be the separator.
    char keyPath[RegistryPathSize];
    StringCopy(keyPath, path, sizeof(keyPath));
    char* separator = std::strrchr(keyPath, '\\');
    if (separator == nullptr)
        return nullptr;
    *separator = '\0';
    return GetRegistry().FindValue(keyPath, separator + 1);
}

} // namespace

namespace ScriptGlobals {

// Null has several causes: no script is running, the script has no owner, or the owner's handle
// has no entity at present.
Entity* GetCurrentEntity()
{
    EntityHandle* handle = GetCurrentEntityHandle();
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

EntityHandle* GetCurrentEntityHandle()
{
    ObjectScript* script = CurrentObjectScript();
    return script != nullptr ? script->GetOwner() : nullptr;
}

EntityHandle* GetCurrentCharacterHandle()
{
    return GetCurrentEntityHandle();
}

EntityHandle* GetCurrentScriptEntityHandle()
{
    return GetCurrentEntityHandle();
}

StateMachine* GetCurrentStateMachine()
{
    ObjectScript* script = CurrentObjectScript();
    return script != nullptr ? script->GetStateMachine() : nullptr;
}

LuaEventArgs* GetReceiveEventArgs()
{
    ObjectScript* script = CurrentObjectScript();
    LuaEventArgs* args = script != nullptr ? script->GetReceiveArgs() : nullptr;
    // Each call rewinds the buffer, so a reader must keep the returned pointer while it takes
    // several arguments; fetching it again starts over at the first one.
    if (args != nullptr)
        args->BeginRead();
    return args;
}

LuaEventArgs* GetSendEventArgs()
{
    ObjectScript* script = CurrentObjectScript();
    return script != nullptr ? script->GetSendArgs() : nullptr;
}

void RegisterEventHandler(const char* channelName, const char* eventName)
{
    ScriptManager& scripts = ScriptManager::Instance();
    // The manager's answer is dropped: a script is not told that its registration was refused as a
    // duplicate or for an unknown event.
    if (LuaObject* object = scripts.GetCurrentLuaObject())
        scripts.RegisterEventHandler(object, channelName, eventName);
}

void UnregisterEventHandler(const char* channelName, const char* eventName)
{
    ScriptManager& scripts = ScriptManager::Instance();
    if (LuaObject* object = scripts.GetCurrentLuaObject())
        scripts.UnregisterEventHandler(object, channelName, eventName);
}

void SendEvent(const char* channelName, const char* eventName)
{
    const LuaEventArgs* args = GetSendEventArgs();
    if (args == nullptr)
        args = &EmptySendArgs();
    // Fire gets the send buffer itself, not a copy made here.
    if (Event* event = FindNamedEvent(channelName, eventName))
        event->Fire(args->GetBuffer(), args->GetArgsSize());
}

void QueueEvent(const char* channelName, const char* eventName)
{
    const LuaEventArgs* args = GetSendEventArgs();
    if (args == nullptr)
        args = &EmptySendArgs();
    Event* event = FindNamedEvent(channelName, eventName);
    if (event == nullptr)
        return;
    EventSystem& events = EventSystem::Instance();
    const uint32_t size = args->GetArgsSize();
    // Reserve, fill and commit belong together: the reservation returns room for size bytes inside
    // the queue, the arguments are copied there so that later changes to the send buffer do not
    // reach the queued event, and the commit completes it. A refused reservation returns before
    // the commit.
    void* payload = events.ReserveQueuedEvent(event, size);
    if (payload == nullptr)
        return;
    // An event without arguments is still queued; there is just nothing to copy.
    if (size > 0)
        std::memcpy(payload, args->GetBuffer(), size);
    events.CommitQueuedEvent();
}

void AddLuaObjectDependency(const char* luaAssetName)
{
    ScriptManager& scripts = ScriptManager::Instance();
    const char* chunk = scripts.GetCurrentFunctionName();
    if (chunk == nullptr || luaAssetName == nullptr)
        return;
    // The dependency is recorded under the script's name, which is the chunk name up to the first
    // "_Chunk": "Door_Chunk" gives "Door". A name without that text is used whole. The cut needs a
    // writable copy, since the manager's string is const.
    char running[ScriptManager::ChunkNameSize];
    StringCopy(running, chunk, sizeof(running));
    if (char* cut = std::strstr(running, "_Chunk"))
        *cut = '\0';
    scripts.AddScriptDependency(running, luaAssetName);
}

void SetWorldGravity(const Vector& gravity)
{
    SceneManager& scene = SceneManager::Instance();
    // Set before the type lookup, so the scene's gravity changes even when the model type is not
    // registered and no model is visited.
    scene.SetGravity(gravity);
    EntityTypeFactory* models = nullptr;
    if (!EntityTypeRegistry::Find(SceneManager::ModelTypeName, models))
        return;
    PointerArray ticking(16);
    scene.GetEntitiesOfType(models, ticking);
    // One lock spans the whole loop, so the models change gravity as a group with respect to other
    // users of the lock. Without a physics service the models are still visited, unlocked; the
    // same pointer decides both lock and unlock, which keeps them paired.
    PhysicsWorldManagerService* physics = PhysicsWorldManagerService::Instance();
    if (physics != nullptr)
        physics->LockWorld();
    ScriptWorldServices& world = ScriptWorldServices::Instance();
    // A listed handle may have no entity; such handles are passed over.
    for (int32_t i = 0; i < ticking.GetSize(); ++i)
        if (Entity* model = static_cast<EntityHandle*>(ticking[i])->GetEntity())
            world.SetModelGravity(model, gravity);
    if (physics != nullptr)
        physics->UnlockWorld();
}

void GetWorldGravity(Vector& out)
{
    if (PhysicsWorldManagerService* physics = PhysicsWorldManagerService::Instance()) {
        physics->LockWorld();
        physics->GetWorldGravity(out);
        physics->UnlockWorld();
    }
}

bool GetRandomSpawnPoint(Vector& out, int32_t spawnGroup)
{
    return SpawnGroups::Instance().PickRandomPoint(spawnGroup, out);
}

EntityHandle* CastCollisionRay(const Vector& start, const Vector& direction, float length, Vector& outHitPoint,
                               Vector& outHitNormal, const char* collisionFilter)
{
    (void)outHitNormal;
    g_lastCollisionBoneName[0] = '\0';
    SceneManager& scene = SceneManager::Instance();
    // The cast leaves its hits with the scene manager, and the first GetNextRayHit after it takes
    // the one to report. Another cast must not come between the two calls.
    if (!scene.CastRayToEntityList(start, direction, length, collisionFilter))
        return nullptr;
    // Needed only as an output argument; the caller does not receive it.
    float distance = 0.0f;
    return scene.GetNextRayHit(outHitPoint, distance);
}

const char* GetLastCollisionBoneName()
{
    return g_lastCollisionBoneName;
}

// The default is for a value that is not found. A value that exists answers through its own
// getter, with no check here of the type it was stored as; the three readers below work the same
// way.
bool GetRegistryBool(const char* path, bool defaultValue)
{
    RegistryValue* value = FindRegistryValue(path);
    return value != nullptr ? value->GetBool() : defaultValue;
}

int32_t GetRegistryInt(const char* path, int32_t defaultValue)
{
    RegistryValue* value = FindRegistryValue(path);
    return value != nullptr ? value->GetInt() : defaultValue;
}

float GetRegistryFloat(const char* path, float defaultValue)
{
    RegistryValue* value = FindRegistryValue(path);
    return value != nullptr ? value->GetFloat() : defaultValue;
}

const char* GetRegistryString(const char* path, const char* defaultValue)
{
    RegistryValue* value = FindRegistryValue(path);
    return value != nullptr ? value->GetString() : defaultValue;
}

} // namespace ScriptGlobals

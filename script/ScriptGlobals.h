#pragma once

#include "core/Vector.h"

#include <cstdint>

class Entity;
class EntityHandle;
class LuaEventArgs;
class StateMachine;

namespace ScriptGlobals {

// Script context, events, world and Registry functions of the script module "Engine". They
// read the current object script and Lua object of the ScriptManager's stacks and answer
// null, false, 0 or the default when the context, entity, channel or value is missing.

// The owner of the current object script; null when none is running.
Entity* GetCurrentEntity();
EntityHandle* GetCurrentEntityHandle();
EntityHandle* GetCurrentCharacterHandle();
EntityHandle* GetCurrentScriptEntityHandle();
StateMachine* GetCurrentStateMachine();
// The top receive buffer (read position reset to the start) / send buffer of the current
// object script; null when none is running.
LuaEventArgs* GetReceiveEventArgs();
LuaEventArgs* GetSendEventArgs();

// Registrations of the current Lua object; nothing when no Lua object is being called.
void RegisterEventHandler(const char* channelName, const char* eventName);
void UnregisterEventHandler(const char* channelName, const char* eventName);
// Fires the event at once / queues it for the frame's flush, with the current send
// arguments as payload (no bytes outside an object script). Nothing for an unknown channel
// or event, or (queued) when the queue refuses.
void SendEvent(const char* channelName, const char* eventName);
void QueueEvent(const char* channelName, const char* eventName);
// Makes the script whose chunk is running depend on the named Lua asset; nothing outside a
// chunk.
void AddLuaObjectDependency(const char* luaAssetName);

// The physics world's gravity, set and read under the global physics lock and the world's
// lock; GetWorldGravity leaves out untouched without a world.
void SetWorldGravity(const Vector& gravity);
void GetWorldGravity(Vector& out);
// A random point of the spawn group; false when the group has none.
bool GetRandomSpawnPoint(Vector& out, int32_t spawnGroup = 0);
// Entity-list cast from start along direction over length with a collision filter (layer
// names); the nearest entity's handle and hit point, or null (outputs untouched). The hit
// normal is left as it is: the entity-list cast reports none.
EntityHandle* CastCollisionRay(const Vector& start, const Vector& direction, float length, Vector& outHitPoint,
                               Vector& outHitNormal, const char* collisionFilter = "All");
// The bone name of the last CastCollisionRay hit (empty when none).
const char* GetLastCollisionBoneName();

// Registry readers of a full path "Key\\Path\\Value": the default for a missing value or a
// path without a backslash. Paths are cut to 255 characters.
bool GetRegistryBool(const char* path, bool defaultValue = false);
int32_t GetRegistryInt(const char* path, int32_t defaultValue = 0);
float GetRegistryFloat(const char* path, float defaultValue = 0.0f);
const char* GetRegistryString(const char* path, const char* defaultValue = nullptr);

} // namespace ScriptGlobals

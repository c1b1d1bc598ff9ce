// Global functions: ray casts, distances, gravity, spawn points, the trigger lock, Registry
// values and the input devices and actions.

%{
#include "characters/Player.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "engine/entity/EntityHandle.h"
#include "input/InputManager.h"
#include "script/ScriptCamera.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptGlobalsInput.h"
#include "script/ScriptGlobalsMath.h"

// A spawn group number reaches the wrappers as a record of its own that scripts cannot make:
// a number is refused where one is expected.
struct ScriptSpawnGroupId
{
    int32_t m_value;
};
#define SpawnGroupId ScriptSpawnGroupId

namespace EngineCommands {

constexpr int32_t SpawnGroupCount = 7;
constexpr int32_t PadDevices = 1;
constexpr int32_t KeyboardDevices = 2;
constexpr int32_t MouseDevices = 4;

EntityHandle* CastCollisionRay(Vector const& from, Vector const& direction, float const length, Vector* hitPoint,
                               Vector* hitNormal, char const* layers)
{
    Vector point = hitPoint != nullptr ? *hitPoint : Vector::ZeroVector;
    Vector normal = hitNormal != nullptr ? *hitNormal : Vector::ZeroVector;
    EntityHandle* hit = ScriptGlobals::CastCollisionRay(from, direction, length, point, normal,
                                                        layers != nullptr ? layers : "All");
    if (hit != nullptr && hitPoint != nullptr)
        *hitPoint = point;
    if (hit != nullptr && hitNormal != nullptr)
        *hitNormal = normal;
    return hit;
}

EntityHandle* CastCollisionRay(Vector const& from, Vector const& direction, float const length, Vector* hitPoint,
                               Vector* hitNormal)
{
    return CastCollisionRay(from, direction, length, hitPoint, hitNormal, "All");
}

char const* GetLastCollisionBoneName()
{
    return ScriptGlobals::GetLastCollisionBoneName();
}

float GetDistanceBetween(Entity* a, Entity* b)
{
    return ScriptGlobals::GetDistanceBetween(a, b);
}

float GetDistanceSquaredBetween(Entity* a, Entity* b)
{
    return ScriptGlobals::GetDistanceSquaredBetween(a, b);
}

float GetDistanceToPoint(Entity* entity, Vector const& point)
{
    return ScriptGlobals::GetDistanceToPoint(entity, point);
}

float GetDistanceSquaredToPoint(Entity* entity, Vector const& point)
{
    return ScriptGlobals::GetDistanceSquaredToPoint(entity, point);
}

void GetMatrixPointingAtEntity(Matrix* out, Entity* target, Entity* source)
{
    if (out != nullptr)
        ScriptGlobals::GetMatrixPointingAtEntity(*out, target, source);
}

bool IsSameEntityHandle(EntityHandle* a, EntityHandle* b)
{
    return a != nullptr && b != nullptr && a->GetID() == b->GetID();
}

void SetWorldGravity(Vector const& gravity)
{
    ScriptGlobals::SetWorldGravity(gravity);
}

void GetWorldGravity(Vector* out)
{
    if (out != nullptr)
        ScriptGlobals::GetWorldGravity(*out);
}

// A group outside the seven lists has no point.
bool GetRandomSpawnPoint(Vector* out, SpawnGroupId group)
{
    if (out == nullptr || group.m_value < 0 || group.m_value >= SpawnGroupCount)
        return false;
    return ScriptGlobals::GetRandomSpawnPoint(*out, group.m_value);
}

bool GetRandomSpawnPoint(Vector* out)
{
    return out != nullptr && ScriptGlobals::GetRandomSpawnPoint(*out, 0);
}

void SetTriggerLock(bool locked)
{
    ScriptGlobals::SetTriggerLock(locked);
}

void SetRegistryValueInt(RegistryHandle* value, int number)
{
    if (value != nullptr)
        value->SetInt(number);
}

void SetRegistryValueBOOL(RegistryHandle* value, bool flag)
{
    if (value != nullptr)
        value->SetBool(flag);
}

void SetRegistryValueFloat(RegistryHandle* value, float number)
{
    if (value != nullptr)
        value->SetFloat(number);
}

void SetRegistryValueString(RegistryHandle* value, char* text)
{
    if (value != nullptr)
        value->SetString(text != nullptr ? text : "");
}

void GetNoiseVector(Vector* out, Vector in)
{
    if (out != nullptr)
        ScriptGlobals::GetNoiseVector(*out, in);
}

bool RayIntersectsOBB(Vector* centre, Vector* halfExtents, Vector& start, Vector& end, Matrix* toBox)
{
    if (centre == nullptr || halfExtents == nullptr || toBox == nullptr)
        return false;
    return ScriptGlobals::RayIntersectsOBB(start, end, *centre, *halfExtents, *toBox);
}

bool GetRegistryBool(char const* path, bool defaultValue)
{
    return ScriptGlobals::GetRegistryBool(path, defaultValue);
}

bool GetRegistryBool(char const* path)
{
    return ScriptGlobals::GetRegistryBool(path, false);
}

int GetRegistryInt(char const* path, int defaultValue)
{
    return ScriptGlobals::GetRegistryInt(path, defaultValue);
}

int GetRegistryInt(char const* path)
{
    return ScriptGlobals::GetRegistryInt(path, 0);
}

float GetRegistryFloat(char const* path, float defaultValue)
{
    return ScriptGlobals::GetRegistryFloat(path, defaultValue);
}

float GetRegistryFloat(char const* path)
{
    return ScriptGlobals::GetRegistryFloat(path, 0.0f);
}

char const* GetRegistryString(char const* path, char const* defaultValue)
{
    return ScriptGlobals::GetRegistryString(path, defaultValue);
}

char const* GetRegistryString(char const* path)
{
    return ScriptGlobals::GetRegistryString(path, nullptr);
}

bool GetRegistryHandleBool(RegistryHandle* value)
{
    return value != nullptr && value->GetBool();
}

int GetRegistryHandleInt(RegistryHandle* value)
{
    return value != nullptr ? value->GetInt() : 0;
}

float GetRegistryHandleFloat(RegistryHandle* value)
{
    return value != nullptr ? value->GetFloat() : 0.0f;
}

char const* GetRegistryHandleString(RegistryHandle* value)
{
    return value != nullptr ? value->GetString() : nullptr;
}

int GetNumJoysticks()
{
    return InputManager::Instance().GetNumAttachedDevices(PadDevices);
}

int GetNumKeyboards()
{
    return InputManager::Instance().GetNumAttachedDevices(KeyboardDevices);
}

int GetNumMice()
{
    return InputManager::Instance().GetNumAttachedDevices(MouseDevices);
}

void SetPointerPosition(int x, int y)
{
    InputManager::Instance().SetPointerPosition(MouseDevices, -1, x, y);
}

void ShowPointer(bool show)
{
    InputManager::Instance().ShowPointer(MouseDevices, -1, show);
}

// No body-tracking input exists.
int GetNaturalInputJointX(int user, int joint)
{
    (void)user, (void)joint;
    return 0;
}

int GetNaturalInputJointY(int user, int joint)
{
    (void)user, (void)joint;
    return 0;
}

int GetNaturalInputJointZ(int user, int joint)
{
    (void)user, (void)joint;
    return 0;
}

int GetNaturalInputJointConfidence(int user, int joint)
{
    (void)user, (void)joint;
    return 0;
}

bool GetInputKeyDown(char const* action, int user)
{
    return ScriptGlobals::GetInputKeyDown(action, user);
}

bool GetInputKeyPressed(char const* action, int user, bool analog)
{
    return ScriptGlobals::GetInputKeyPressed(action, user, analog);
}

bool GetInputKeyPressed(char const* action, int user)
{
    return ScriptGlobals::GetInputKeyPressed(action, user, false);
}

bool GetInputKeyReleased(char const* action, int user)
{
    return ScriptGlobals::GetInputKeyReleased(action, user);
}

float GetPlayerAnalogValueX(char const* action, Player* player)
{
    return ScriptGlobals::GetPlayerAnalogValueX(action, player);
}

float GetPlayerAnalogValueY(char const* action, Player* player)
{
    return ScriptGlobals::GetPlayerAnalogValueY(action, player);
}

bool GetPlayerKeyDown(char const* action, Player* player)
{
    return ScriptGlobals::GetPlayerKeyDown(action, player);
}

bool GetPlayerKeyPressed(char const* action, Player* player, bool analog)
{
    return ScriptGlobals::GetPlayerKeyPressed(action, player, analog);
}

bool GetPlayerKeyPressed(char const* action, Player* player)
{
    return ScriptGlobals::GetPlayerKeyPressed(action, player, false);
}

bool GetPlayerKeyReleased(char const* action, Player* player)
{
    return ScriptGlobals::GetPlayerKeyReleased(action, player);
}

float GetPlayerKeyAnalogValue(char const* action, Player* player)
{
    return ScriptGlobals::GetPlayerKeyAnalogValue(action, player);
}

float GetPlayerKeyDownTime(char const* action, Player* player)
{
    return ScriptGlobals::GetPlayerKeyDownTime(action, player);
}

float GetPlayerKeyUpTime(char const* action, Player* player)
{
    return ScriptGlobals::GetPlayerKeyUpTime(action, player);
}

// Typed views of script entities: null for a handle of another class.
ScriptEntity* CastToScriptEntity(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return entity != nullptr && entity->IsA(ScriptEntity::TypeDescriptor()) ? static_cast<ScriptEntity*>(entity)
                                                                             : nullptr;
}

ScriptedAnimatedModelEntity* CastToScriptedAnimatedModelEntity(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return entity != nullptr && entity->IsA(ScriptedAnimatedModelEntity::TypeDescriptor())
        ? static_cast<ScriptedAnimatedModelEntity*>(entity)
        : nullptr;
}

UIManager* CastToUIManager(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return entity != nullptr && entity->IsA(UIManager::TypeDescriptor()) ? static_cast<UIManager*>(entity) : nullptr;
}

} // namespace EngineCommands
%}

class SpawnGroupId;

namespace EngineCommands {
EntityHandle* CastCollisionRay(Vector const& from, Vector const& direction, float const length, Vector* hitPoint,
                               Vector* hitNormal, char const* layers);
EntityHandle* CastCollisionRay(Vector const& from, Vector const& direction, float const length, Vector* hitPoint,
                               Vector* hitNormal);
char const* GetLastCollisionBoneName();
float GetDistanceBetween(Entity* a, Entity* b);
float GetDistanceSquaredBetween(Entity* a, Entity* b);
float GetDistanceToPoint(Entity* entity, Vector const& point);
float GetDistanceSquaredToPoint(Entity* entity, Vector const& point);
void GetMatrixPointingAtEntity(Matrix* out, Entity* target, Entity* source);
bool IsSameEntityHandle(EntityHandle* a, EntityHandle* b);
void SetWorldGravity(Vector const& gravity);
void GetWorldGravity(Vector* out);
bool GetRandomSpawnPoint(Vector* out, SpawnGroupId group);
bool GetRandomSpawnPoint(Vector* out);
void SetTriggerLock(bool locked);
void SetRegistryValueInt(RegistryHandle* value, int number);
void SetRegistryValueBOOL(RegistryHandle* value, bool flag);
void SetRegistryValueFloat(RegistryHandle* value, float number);
void SetRegistryValueString(RegistryHandle* value, char* text);
void GetNoiseVector(Vector* out, Vector in);
bool RayIntersectsOBB(Vector* centre, Vector* halfExtents, Vector& start, Vector& end, Matrix* toBox);
bool GetRegistryBool(char const* path, bool defaultValue);
bool GetRegistryBool(char const* path);
int GetRegistryInt(char const* path, int defaultValue);
int GetRegistryInt(char const* path);
float GetRegistryFloat(char const* path, float defaultValue);
float GetRegistryFloat(char const* path);
char const* GetRegistryString(char const* path, char const* defaultValue);
char const* GetRegistryString(char const* path);
bool GetRegistryHandleBool(RegistryHandle* value);
int GetRegistryHandleInt(RegistryHandle* value);
float GetRegistryHandleFloat(RegistryHandle* value);
char const* GetRegistryHandleString(RegistryHandle* value);
int GetNumJoysticks();
int GetNumKeyboards();
int GetNumMice();
void SetPointerPosition(int x, int y);
void ShowPointer(bool show);
int GetNaturalInputJointX(int user, int joint);
int GetNaturalInputJointY(int user, int joint);
int GetNaturalInputJointZ(int user, int joint);
int GetNaturalInputJointConfidence(int user, int joint);
bool GetInputKeyDown(char const* action, int user);
bool GetInputKeyPressed(char const* action, int user, bool analog);
bool GetInputKeyPressed(char const* action, int user);
bool GetInputKeyReleased(char const* action, int user);
float GetPlayerAnalogValueX(char const* action, Player* player);
float GetPlayerAnalogValueY(char const* action, Player* player);
bool GetPlayerKeyDown(char const* action, Player* player);
bool GetPlayerKeyPressed(char const* action, Player* player, bool analog);
bool GetPlayerKeyPressed(char const* action, Player* player);
bool GetPlayerKeyReleased(char const* action, Player* player);
float GetPlayerKeyAnalogValue(char const* action, Player* player);
float GetPlayerKeyDownTime(char const* action, Player* player);
float GetPlayerKeyUpTime(char const* action, Player* player);
}
%include "LuaObjects.i"
namespace EngineCommands {
ScriptEntity* CastToScriptEntity(EntityHandle* handle);
ScriptedAnimatedModelEntity* CastToScriptedAnimatedModelEntity(EntityHandle* handle);
UIManager* CastToUIManager(EntityHandle* handle);
}

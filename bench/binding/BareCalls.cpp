/*
 * Lua C functions that check their arguments by hand and then call the engine directly. Objects
 * arrive as userdata holding a BareValue, and Address turns one into a typed pointer by comparing
 * its type record and testing a bit mask, with no walk through metatables. Wrong arguments mostly
 * end in luaL_error, which does not return, so the code after a check can rely on it. The number a
 * function returns is how many of the values it pushed Lua takes as results.
 */
#include "bench/binding/BareCalls.h"

#include "bindings/IntegerArguments.h"
#include "bindings/ScriptValues.h"
#include "characters/FlightCharacterEntity.h"

#include "core/Matrix.h"
#include "core/Vector.h"
#include "engine/entity/Entity.h"
#include "game/VRLevelStats.h"
#include "gameplay/Projectile.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptGlobalsGame.h"
#include "script/ScriptGlobalsMath.h"

#include <cstring>

namespace {

constexpr uint32_t VectorBit = 1u << 0;
constexpr uint32_t EntityBit = 1u << 1;
constexpr uint32_t ModelEntityBit = 1u << 2;
constexpr uint32_t AnimatedModelEntityBit = 1u << 3;
constexpr uint32_t MatrixBit = 1u << 4;
constexpr uint32_t ProjectileManagerBit = 1u << 5;
constexpr uint32_t ProjectileBit = 1u << 6;
constexpr uint32_t VRLevelStatsBit = 1u << 7;

// The address of a live value of the expected type or of a type in its set; null for anything
// else.
template <typename T> T* Address(lua_State* state, const BareType& expected, uint32_t bit, int index = 1)
{
    // Null for anything that is not userdata, so the type is read only after the null test.
    auto* value = static_cast<const BareValue*>(lua_touserdata(state, index));
    // The exact type passes on the pointer comparison alone; the mask is consulted only for other
    // types. That needs a single BareType object per type, since a copy would have another
    // address.
    if (value == nullptr || (value->m_type != &expected && (value->m_type->m_passesFor & bit) == 0) ||
        !BareIsLive(*value))
        return nullptr;
    // The address is stored untyped, so no base-class offset is applied here: an object of a
    // derived type must have its T part at the very start.
    return static_cast<T*>(value->m_address);
}

} // namespace

const BareType BareVectorType = {VectorBit};
const BareType BareMatrixType = {MatrixBit};
const BareType BareEntityType = {EntityBit};
// The mask holds the type's own bit and those of the types it can stand in for. Here bits 3, 2 and
// 1 are set, so a call that wants an Entity tests bit 1 and accepts an animated model entity too.
const BareType BareAnimatedModelEntityType = {AnimatedModelEntityBit | ModelEntityBit | EntityBit};
const BareType BareProjectileManagerType = {ProjectileManagerBit | EntityBit};
const BareType BareProjectileType = {ProjectileBit};
const BareType BareVRLevelStatsType = {VRLevelStatsBit};

int BareVectorGetX(lua_State* state)
{
    const Vector* v = Address<Vector>(state, BareVectorType, VectorBit);
    if (v == nullptr)
        return luaL_error(state, "no vector");
    lua_pushnumber(state, v->GetX());
    return 1;
}

int BareEntityGetTickOrder(lua_State* state)
{
    const Entity* entity = Address<Entity>(state, BareEntityType, EntityBit);
    if (entity == nullptr)
        return luaL_error(state, "no entity");
    lua_pushnumber(state, entity->GetTickOrder());
    return 1;
}

int BareTransform(lua_State* state)
{
    if (lua_gettop(state) != 3)
        return luaL_error(state, "three arguments");
    // A null out can mean nil, which is allowed, or a value of the wrong type, which is not. The
    // second nil test below tells them apart.
    Vector* out = lua_isnil(state, 1) ? nullptr : Address<Vector>(state, BareVectorType, VectorBit, 1);
    const Vector* v = Address<Vector>(state, BareVectorType, VectorBit, 2);
    const Matrix* m = Address<Matrix>(state, BareMatrixType, MatrixBit, 3);
    if ((out == nullptr && !lua_isnil(state, 1)) || v == nullptr || m == nullptr)
        return luaL_error(state, "a vector, a vector and a matrix");
    // The result goes straight into the script's own vector, so nothing is returned. With nil as
    // the first argument there is nowhere to write and the call is left out.
    if (out != nullptr)
        ScriptGlobals::Transform(*out, *v, *m);
    return 0;
}

int BareGetRegistryInt(lua_State* state)
{
    // Lua counts numbers as strings and numeric strings as numbers in these tests, so a path of 5
    // or a fallback of "12" passes and is converted below.
    if (lua_gettop(state) != 2 || !lua_isstring(state, 1) || !lua_isnumber(state, 2))
        return luaL_error(state, "a path and a number");
    // The cast drops the fraction, so 2.9 becomes 2; the number has to fit in 32 bits.
    const int32_t fallback = static_cast<int32_t>(lua_tonumber(state, 2));
    lua_pushnumber(state, static_cast<lua_Number>(ScriptGlobals::GetRegistryInt(lua_tostring(state, 1), fallback)));
    return 1;
}

int BareFireProjectile(lua_State* state)
{
    // The count and the plain values are checked first, the two objects after that, and both
    // failures give the same message.
    if (lua_gettop(state) != 4 || !lua_isstring(state, 2) || !lua_isnumber(state, 4))
        return luaL_error(state, "a manager, a name, a matrix and a number");
    auto* manager = Address<ProjectileManagerEntity>(state, BareProjectileManagerType, ProjectileManagerBit, 1);
    const Matrix* muzzle = Address<Matrix>(state, BareMatrixType, MatrixBit, 3);
    if (manager == nullptr || muzzle == nullptr)
        return luaL_error(state, "a manager, a name, a matrix and a number");
    const auto play = static_cast<int32_t>(lua_tonumber(state, 4));
    lua_pushboolean(state,
                    manager->FireProjectile(lua_tostring(state, 2), muzzle, play, nullptr, nullptr, nullptr, 0.0f));
    return 1;
}

int BareProjectileIndex(lua_State* state)
{
    // Taken before the lookup, while the object is at index 1 and the key is on top of the stack,
    // where lua_rawget expects it.
    const Projectile* projectile = Address<Projectile>(state, BareProjectileType, ProjectileBit, 1);
    // The key among the class's members: upvalue 1 holds each member's name, true for the one
    // this function reads.
    lua_rawget(state, lua_upvalueindex(1));
    // An unknown key or an unusable object gives no result, which the script sees as nil; unlike
    // the other calls, this one raises no error.
    if (projectile == nullptr || !lua_toboolean(state, -1))
        return 0;
    lua_pushnumber(state, projectile->m_adjustedDamage);
    return 1;
}

int BarePlaySound(lua_State* state)
{
    // Only nil is accepted as the second argument, since the call below passes a null pointer in
    // its place.
    if (lua_gettop(state) != 7 || !lua_isstring(state, 1) || !lua_isnil(state, 2))
        return luaL_error(state, "a name, nil and five numbers");
    for (int i = 3; i <= 7; ++i) {
        if (!lua_isnumber(state, i))
            return luaL_error(state, "a name, nil and five numbers");
    }
    const uint32_t handle = ScriptGlobals::PlaySound(
        lua_tostring(state, 1), nullptr, static_cast<int32_t>(lua_tonumber(state, 3)),
        static_cast<float>(lua_tonumber(state, 4)), static_cast<float>(lua_tonumber(state, 5)),
        static_cast<float>(lua_tonumber(state, 6)), static_cast<float>(lua_tonumber(state, 7)));
    lua_pushnumber(state, static_cast<lua_Number>(handle));
    return 1;
}

int BareVRLevelStatsGetXPEarned(lua_State* state)
{
    const VRLevelStats* stats = Address<VRLevelStats>(state, BareVRLevelStatsType, VRLevelStatsBit);
    if (stats == nullptr)
        return luaL_error(state, "no statistics");
    lua_pushnumber(state, static_cast<lua_Number>(stats->GetCounter(VRLevelStats::XPEarned)));
    return 1;
}

namespace {

constexpr uint32_t CharacterBit = 1u << 7;
constexpr uint32_t FlightCharacterBit = 1u << 8;

// The collector of a bare owned matrix.
int BareMatrixCollect(lua_State* state)
{
    auto* value = static_cast<BareValue*>(lua_touserdata(state, 1));
    // Only an owned matrix is freed, and the mark is cleared afterwards so that a second run on
    // the same value does not free it twice.
    if (value != nullptr && value->m_owned != 0) {
        DeleteScriptValue(static_cast<Matrix*>(value->m_address));
        value->m_owned = 0;
    }
    return 0;
}

} // namespace

const BareType BareFlightCharacterEntityType = {FlightCharacterBit | CharacterBit | ModelEntityBit | EntityBit};

int BareGetAnimTreeFloat(lua_State* state)
{
    // The name may be nil but must still be passed, because the count has to be exactly three.
    if (lua_gettop(state) != 3 || !lua_isnumber(state, 2) || !(lua_isstring(state, 3) || lua_isnil(state, 3)))
        return luaL_error(state, "a character, a slot and a name");
    auto* character = Address<CharacterEntity>(state, BareFlightCharacterEntityType, CharacterBit, 1);
    if (character == nullptr)
        return luaL_error(state, "a character, a slot and a name");
    const char* name = lua_tostring(state, 3);
    const int32_t slot = BindingInteger<int32_t>(lua_tonumber(state, 2));
    // lua_tostring gives null for nil, so an empty name stands in for it.
    lua_pushnumber(state, character->GetAnimTreeFloat(slot, name != nullptr ? name : ""));
    return 1;
}

int BareGetBoneMatrix(lua_State* state)
{
    if (lua_gettop(state) != 2 || !(lua_isstring(state, 2) || lua_isnil(state, 2)))
        return luaL_error(state, "a character and a name");
    auto* character = Address<CharacterEntity>(state, BareFlightCharacterEntityType, CharacterBit, 1);
    if (character == nullptr)
        return luaL_error(state, "a character and a name");
    const char* name = lua_tostring(state, 2);
    // The script gets a matrix of its own, so later changes to the bone do not show in it. The
    // userdata made below owns this copy, and BareMatrixCollect frees it.
    Matrix* copy = NewScriptValue<Matrix>();
    if (copy != nullptr)
        *copy = character->GetBoneMatrix(name != nullptr ? name : "");
    auto* value = static_cast<BareValue*>(lua_newuserdata(state, sizeof(BareValue)));
    *value = {&BareMatrixType, copy != nullptr ? 1 : 0, 0, copy};
    // The owned values' metatable, found in the registry as the module finds its own.
    if (luaL_newmetatable(state, "BareOwnedMatrix") != 0) {
        // luaL_newmetatable returns nonzero only when it creates the table, so the collector is
        // set once per state. Either way the table is left on the stack for lua_setmetatable,
        // which pops it and leaves the userdata on top as the result.
        lua_pushcfunction(state, &BareMatrixCollect);
        lua_setfield(state, -2, "__gc");
    }
    lua_setmetatable(state, -2);
    return 1;
}

int BareGetInputAngles(lua_State* state)
{
    if (lua_gettop(state) != 1)
        return luaL_error(state, "one argument");
    const auto* craft = Address<FlightCharacterEntity>(state, BareFlightCharacterEntityType, FlightCharacterBit);
    if (craft == nullptr)
        return luaL_error(state, "no craft");
    const Vector& angles = craft->GetInputAngles();
    // Lua hands the results over in the order they were pushed, so the script receives x, y, z;
    // the count returned must match the pushes.
    lua_pushnumber(state, angles.x);
    lua_pushnumber(state, angles.y);
    lua_pushnumber(state, angles.z);
    return 3;
}

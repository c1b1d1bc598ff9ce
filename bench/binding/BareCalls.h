#pragma once

#include "core/ObjectToken.h"
#include "script/Lua.h"

#include <cstdint>

// The baselines of BindingBench, kept out of its translation unit so the compiler cannot see
// through them: bare lua_CFunctions doing what the bound methods do, on values laid out as
// script values are ({type, owned, token, address}), with the same tests: the value's type
// record is the expected one, or one of a precomputed set of derived types, and the token of
// an object the engine may free still resolves.

// A type record of the bare values: the classes its values pass for, one bit each.
struct BareType
{
    uint32_t m_passesFor;
};

struct BareValue
{
    const BareType* m_type;
    int m_owned;
    // The object's token for a class that has one, else 0 (nothing to check).
    uint32_t m_token;
    void* m_address;
};

// The token a bare value of the object carries: its own, for a class with one.
template <typename T> uint32_t BareTokenOf(const T* object)
{
    if constexpr (requires { object->GetToken(); })
        return object != nullptr ? object->GetToken() : 0;
    else
        return 0;
}

// Whether the value's object is still there: no token to check, or its token resolves.
inline bool BareIsLive(const BareValue& value)
{
    return value.m_token == 0 || ObjectTokenTable::Instance().IsLive(value.m_token);
}

extern const BareType BareVectorType;
extern const BareType BareMatrixType;
extern const BareType BareEntityType;
// Passes for AnimatedModelEntity, ModelEntity and Entity.
extern const BareType BareAnimatedModelEntityType;
extern const BareType BareProjectileManagerType;
extern const BareType BareProjectileType;
extern const BareType BareVRLevelStatsType;

// The x of the Vector at the value's address.
int BareVectorGetX(lua_State* state);
// The tick order of the Entity at the value's address.
int BareEntityGetTickOrder(lua_State* state);
// Transform(out, v, m): three values of their types (the out one may be nil), the point
// through the matrix written into out.
int BareTransform(lua_State* state);
// GetRegistryInt(path, default): a string and a number, the Registry's integer or the default.
int BareGetRegistryInt(lua_State* state);
// manager:FireProjectile(name, muzzle, playFireSound): four arguments, a manager, a string, a
// matrix and a number; the manager's shot without owner, end point or target.
int BareFireProjectile(lua_State* state);
// The "__index" of a projectile value: the key, looked up in upvalue 1 (every member name of
// the class, true for "m_adjustedDamage"), reads the member when it is that one.
int BareProjectileIndex(lua_State* state);
// PlaySound(asset, at, iterations, volume, inner, outer, doppler): a string, nil (no entity)
// and five numbers; the script sound call's handle.
int BarePlaySound(lua_State* state);
// The experience counter of the VRLevelStats at the value's address.
int BareVRLevelStatsGetXPEarned(lua_State* state);

// Passes for FlightCharacterEntity, CharacterEntity, ModelEntity and Entity.
extern const BareType BareFlightCharacterEntityType;
// character:GetAnimTreeFloat(slot, name): a character, a number and a string (nil reads as
// the empty name); the value of the slot's tree.
int BareGetAnimTreeFloat(lua_State* state);
// character:GetBoneMatrix(name): a character and a string; the bone's world matrix as a new
// script value of its own, released by the value's collector.
int BareGetBoneMatrix(lua_State* state);
// craft:GetInputAngles(): one argument, a craft; the three angle inputs as three numbers.
int BareGetInputAngles(lua_State* state);

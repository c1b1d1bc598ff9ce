#pragma once

#include "script/Lua.h"

// The baselines of BindingBench, kept out of its translation unit so the compiler cannot see
// through them: bare lua_CFunctions doing what the bound methods do, on values laid out as
// script values are ({type, owned, address}).
struct BareValue
{
    void* m_type;
    int m_owned;
    void* m_address;
};

// The x of the Vector at the value's address.
int BareVectorGetX(lua_State* state);
// The tick order of the Entity at the value's address.
int BareEntityGetTickOrder(lua_State* state);

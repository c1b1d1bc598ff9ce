#include "bench/binding/BareCalls.h"

#include "core/Vector.h"
#include "engine/entity/Entity.h"

namespace {

template <typename T> T* Address(lua_State* state)
{
    auto* value = static_cast<BareValue*>(lua_touserdata(state, 1));
    return value != nullptr ? static_cast<T*>(value->m_address) : nullptr;
}

} // namespace

int BareVectorGetX(lua_State* state)
{
    const Vector* v = Address<Vector>(state);
    if (v == nullptr)
        return luaL_error(state, "no vector");
    lua_pushnumber(state, v->GetX());
    return 1;
}

int BareEntityGetTickOrder(lua_State* state)
{
    const Entity* entity = Address<Entity>(state);
    if (entity == nullptr)
        return luaL_error(state, "no entity");
    lua_pushnumber(state, entity->GetTickOrder());
    return 1;
}

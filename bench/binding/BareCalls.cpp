#include "bench/binding/BareCalls.h"

#include "core/Vector.h"
#include "engine/entity/Entity.h"

namespace {

constexpr uint32_t VectorBit = 1u << 0;
constexpr uint32_t EntityBit = 1u << 1;
constexpr uint32_t ModelEntityBit = 1u << 2;
constexpr uint32_t AnimatedModelEntityBit = 1u << 3;

// The address of a value of the expected type or of a type in its set; null for anything else.
template <typename T> T* Address(lua_State* state, const BareType& expected, uint32_t bit)
{
    auto* value = static_cast<const BareValue*>(lua_touserdata(state, 1));
    if (value == nullptr || (value->m_type != &expected && (value->m_type->m_passesFor & bit) == 0))
        return nullptr;
    return static_cast<T*>(value->m_address);
}

} // namespace

const BareType BareVectorType = {VectorBit};
const BareType BareEntityType = {EntityBit};
const BareType BareAnimatedModelEntityType = {AnimatedModelEntityBit | ModelEntityBit | EntityBit};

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

#include "bindings/EngineModule.h"

#include "bindings/ModuleTables.h"
#include "script/Lua.h"

#include <string>

namespace {

// Module "__index": a getter of ".get" called without arguments; else nil.
int ModuleIndex(lua_State* L)
{
    if (!lua_getmetatable(L, 1))
        return 0;
    lua_getfield(L, -1, ".get");
    if (!lua_istable(L, -1))
        return 0;
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (!lua_isfunction(L, -1))
        return 0;
    lua_call(L, 0, 1);
    return 1;
}

// Module "__newindex": a setter of ".set" takes the value; any other key is stored in the
// module table itself.
int ModuleNewIndex(lua_State* L)
{
    if (lua_getmetatable(L, 1)) {
        lua_getfield(L, -1, ".set");
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (lua_isfunction(L, -1)) {
                lua_pushvalue(L, 3);
                lua_call(L, 1, 0);
                return 0;
            }
        }
    }
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

// Pushes the function under key of the table at index of the value's metatable, or nothing
// (false) when there is none.
bool PushMember(lua_State* L, int metatable, const char* table, int key)
{
    lua_getfield(L, metatable, table);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushvalue(L, key);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_isfunction(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
}

// Class "__index" of classes with attributes: an attribute getter, then a method, then a
// "__getitem"; else nothing. Base members were copied into the class's own tables, which the
// function holds as its upvalues 1 (".get") and 2 (".fn"). Used for a class whose metatable
// has a "__getitem"; the others take ClassIndexNoItems.
int ClassIndex(lua_State* L)
{
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    // A getter is a C function of the object alone: it runs in this call's frame, with the
    // object as its only argument, and its result is this call's.
    if (lua_CFunction getter = lua_tocfunction(L, -1)) {
        lua_settop(L, 1);
        return getter(L);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2));
    if (lua_isfunction(L, -1))
        return 1;
    lua_pop(L, 1);
    if (!lua_getmetatable(L, 1))
        return 0;
    lua_getfield(L, -1, "__getitem");
    if (lua_iscfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_call(L, 2, 1);
        return 1;
    }
    return 0;
}

// Class "__index" of classes with attributes and no "__getitem": one lookup of the key in the
// table of upvalue 1, made at opening from ".fn" and ".get" (MergeIndexTable), which holds each
// method and, over them, each C getter as a light userdata. The key, at the top, is replaced
// by what it names; a getter runs as in ClassIndex.
int ClassIndexNoItems(lua_State* L)
{
    lua_rawget(L, lua_upvalueindex(1));
    if (void* getter = lua_touserdata(L, -1)) {
        lua_settop(L, 1);
        return reinterpret_cast<lua_CFunction>(getter)(L);
    }
    return 1;
}

// Pushes the one lookup table of ClassIndexNoItems: the functions of ".fn", then the C
// functions of ".get" as light userdata, so a getter wins over a method of the same name.
void PushMergedIndexTable(lua_State* L, int methods, int getters)
{
    lua_newtable(L);
    const int merged = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, methods) != 0) {
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, merged);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pushnil(L);
    while (lua_next(L, getters) != 0) {
        if (lua_CFunction getter = lua_tocfunction(L, -1)) {
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            lua_pushlightuserdata(L, reinterpret_cast<void*>(getter));
            lua_rawset(L, merged);
        } else {
            lua_pop(L, 1);
        }
    }
}

// Class "__newindex": an attribute setter, then a "__setitem"; any other assignment is
// ignored.
int ClassNewIndex(lua_State* L)
{
    if (!lua_getmetatable(L, 1))
        return 0;
    const int metatable = lua_gettop(L);
    if (PushMember(L, metatable, ".set", 2)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
    }
    lua_getfield(L, metatable, "__setitem");
    if (lua_iscfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_call(L, 3, 0);
    }
    return 0;
}

void RawSetField(lua_State* L, int table, const char* key)
{
    lua_pushstring(L, key);
    lua_insert(L, -2);
    lua_rawset(L, table);
}

// The module table holds the commands and constants, the constructors under their class
// names and the statics as "Class_member"; the class tables SWIG made go.
void LayOutModuleTable(lua_State* L, int module, const ModuleTablesView& view)
{
    for (const ModuleClassView& record : view.m_classes) {
        if (record.m_constructor != nullptr)
            lua_pushcfunction(L, record.m_constructor);
        else
            lua_pushnil(L);
        RawSetField(L, module, record.m_name);
        for (const auto& member : record.m_statics) {
            lua_pushcfunction(L, member.second);
            RawSetField(L, module, (std::string(record.m_name) + "_" + member.first).c_str());
        }
    }
    lua_newtable(L);
    const int metatable = lua_gettop(L);
    lua_newtable(L);
    RawSetField(L, metatable, ".get");
    lua_newtable(L);
    RawSetField(L, metatable, ".set");
    lua_pushcfunction(L, &ModuleIndex);
    RawSetField(L, metatable, "__index");
    lua_pushcfunction(L, &ModuleNewIndex);
    RawSetField(L, metatable, "__newindex");
    lua_setmetatable(L, module);
}

// Each class metatable keeps ".type", ".get", ".set", ".fn", "__index", "__newindex" and
// "__gc". A class without attribute getters looks its methods up in ".fn" directly; the
// lookup table of a class with getters is made here, once, from ".fn" and ".get" as they are.
void LayOutClassMetatable(lua_State* L, int metatable)
{
    for (const char* key : {".bases", ".static", "__tostring", "__eq"}) {
        lua_pushnil(L);
        RawSetField(L, metatable, key);
    }
    lua_getfield(L, metatable, ".fn");
    const int methods = lua_gettop(L);
    lua_pushnil(L);
    RawSetField(L, methods, "__disown");

    lua_getfield(L, metatable, ".get");
    lua_pushnil(L);
    const bool hasGetters = lua_next(L, -2) != 0;
    lua_settop(L, methods);
    if (hasGetters) {
        lua_getfield(L, metatable, ".get");
        const int getters = lua_gettop(L);
        lua_getfield(L, metatable, "__getitem");
        const bool hasItems = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (hasItems) {
            lua_pushvalue(L, getters);
            lua_pushvalue(L, methods);
            lua_pushcclosure(L, &ClassIndex, 2);
        } else {
            PushMergedIndexTable(L, methods, getters);
            lua_pushcclosure(L, &ClassIndexNoItems, 1);
        }
        lua_replace(L, methods);
        lua_settop(L, methods);
    }
    RawSetField(L, metatable, "__index");
    lua_pushcfunction(L, &ClassNewIndex);
    RawSetField(L, metatable, "__newindex");
}

void LayOutClassMetatables(lua_State* L, const ModuleTablesView& view)
{
    lua_pushstring(L, "SWIG");
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    const int registry = lua_gettop(L);
    for (const ModuleClassView& record : view.m_classes) {
        lua_pushstring(L, record.m_name);
        lua_rawget(L, registry);
        if (lua_istable(L, -1))
            LayOutClassMetatable(L, lua_gettop(L));
        lua_settop(L, registry);
    }
    lua_pop(L, 1);
}

} // namespace

extern "C" int luaopen_Engine(lua_State* L)
{
    const int top = lua_gettop(L);
    SwigOpenEngine(L);
    const int module = lua_gettop(L);
    ModuleTablesView view;
    DescribeEngineModule(view);
    LayOutModuleTable(L, module, view);
    LayOutClassMetatables(L, view);
    lua_settop(L, top);
    return 1;
}

#pragma once

#include "script/Lua.h"

#include <cstdint>
#include <vector>

// A plain view of the generated tables of the module "Engine": what the opener lays out and
// what the manifest test compares. Names point into the generated tables (static).
struct ModuleClassView
{
    const char* m_name = nullptr;
    // The display text of its type entry ("Vector *").
    const char* m_typeText = nullptr;
    lua_CFunction m_constructor = nullptr;
    bool m_hasDestructor = false;
    std::vector<const char*> m_methods;
    std::vector<const char*> m_attributes;
    std::vector<const char*> m_baseNames;
    // Static members: {name, function}, registered as "Class_member" commands.
    std::vector<std::pair<const char*, lua_CFunction>> m_statics;
};

struct ModuleTypeView
{
    const char* m_mangledName = nullptr;
    const char* m_displayText = nullptr;
    // The class record's name, or null for a bare type.
    const char* m_className = nullptr;
    // The mangled names of the types accepted in its place, itself included.
    std::vector<const char*> m_accepted;
};

struct ModuleConstantView
{
    const char* m_name = nullptr;
    int32_t m_value = 0;
};

struct ModuleTablesView
{
    std::vector<const char*> m_commands;
    std::vector<ModuleTypeView> m_types;
    std::vector<ModuleClassView> m_classes;
    std::vector<ModuleConstantView> m_constants;
};

// Fills the view from the generated tables (defined at the end of the generated wrapper).
void DescribeEngineModule(ModuleTablesView& out);

// Pushes an engine object as a pointer value of the type whose display text is typeText
// ("Entity *"), not owned; false (nothing pushed) when the module has no such type.
bool PushEngineObject(lua_State* state, void* object, const char* typeText);

// The generated opener: registers everything the way SWIG lays it out and leaves the
// globals and the module table on the stack.
extern "C" int SwigOpenEngine(lua_State* state);

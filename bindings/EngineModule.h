#pragma once

struct lua_State;

// Opens the module "Engine" into the state: the generated registration, then the layout
// scripts see. The module table becomes the global "Engine" (holding the commands, the
// constructors "Vector", "Matrix" and "EntityID", the "Class_member" statics and the
// constants), with the globals "swig_type" and "swig_equals" beside it. Leaves the stack as
// it found it; returns 1.
extern "C" int luaopen_Engine(lua_State* state);

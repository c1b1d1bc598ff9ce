#pragma once

#include "script/Lua.h"

// The argument errors of the module's wrappers, pushed as bare messages (no chunk and line
// prefix). The wrappers raise them with lua_error.

// The name a count or type error shows: the part after the last "::" of the wrapper's
// qualified name ("Vector::GetX" shows "GetX", "Vector::Vector" shows "Vector"), except the
// names that keep their qualified form ("EntityID::EntityID").
const char* BindingShortName(const char* qualifiedName);

// "Error in %s expected %d..%d args, got %d" with the short name and the stack's size.
void BindingPushCountError(lua_State* state, const char* qualifiedName, int lowest, int highest);
// "Error in %s (arg %d), expected '%s' got '%s'" with the short name.
void BindingPushTypeError(lua_State* state, const char* qualifiedName, int position, const char* expected,
                          const char* actual);
// The same message for a failed pointer conversion, with the wrapper's full name
// ("Vector_GetX", "new_Matrix") and the expected type entry's display text.
void BindingPushConversionError(lua_State* state, const char* fullName, int position, const char* expected,
                                const char* actual);

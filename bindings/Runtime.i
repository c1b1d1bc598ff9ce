// Conventions every wrapper of the module follows: the error texts without a location
// prefix and with short names, a required object for methods, one wrapper per argument
// count with a dispatcher that tests only where the prototypes differ.

%feature("fastdispatch");
%nodefaultctor;

%header %{
#include "bindings/BindingErrors.h"
#include "bindings/ScriptValues.h"
#include "script/Lua.h"

#undef SWIG_check_num_args
#define SWIG_check_num_args(func_name, a, b)                                                                     \
    if (lua_gettop(L) < a || lua_gettop(L) > b) {                                                                \
        BindingPushCountError(L, func_name, a, b);                                                                \
        goto fail;                                                                                                \
    }
#undef SWIG_fail_arg
#define SWIG_fail_arg(func_name, argnum, type)                                                                    \
    {                                                                                                             \
        BindingPushTypeError(L, func_name, argnum, type, SWIG_Lua_typename(L, argnum));                           \
        goto fail;                                                                                                \
    }
#undef SWIG_fail_ptr
#define SWIG_fail_ptr(func_name, argnum, type)                                                                    \
    {                                                                                                             \
        BindingPushConversionError(L, func_name, argnum, (type && type->str) ? type->str : "void*",               \
                                   SWIG_Lua_typename(L, argnum));                                                 \
        goto fail;                                                                                                \
    }
#undef SWIG_contract_assert
#define SWIG_contract_assert(expr, msg)                                                                           \
    do {                                                                                                          \
        if (!(expr)) {                                                                                            \
            lua_pushstring(L, msg);                                                                               \
            goto fail;                                                                                            \
        }                                                                                                         \
    } while (0)
// The overload messages: the text alone.
#define SWIG_Lua_pusherrstring(L, text) lua_pushstring(L, text)
%}

// The object of a method must be there: nil is refused by the type check.
%typemap(in, checkfn="lua_isuserdata") SWIGTYPE* self %{
    if (!SWIG_IsOK(SWIG_ConvertPtr(L, $input, (void**)&$1, $descriptor, 0))) {
        SWIG_fail_ptr("$symname", $argnum, $descriptor);
    }
%}

%header %{
#include "bindings/ModuleTables.h"

bool PushEngineObject(lua_State* L, void* object, const char* typeText)
{
    swig_type_info* type = SWIG_TypeQuery(typeText);
    if (type == nullptr)
        return false;
    SWIG_NewPointerObj(L, object, type, 0);
    return true;
}
%}

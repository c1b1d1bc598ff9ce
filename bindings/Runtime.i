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
    if (const int bindingArgCount = lua_gettop(L); bindingArgCount < a || bindingArgCount > b) {                  \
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

%header %{
// The object of a method (argument 1) read straight from its value: a full userdata of the
// expected type, or of a type already seen to convert to it at the same address. Null sends
// the wrapper the general way, which also reports the errors.
static bool BindingConvertsInPlace(const swig_type_info* from, const swig_type_info* to);
static void BindingNoteInPlace(const swig_type_info* from, const swig_type_info* to);

static inline void* BindingFastSelf(lua_State* L, const swig_type_info* expected)
{
    if (lua_type(L, 1) != LUA_TUSERDATA)
        return nullptr;
    const auto* value = static_cast<const swig_lua_userdata*>(lua_touserdata(L, 1));
    if (value->type == expected || BindingConvertsInPlace(value->type, expected))
        return value->ptr;
    return nullptr;
}

// After a general conversion of the object: a type whose value kept its address is noted for
// the fast way. A conversion is a fixed offset per pair of types (no virtual bases, checked
// where the wrapper lists its conversions), so one value answers for its whole type.
static inline void BindingLearnSelf(lua_State* L, const swig_type_info* expected, const void* converted)
{
    if (converted == nullptr || lua_type(L, 1) != LUA_TUSERDATA)
        return;
    const auto* value = static_cast<const swig_lua_userdata*>(lua_touserdata(L, 1));
    if (value->ptr == converted)
        BindingNoteInPlace(value->type, expected);
}

// The type test of the object: passes at once when the fast way found it.
#define BindingIsSelf(L, index) (bindingSelf != nullptr || lua_isuserdata(L, index))
%}

// The object of a method must be there: nil is refused by the type test. The fast read runs
// first (before the count check, which it does not affect); the test and the conversion then
// keep their order and texts.
%typemap(arginit, noblock=1) SWIGTYPE* self {
    void* bindingSelf = BindingFastSelf(L, $descriptor);
}
%typemap(in, checkfn="BindingIsSelf") SWIGTYPE* self %{
    if (bindingSelf != nullptr) {
        $1 = static_cast<$1_ltype>(bindingSelf);
    } else if (SWIG_IsOK(SWIG_ConvertPtr(L, $input, (void**)&$1, $descriptor, 0))) {
        BindingLearnSelf(L, $descriptor, $1);
    } else {
        SWIG_fail_ptr("$symname", $argnum, $descriptor);
    }
%}

// Integer arguments, by value or const reference, of every integer and enumeration type:
// one conversion (BindingInteger). An unsigned parameter first refuses a negative number.
%header %{
#include "bindings/IntegerArguments.h"
%}
%typemap(in, checkfn="lua_isnumber") int, short, long, signed char
%{$1 = BindingInteger<$1_ltype>(lua_tonumber(L, $input));%}
%typemap(in, checkfn="lua_isnumber") unsigned int, unsigned short, unsigned long, unsigned char
%{SWIG_contract_assert(!(lua_tonumber(L, $input) < 0), "number must not be negative");
$1 = BindingInteger<$1_ltype>(lua_tonumber(L, $input));%}
%typemap(in, checkfn="lua_isnumber") const int& ($*1_ltype temp), const short& ($*1_ltype temp),
    const long& ($*1_ltype temp), const signed char& ($*1_ltype temp)
%{temp = BindingInteger<$*1_ltype>(lua_tonumber(L, $input));
$1 = &temp;%}
%typemap(in, checkfn="lua_isnumber") const unsigned int& ($*1_ltype temp), const unsigned short& ($*1_ltype temp),
    const unsigned long& ($*1_ltype temp), const unsigned char& ($*1_ltype temp)
%{SWIG_contract_assert(!(lua_tonumber(L, $input) < 0), "number must not be negative");
temp = BindingInteger<$*1_ltype>(lua_tonumber(L, $input));
$1 = &temp;%}
%typemap(in, checkfn="lua_isnumber") enum SWIGTYPE
%{$1 = static_cast<$1_ltype>(BindingInteger<int>(lua_tonumber(L, $input)));%}
%typemap(in, checkfn="lua_isnumber") const enum SWIGTYPE& ($basetype temp)
%{temp = static_cast<$basetype>(BindingInteger<int>(lua_tonumber(L, $input)));
$1 = &temp;%}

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

// Conventions every wrapper of the module follows: the error texts without a location
// prefix and with short names, a required object for methods, one wrapper per argument
// count with a dispatcher that tests only where the prototypes differ.

%feature("fastdispatch");
%nodefaultctor;

%header %{
#include "bindings/BindingErrors.h"
#include "bindings/ScriptValues.h"
#include "script/Lua.h"
#include "script/LuaFullUserdata.h"

#undef SWIG_check_num_args
#define SWIG_check_num_args(func_name, a, b)                                                                     \
    if (const int bindingArgCount = lua_gettop(L); bindingArgCount < a || bindingArgCount > b) {                  \
        BindingPushCountError(L, func_name, a, b);                                                                \
        goto fail;                                                                                                \
    }
#undef SWIG_fail_arg
#define SWIG_fail_arg(func_name, argnum, type)                                                                    \
    {                                                                                                             \
        BindingPushTypeError(L, func_name, argnum, type, BindingTypename(L, argnum));                             \
        goto fail;                                                                                                \
    }
#undef SWIG_fail_ptr
#define SWIG_fail_ptr(func_name, argnum, type)                                                                    \
    {                                                                                                             \
        BindingPushConversionError(L, func_name, argnum, (type && type->str) ? type->str : "void*",               \
                                   BindingTypename(L, argnum));                                                   \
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
#include "core/ObjectToken.h"
#include "engine/entity/Entity.h"

#include <cstddef>
#include <type_traits>

// Every pointer value of the module carries, beside the address, the token of what keeps the
// address valid: the object's own for a type whose objects the engine frees (entities, entity
// handles and every other class with a token: BindingTokenOf), the token of the value it was
// read from for an address inside that object (what a method or field of a checked object
// returns), and 0 for a value that needs none (script-owned copies, objects as old as the
// module). The address is used only while the token resolves: once the object is gone the
// value reads as nil everywhere (a required object refuses it with the nil message, an
// optional one passes null), and an object made later at the same address is never reached
// through it. The test is an index and a generation compare. The token sits in the padding
// after the owned flag, so a value is as large as SWIG's own.
struct BindingValue
{
    swig_type_info* m_type;
    int m_own;
    uint32_t m_token;
    void* m_ptr;
};
static_assert(sizeof(BindingValue) == sizeof(swig_lua_userdata) &&
                  offsetof(BindingValue, m_type) == offsetof(swig_lua_userdata, type) &&
                  offsetof(BindingValue, m_own) == offsetof(swig_lua_userdata, own) &&
                  offsetof(BindingValue, m_ptr) == offsetof(swig_lua_userdata, ptr),
              "a module value is laid out as SWIG's");

// Whether the objects of the type carry tokens of their own, and the token of the object at an
// address of that type (noted at opening, InPlaceConversions.inc).
static bool BindingIsCheckedType(const swig_type_info* type);
static uint32_t BindingTokenOf(const swig_type_info* type, void* address);
static void BindingFindEntityTypes();

static inline bool BindingIsEndedValue(const swig_lua_userdata* value)
{
    const uint32_t token = reinterpret_cast<const BindingValue*>(value)->m_token;
    return token != 0 && !ObjectTokenTable::Instance().IsLive(token);
}

// Whether the value at index is a full userdata the size of a module value.
static inline bool BindingIsModuleValue(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TUSERDATA && lua_objlen(L, index) == sizeof(BindingValue);
}

// True for a value at index whose object has gone.
static inline bool BindingIsEndedEntity(lua_State* L, int index)
{
    return BindingIsModuleValue(L, index) &&
        BindingIsEndedValue(static_cast<const swig_lua_userdata*>(lua_touserdata(L, index)));
}

// The token of the value at index (the object of a method), 0 for anything else.
static inline uint32_t BindingValueToken(lua_State* L, int index)
{
    return BindingIsModuleValue(L, index) ? static_cast<const BindingValue*>(lua_touserdata(L, index))->m_token : 0;
}

// The actual type the argument errors name: "nil" for an ended value.
static const char* BindingTypename(lua_State* L, int index)
{
    return BindingIsEndedEntity(L, index) ? "nil" : SWIG_Lua_typename(L, index);
}

// The collector of an owned value of a type without a class record (a BOOL copy): the plain
// free of the record.
static int BindingFreeBareValue(lua_State* L)
{
    auto* value = static_cast<swig_lua_userdata*>(lua_touserdata(L, 1));
    if (value != nullptr && value->own != 0 && value->ptr != nullptr) {
        ScriptValueAllocator::Instance().Free(value->ptr);
        value->ptr = nullptr;
        value->own = 0;
    }
    return 0;
}

// Gives the value on the top of the stack the metatable of owned bare values, made once per state.
static void BindingSetBareMetatable(lua_State* L)
{
    static const char key[] = "BindingBareValue";
    lua_pushstring(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushstring(L, "__gc");
        lua_pushcfunction(L, &BindingFreeBareValue);
        lua_rawset(L, -3);
        lua_pushstring(L, key);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_setmetatable(L, -2);
}

// A value as SWIG lays it out, with the token; owned bare values get their collector unless
// bareCollector is false.
static void BindingPushValue(lua_State* L, void* ptr, swig_type_info* type, int own, uint32_t token, bool bareCollector)
{
    auto* value = static_cast<BindingValue*>(lua_newuserdata(L, sizeof(BindingValue)));
    value->m_type = type;
    value->m_own = own;
    value->m_ptr = ptr;
    value->m_token = token;
    SWIG_Lua_AddMetatable(L, type);
    if (bareCollector && own != 0 && type != nullptr && type->clientdata == nullptr)
        BindingSetBareMetatable(L);
}

// Every pointer value the module pushes. inner: the value is read from the object of a method
// (argument 1), so an address of a type without tokens of its own lives as long as that
// object. An object of a checked type without a token (the table is full) reads as nil.
static void BindingNewPointerObj(lua_State* L, void* ptr, swig_type_info* type, int own, bool inner)
{
    if (ptr == nullptr) {
        lua_pushnil(L);
        return;
    }
    uint32_t token = 0;
    if (BindingIsCheckedType(type)) {
        token = BindingTokenOf(type, ptr);
        if (token == 0) {
            lua_pushnil(L);
            return;
        }
    } else if (inner && own == 0) {
        token = BindingValueToken(L, 1);
    }
    BindingPushValue(L, ptr, type, own, token, true);
}

// Whether the wrapper being compiled is a method: the object typemap declares its own.
static constexpr bool bindingIsMethod = false;

// Every pointer conversion of the module: an ended value converts as nil where its type is
// accepted, and fails like any value of another type where it is not; so does a userdata that
// is not the size of a module value.
static int BindingConvertPtr(lua_State* L, int index, void** ptr, swig_type_info* type, int flags)
{
    // A userdata of another size is not one of the module's values, whatever its bytes say.
    if (lua_type(L, index) == LUA_TUSERDATA && !BindingIsModuleValue(L, index))
        return SWIG_ERROR;
    if (BindingIsEndedEntity(L, index)) {
        *ptr = nullptr;
        const auto* value = static_cast<const swig_lua_userdata*>(lua_touserdata(L, index));
        if (type != nullptr && value->type != type && SWIG_TypeCheckStruct(value->type, type) == nullptr)
            return SWIG_ERROR;
        return (flags & SWIG_POINTER_NO_NULL) != 0 ? SWIG_NullReferenceError : SWIG_OK;
    }
    return SWIG_Lua_ConvertPtr(L, index, ptr, type, flags);
}

#undef SWIG_NewPointerObj
#define SWIG_NewPointerObj(L, ptr, type, owner) BindingNewPointerObj(L, (void*)(ptr), type, owner, bindingIsMethod)
#undef SWIG_ConvertPtr
#define SWIG_ConvertPtr(L, idx, ptr, type, flags) BindingConvertPtr(L, idx, ptr, type, flags)

// The object of a method (argument 1), or any other object argument, read straight from its
// value: a full userdata the size of a module value, of the expected type, or of a type already seen to convert to it at
// the same address, whose object has not gone. Null sends the wrapper the general way, which
// also reports the errors. Each wrapper keeps the last type that passed in place (seen), so a
// repeated call on the same derived type skips the table.
static bool BindingConvertsInPlace(const swig_type_info* from, const swig_type_info* to);
static void BindingNoteInPlace(const swig_type_info* from, const swig_type_info* to);

template <typename T>
[[gnu::always_inline]] static inline void* BindingFastArg(lua_State* L, int index, const swig_type_info* expected,
                                                          const swig_type_info*& seen)
{
    const auto* value = static_cast<const swig_lua_userdata*>(LuaFullUserdataAt(L, index, sizeof(BindingValue)));
    if (value == nullptr)
        return nullptr;
    if (value->type != expected && value->type != seen) {
        if (!BindingConvertsInPlace(value->type, expected))
            return nullptr;
        seen = value->type;
    }
    return BindingIsEndedValue(value) ? nullptr : value->ptr;
}

template <typename T>
[[gnu::always_inline]] static inline void* BindingFastSelf(lua_State* L, const swig_type_info* expected, const swig_type_info*& seen)
{
    return BindingFastArg<T>(L, 1, expected, seen);
}

// After a general conversion of an argument: a type whose value kept its address is noted for
// the fast way. A conversion is a fixed offset per pair of types (no virtual bases, checked
// where the wrapper lists its conversions), so one value answers for its whole type.
static inline void BindingLearnArg(lua_State* L, int index, const swig_type_info* expected, const void* converted)
{
    if (converted == nullptr || lua_type(L, index) != LUA_TUSERDATA)
        return;
    const auto* value = static_cast<const swig_lua_userdata*>(lua_touserdata(L, index));
    if (value->ptr == converted)
        BindingNoteInPlace(value->type, expected);
}

static inline void BindingLearnSelf(lua_State* L, const swig_type_info* expected, const void* converted)
{
    BindingLearnArg(L, 1, expected, converted);
}

// The type test of the object: passes at once when the fast way found it; an ended entity
// value fails as nil does.
#define BindingIsSelf(L, index) (bindingSelf != nullptr || (lua_isuserdata(L, index) && !BindingIsEndedEntity(L, index)))
// The type tests of other object arguments: a pointer takes a userdata or nil, a reference a
// userdata; a value the fast way found passes at once.
#define BindingIsPointerArg(L, index) (bindingFast##index != nullptr || SWIG_isptrtype(L, index))
#define BindingIsReferenceArg(L, index) (bindingFast##index != nullptr || lua_isuserdata(L, index))
%}

%init %{
    BindingFindEntityTypes();
%}

// Object arguments other than the method's object take the fast way first as well, read before
// the checks (as the object is) so that a value found there skips its type test; each
// wrapper's argument keeps its own last type. nil and every other value go the general way.
// In this module an argument's number is its Lua stack index.
%typemap(arginit, noblock=1) SWIGTYPE*, SWIGTYPE& {
    static const swig_type_info* bindingSeen$argnum = nullptr;
    void* bindingFast$argnum = BindingFastArg<$*1_ltype>(L, $argnum, $descriptor, bindingSeen$argnum);
}
// Texts are strings, not objects.
%typemap(arginit) char*, const char*, char const*, char*&, const char*& ""
// A pointer member's setter disowns the script object it is given ($disown).
%typemap(in, checkfn="BindingIsPointerArg") SWIGTYPE*
%{
  if (bindingFast$argnum != nullptr) {
    $1 = static_cast<$1_ltype>(bindingFast$argnum);
    if ((($disown) & SWIG_POINTER_DISOWN) != 0)
      static_cast<swig_lua_userdata*>(lua_touserdata(L, $input))->own = 0;
  } else if (SWIG_IsOK(SWIG_ConvertPtr(L, $input, (void**)&$1, $descriptor, $disown))) {
    BindingLearnArg(L, $input, $descriptor, $1);
  } else {
    SWIG_fail_ptr("$symname", $argnum, $descriptor);
  }
%}

// A class passed by reference or by value needs its object: an ended entity value, which
// reads as nil, is refused as nil is.
%typemap(in, checkfn="BindingIsReferenceArg") SWIGTYPE&
%{
  if (bindingFast$argnum != nullptr) {
    $1 = static_cast<$1_ltype>(bindingFast$argnum);
  } else if (SWIG_IsOK(SWIG_ConvertPtr(L, $input, (void**)&$1, $descriptor, SWIG_POINTER_NO_NULL))) {
    BindingLearnArg(L, $input, $descriptor, $1);
  } else {
    SWIG_fail_ptr("$symname", $argnum, $descriptor);
  }
%}
%typemap(in, checkfn="lua_isuserdata") SWIGTYPE ($&ltype argp)
%{
  if (!SWIG_IsOK(SWIG_ConvertPtr(L, $input, (void**)&argp, $&descriptor, SWIG_POINTER_NO_NULL))) {
    SWIG_fail_ptr("$symname", $argnum, $&descriptor);
  }
  $1 = *argp;
%}

// The object of a method must be there: nil is refused by the type test. The fast read runs
// first (before the count check, which it does not affect); the test and the conversion then
// keep their order and texts.
%typemap(arginit, noblock=1) SWIGTYPE* self {
    constexpr bool bindingIsMethod = true;
    static const swig_type_info* bindingSelfSeen = nullptr;
    void* bindingSelf = BindingFastSelf<$*1_ltype>(L, $descriptor, bindingSelfSeen);
}
%typemap(in, checkfn="BindingIsSelf") SWIGTYPE* self %{
    if (bindingSelf != nullptr) {
        $1 = static_cast<$1_ltype>(bindingSelf);
    } else if (SWIG_IsOK(SWIG_ConvertPtr(L, $input, (void**)&$1, $descriptor, 0)) && $1 != nullptr) {
        BindingLearnSelf(L, $descriptor, $1);
    } else {
        SWIG_fail_ptr("$symname", $argnum, $descriptor);
    }
%}

// Number arguments (integers, enumerations and floats, by value or const reference) are read
// once: the type test keeps the number it read (bindingNumber<index>) for the conversion.
%header %{
// lua_isnumber's answer, with the number read on the way; 0 is the only reading that needs
// the test itself (a non-number reads as 0).
static inline bool BindingReadNumber(lua_State* L, int index, lua_Number& number)
{
    number = lua_tonumber(L, index);
    return number != 0 || lua_isnumber(L, index);
}
#define BindingIsNumberArg(L, index) BindingReadNumber(L, index, bindingNumber##index)
%}
%typemap(arginit, noblock=1) int, short, long, signed char, unsigned int, unsigned short, unsigned long,
    unsigned char, enum SWIGTYPE, float, double, const int&, const short&, const long&, const signed char&,
    const unsigned int&, const unsigned short&, const unsigned long&, const unsigned char&,
    const enum SWIGTYPE&, const float&, const double& {
    lua_Number bindingNumber$argnum = 0;
}

// Integer arguments, by value or const reference, of every integer and enumeration type:
// one conversion (BindingInteger). An unsigned parameter first refuses a negative number.
%header %{
#include "bindings/IntegerArguments.h"
%}
%typemap(in, checkfn="BindingIsNumberArg") int, short, long, signed char
%{$1 = BindingInteger<$1_ltype>(bindingNumber$argnum);%}
%typemap(in, checkfn="BindingIsNumberArg") unsigned int, unsigned short, unsigned long, unsigned char
%{SWIG_contract_assert(!(bindingNumber$argnum < 0), "number must not be negative");
$1 = BindingInteger<$1_ltype>(bindingNumber$argnum);%}
%typemap(in, checkfn="BindingIsNumberArg") const int& ($*1_ltype temp), const short& ($*1_ltype temp),
    const long& ($*1_ltype temp), const signed char& ($*1_ltype temp)
%{temp = BindingInteger<$*1_ltype>(bindingNumber$argnum);
$1 = &temp;%}
%typemap(in, checkfn="BindingIsNumberArg") const unsigned int& ($*1_ltype temp), const unsigned short& ($*1_ltype temp),
    const unsigned long& ($*1_ltype temp), const unsigned char& ($*1_ltype temp)
%{SWIG_contract_assert(!(bindingNumber$argnum < 0), "number must not be negative");
temp = BindingInteger<$*1_ltype>(bindingNumber$argnum);
$1 = &temp;%}
%typemap(in, checkfn="BindingIsNumberArg") enum SWIGTYPE
%{$1 = static_cast<$1_ltype>(BindingInteger<int>(bindingNumber$argnum));%}
%typemap(in, checkfn="BindingIsNumberArg") const enum SWIGTYPE& ($basetype temp)
%{temp = static_cast<$basetype>(BindingInteger<int>(bindingNumber$argnum));
$1 = &temp;%}
%typemap(in, checkfn="BindingIsNumberArg") float, double
%{$1 = ($1_ltype)bindingNumber$argnum;%}
%typemap(in, checkfn="BindingIsNumberArg") const float& ($*1_ltype temp), const double& ($*1_ltype temp)
%{temp = ($*1_ltype)bindingNumber$argnum;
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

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

#include <type_traits>

// A value of an entity type (Entity or a class derived from it) carries the entity's token
// beside its address. The address is used only while the token resolves: once the entity is
// destroyed the value reads as nil everywhere (a required object refuses it with the nil
// message, an optional one passes null), and an entity made later at the same address is
// never reached through it.
struct BindingEntityValue
{
    swig_lua_userdata m_value;
    uint32_t m_token;
};

// Whether values of the type are entity values: the type of a class C++ derives from Entity
// (noted at opening, InPlaceConversions.inc); and the Entity at a value's address of such a type.
static bool BindingIsEntityType(const swig_type_info* type);
static const Entity* BindingEntityOf(const swig_type_info* type, void* address);
static void BindingFindEntityTypes();

// Whether the entity of an entity value still exists.
static inline bool BindingIsLiveEntityValue(const swig_lua_userdata* value)
{
    return ObjectTokenTable::Instance().IsLive(reinterpret_cast<const BindingEntityValue*>(value)->m_token,
                                               ObjectType::Entity);
}

static inline bool BindingIsEndedValue(const swig_lua_userdata* value)
{
    return BindingIsEntityType(value->type) && !BindingIsLiveEntityValue(value);
}

// True for a value at index whose entity has been destroyed.
static inline bool BindingIsEndedEntity(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TUSERDATA &&
        BindingIsEndedValue(static_cast<const swig_lua_userdata*>(lua_touserdata(L, index)));
}

// The actual type the argument errors name: "nil" for an ended entity value.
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
        GetScriptValueAllocator().Free(value->ptr);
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

// Every pointer value the module pushes: entity values with their token, owned bare values
// with their collector, others as SWIG makes them.
static void BindingNewPointerObj(lua_State* L, void* ptr, swig_type_info* type, int own)
{
    if (ptr == nullptr || !BindingIsEntityType(type)) {
        SWIG_Lua_NewPointerObj(L, ptr, type, own);
        if (own != 0 && ptr != nullptr && type != nullptr && type->clientdata == nullptr)
            BindingSetBareMetatable(L);
        return;
    }
    const Entity* entity = BindingEntityOf(type, ptr);
    auto* value = static_cast<BindingEntityValue*>(lua_newuserdata(L, sizeof(BindingEntityValue)));
    value->m_value.type = type;
    value->m_value.own = own;
    value->m_value.ptr = ptr;
    value->m_token = entity->GetToken();
    SWIG_Lua_AddMetatable(L, type);
}

// Every pointer conversion of the module: an ended entity value converts as nil where its
// type is accepted, and fails like any value of another type where it is not.
static int BindingConvertPtr(lua_State* L, int index, void** ptr, swig_type_info* type, int flags)
{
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
#define SWIG_NewPointerObj(L, ptr, type, owner) BindingNewPointerObj(L, (void*)(ptr), type, owner)
#undef SWIG_ConvertPtr
#define SWIG_ConvertPtr(L, idx, ptr, type, flags) BindingConvertPtr(L, idx, ptr, type, flags)

// The object of a method (argument 1), or any other object argument, read straight from its value: a full userdata of the
// expected type, or of a type already seen to convert to it at the same address, and for an
// entity value one whose entity still exists. Null sends the wrapper the general way, which
// also reports the errors. Each wrapper keeps the last type that passed in place (seen), so a
// repeated call on the same derived type skips the table. T is the class of the method: a
// value of its own type record is an entity value exactly when T is an entity class, and one
// of another type converts to T, so it is an entity value when T is one; only a method of a
// base of Entity asks the value's type.
static bool BindingConvertsInPlace(const swig_type_info* from, const swig_type_info* to);
static void BindingNoteInPlace(const swig_type_info* from, const swig_type_info* to);

template <typename T>
[[gnu::always_inline]] static inline void* BindingFastArg(lua_State* L, int index, const swig_type_info* expected,
                                   const swig_type_info*& seen)
{
    constexpr bool entityClass = std::is_base_of_v<Entity, T>;
    if (lua_type(L, index) != LUA_TUSERDATA)
        return nullptr;
    const auto* value = static_cast<const swig_lua_userdata*>(lua_touserdata(L, index));
    if (value->type != expected) {
        if (value->type != seen) {
            if (!BindingConvertsInPlace(value->type, expected))
                return nullptr;
            seen = value->type;
        }
        if constexpr (!entityClass)
            return BindingIsEndedValue(value) ? nullptr : value->ptr;
    }
    if constexpr (entityClass)
        return BindingIsLiveEntityValue(value) ? value->ptr : nullptr;
    return value->ptr;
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

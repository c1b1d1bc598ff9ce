#include "ui/BareHudCalls.h"

#include "bench/binding/BareCalls.h"
#include "bindings/IntegerArguments.h"
#include "ui/UISprite.h"
#include "ui/UITextItem.h"

#include <cstdint>

namespace {

// The values are laid out as BindingBench's bare values are.
constexpr uint32_t TextItemBit = 1u << 0;
constexpr uint32_t SpriteBit = 1u << 1;
constexpr BareType BareTextItemType = {TextItemBit};
constexpr BareType BareSpriteType = {SpriteBit};

// The address of a live value of the expected type or of a type in its set; null for anything
// else.
template <typename T> T* Address(lua_State* state, const BareType& expected, uint32_t bit)
{
    auto* value = static_cast<const BareValue*>(lua_touserdata(state, 1));
    if (value == nullptr || (value->m_type != &expected && (value->m_type->m_passesFor & bit) == 0) ||
        !BareIsLive(*value))
        return nullptr;
    return static_cast<T*>(value->m_address);
}

// The value with a metatable whose "__index" table holds the type's methods, made once per
// state and kept in the registry under the type's name.
void PushBare(lua_State* state, const BareType& type, void* address, uint32_t token, const char* typeName,
              const luaL_Reg* methods)
{
    auto* value = static_cast<BareValue*>(lua_newuserdata(state, sizeof(BareValue)));
    *value = {&type, 0, token, address};
    if (luaL_newmetatable(state, typeName) != 0) {
        lua_newtable(state);
        for (const luaL_Reg* method = methods; method->name != nullptr; ++method) {
            lua_pushcfunction(state, method->func);
            lua_setfield(state, -2, method->name);
        }
        lua_setfield(state, -2, "__index");
    }
    lua_setmetatable(state, -2);
}

// Each number argument from first to last as an int; false when one is not a number.
bool Integers(lua_State* state, int first, int last, int* out)
{
    for (int i = first; i <= last; ++i) {
        const lua_Number number = lua_tonumber(state, i);
        if (number == 0 && !lua_isnumber(state, i))
            return false;
        out[i - first] = BindingInteger<int>(number);
    }
    return true;
}

} // namespace

void PushBareTextItem(lua_State* state, void* item)
{
    static const luaL_Reg methods[] = {
        {"SetupUITextItem", &BareSetupUITextItem}, {"SetColor", &BareTextItemSetColor}, {nullptr, nullptr}};
    PushBare(state, BareTextItemType, item, BareTokenOf(static_cast<UITextItem*>(item)), "BareUITextItem", methods);
}

void PushBareSprite(lua_State* state, void* sprite)
{
    static const luaL_Reg methods[] = {{"SetColor", &BareSpriteSetColor}, {nullptr, nullptr}};
    PushBare(state, BareSpriteType, sprite, BareTokenOf(static_cast<UISprite*>(sprite)), "BareUISprite", methods);
}

int BareSetupUITextItem(lua_State* state)
{
    UITextItem* item = Address<UITextItem>(state, BareTextItemType, TextItemBit);
    if (lua_gettop(state) != 2 || item == nullptr || lua_type(state, 2) != LUA_TSTRING)
        return luaL_error(state, "a text item and a string");
    item->SetupUITextItem(lua_tostring(state, 2));
    return 0;
}

int BareTextItemSetColor(lua_State* state)
{
    const int count = lua_gettop(state);
    UITextItem* item = Address<UITextItem>(state, BareTextItemType, TextItemBit);
    int rgba[4] = {0, 0, 0, 255};
    if ((count != 4 && count != 5) || item == nullptr || !Integers(state, 2, count, rgba))
        return luaL_error(state, "a text item and three or four numbers");
    item->SetColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    return 0;
}

int BareSpriteSetColor(lua_State* state)
{
    UISprite* sprite = Address<UISprite>(state, BareSpriteType, SpriteBit);
    int rgba[4];
    if (lua_gettop(state) != 5 || sprite == nullptr || !Integers(state, 2, 5, rgba))
        return luaL_error(state, "a sprite and four numbers");
    sprite->SetColor(ColorRGBA{static_cast<uint8_t>(rgba[0]), static_cast<uint8_t>(rgba[1]),
                               static_cast<uint8_t>(rgba[2]), static_cast<uint8_t>(rgba[3])});
    return 0;
}

#pragma once

#include "script/Lua.h"

// The UI binding benchmark's baseline, kept out of its translation unit so the compiler cannot
// see through it: the HUD frame's three methods as bare lua_CFunctions, on values laid out as
// script values are ({type, owned, address}), with the same type test, argument checks and
// conversions as the bound ones, calling the same functions of the items.

// Pushes the item (or sprite) as a bare value whose methods are the functions below.
void PushBareTextItem(lua_State* state, void* item);
void PushBareSprite(lua_State* state, void* sprite);

// item:SetupUITextItem(text): a text item and a string.
int BareSetupUITextItem(lua_State* state);
// item:SetColor(r, g, b[, a]): a text item and three or four numbers.
int BareTextItemSetColor(lua_State* state);
// sprite:SetColor(r, g, b, a): a sprite and four numbers, each kept as its low byte.
int BareSpriteSetColor(lua_State* state);

#pragma once

class UISprite;
class UITextItem;

// One HUD frame made straight from C++: each text item gets "Score <frame + i>" and a colour,
// each sprite a tint.
void HudFrameDirect(UITextItem* const* items, int itemCount, UISprite* const* sprites, int spriteCount, int frame);

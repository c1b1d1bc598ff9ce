#include "ui/HudFrameCalls.h"

#include "ui/UISprite.h"
#include "ui/UITextItem.h"

#include <cstdio>

void HudFrameDirect(UITextItem* const* items, int itemCount, UISprite* const* sprites, int spriteCount, int frame)
{
    char text[32];
    for (int i = 0; i < itemCount; ++i) {
        // The number as the script's float numbers print (the same text the script builds).
        std::snprintf(text, sizeof(text), "Score %.7g", static_cast<double>(static_cast<float>(frame + i + 1)));
        items[i]->SetupUITextItem(text);
        items[i]->SetColor(255, i + 1, 0, 255);
    }
    for (int i = 0; i < spriteCount; ++i) {
        ColorRGBA tint{255, 255, static_cast<uint8_t>(i + 1), 255};
        sprites[i]->SetColor(tint);
    }
}

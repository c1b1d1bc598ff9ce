/*
 * Writes HUD texts as render commands, formatting numbered ones into one reused stack buffer.
 */
#include "DirectText.h"

#include "render/RenderCommands.h"

#include <cstdio>

void WriteDirectTexts(const DirectText* texts, int32_t count, int32_t value)
{
    char buffer[64];
    for (int32_t i = 0; i < count; ++i) {
        const DirectText& text = texts[i];
        const char* shown = text.m_label;
        if (text.m_number) {
            // The index counts unnumbered texts too: with value 10, texts[2] shows 12. Output past
            // 63 characters is cut.
            std::snprintf(buffer, sizeof(buffer), text.m_label, value + i);
            shown = buffer;
        }
        RenderCommands::SetColor(255, 255, 255, 255);
        RenderCommands::SetFont(text.m_font);
        RenderCommands::DrawText(text.m_x, text.m_y, shown);
    }
}

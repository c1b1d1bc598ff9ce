#pragma once

#include "render/RenderCommands.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The overlay buffer's commands as lines of text, for the UI's drawing tests: "color r g b a",
// "scissor left top right bottom", "font i", "fill x y w h", "line x0 y0 x1 y1",
// "triangle x0 y0 x1 y1 x2 y2", "text x y chars" (wide characters above 127 as \u{hex}),
// "texture x y w h". The walk stops at any other command.
inline std::vector<std::string> OverlayRecord()
{
    const uint8_t* window = RenderCommands::GetWindow();
    const uint32_t end = RenderCommands::GetCursor();
    uint32_t at = 0;
    auto word = [&]() {
        at = (at + 3u) & ~3u;
        int32_t value = 0;
        std::memcpy(&value, window + at, 4);
        at += 4;
        return value;
    };
    std::vector<std::string> lines;
    while (((at + 3u) & ~3u) < end) {
        const auto opcode = static_cast<RenderCommandOpcode>(word());
        std::string line;
        switch (opcode) {
        case RenderCommandOpcode::SetColor: {
            const auto packed = static_cast<uint32_t>(word());
            line = "color " + std::to_string(packed >> 16 & 0xFF) + " " + std::to_string(packed >> 8 & 0xFF) + " " +
                std::to_string(packed & 0xFF) + " " + std::to_string(packed >> 24);
            break;
        }
        case RenderCommandOpcode::SetScissorRect:
        case RenderCommandOpcode::FillRect: {
            line = opcode == RenderCommandOpcode::FillRect ? "fill" : "scissor";
            for (int i = 0; i < 4; ++i) {
                line += ' ';
                line += std::to_string(word());
            }
            break;
        }
        case RenderCommandOpcode::Line2D:
        case RenderCommandOpcode::Triangle2D: {
            const bool line2d = opcode == RenderCommandOpcode::Line2D;
            line = line2d ? "line" : "triangle";
            for (int i = 0; i < (line2d ? 4 : 6); ++i) {
                line += ' ';
                line += std::to_string(word());
            }
            break;
        }
        case RenderCommandOpcode::TexturedRect: {
            word(); // the side table's index
            line = "texture";
            for (int i = 0; i < 4; ++i) {
                line += ' ';
                line += std::to_string(word());
            }
            word();
            break;
        }
        case RenderCommandOpcode::SetFont:
            line = "font " + std::to_string(word());
            break;
        case RenderCommandOpcode::Text:
        case RenderCommandOpcode::TextWide: {
            const bool wide = opcode == RenderCommandOpcode::TextWide;
            const int32_t x = word();
            const int32_t y = word();
            line = "text " + std::to_string(x) + " " + std::to_string(y) + " ";
            for (;;) {
                uint32_t c = 0;
                if (wide) {
                    char16_t w;
                    std::memcpy(&w, window + at, 2);
                    at += 2;
                    c = w;
                } else {
                    c = window[at++];
                }
                if (c == 0)
                    break;
                if (c < 128) {
                    line += static_cast<char>(c);
                } else {
                    char hex[16];
                    std::snprintf(hex, sizeof(hex), "\\u{%x}", c);
                    line += hex;
                }
            }
            break;
        }
        default:
            lines.push_back("other " + std::to_string(static_cast<uint32_t>(opcode)));
            return lines;
        }
        lines.push_back(line);
    }
    return lines;
}

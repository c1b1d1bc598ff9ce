#pragma once

#include "support/GraphicsAssetWriter.h"

// "Shader" assets for the OpenGL device: GLSL text in place of bytecode, the constants in
// its register arrays (vc, pc, pb), textures in s0 to s15 and the vertex inputs at its
// attribute locations (position 0, colour 4, texture coordinates 8).
class GlslShaderWriter {
public:
    // The overlay's techniques: 0 screen, untextured (c0 to c3 map pixels to clip space);
    // 1 screen, textured; 2 world, untextured (c4 to c7, the view-projection); 3 world,
    // textured; 4 a movie frame. The vertex colour is the packed A8R8G8B8 word.
    static GraphicsAssetWriter::Shader DebugGraphics();
};

#pragma once

#include "support/GraphicsAssetWriter.h"

#include <string>
#include <vector>

// "Shader" assets for the OpenGL device: GLSL text in place of bytecode, the constants in
// its register arrays (vc, pc, pb), textures in s0 to s15 and the vertex inputs at its
// attribute locations (position 0, blend weights 1, blend indices 2, normal 3, colour 4,
// texture coordinates 8).
//
// Every shader that draws into a scene pass ends with the same rule: while pixel bool 4 is
// set (the opaque colour pass) the colour leaves as it is, otherwise premultiplied by its
// alpha, as the blended passes (ONE / INVSRCALPHA) and the composite expect.
class GlslShaderWriter {
public:
    // Material shaders (one technique; a material binds its first pair). Their materials
    // carry the texture on stage 0 and their colour in pixel register 200, which multiplies
    // the texture. Vertex registers 0 to 3 hold the transposed world matrix, 4 to 7 the
    // transposed world x view-projection.
    //
    // Texture x colour x the lighting colour (c17), alpha x the block's alpha (c16.w).
    static constexpr const char* MeshUnlitName = "MeshUnlit";
    // As unlit, lit by the ambient colour (c16) and the lights whose bools 0 to 3 are set:
    // light i's vectors in c4i to c4i+3 (a w of 0 in the first: directional, the second
    // vector its colour, the fourth a fill colour from the other side; else a point, or a
    // spot when the fourth vector, its direction, is not zero; the third the attenuation).
    // The mesh gives positions, normals and texture coordinates.
    static constexpr const char* MeshLitName = "MeshLit";
    // As lit, positions and normals first carried through up to four bones of the palette
    // (bone i's first three transposed rows in vertex registers 8 + 3i to 10 + 3i): blend
    // indices give the bones, blend weights the first three weights, the fourth is what
    // they leave of 1.
    static constexpr const char* MeshSkinnedName = "MeshSkinned";
    // Sprite particles (24-byte and triboard layouts): texture x vertex colour x c200.
    static constexpr const char* ParticleName = "Particle";
    // Blended-cell particles (28-byte layout): the two cells unpacked from the packed
    // coordinates, mixed by the blend factor, then as a sprite.
    static constexpr const char* ParticleBlendedCellsName = "ParticleBlendedCells";

    // The effects' shader: technique t for the effect list's vertex declaration t, each of
    // two cells: 0 untextured, 1 textured (stage 0). The colour per technique:
    //   0 position-colour, 3 position-texcoord3-colour, 5 position-normal-texcoord-colour:
    //     the vertex colour (3 mixes its two cells when textured);
    //   1 position-texcoord (beams): c16;
    //   2 position-texcoord-colour (trails): the vertex colour, its rgb x c16.x;
    //   4 position-normal-texcoord (fog): c216.
    // Vertex registers 4 to 7 take the view-projection.
    static constexpr const char* CodeEffectsName = "CodeEffects";
    static constexpr uint32_t CodeEffectsCells = 2;

    struct Named
    {
        std::string m_name;
        GraphicsAssetWriter::Shader m_shader;
    };

    // The overlay's techniques: 0 screen, untextured (c0 to c3 map pixels to clip space);
    // 1 screen, textured; 2 world, untextured (c4 to c7, the view-projection); 3 world,
    // textured; 4 a movie frame (screen, BT.601 Y, Cr and Cb planes from s9, s10 and s11). The vertex
    // colour is the packed A8R8G8B8 word, a display colour: it (and the movie's colour) is
    // taken to linear light, as the scene shaders' inputs are, for the sRGB writes to bring back.
    static GraphicsAssetWriter::Shader DebugGraphics();
    static GraphicsAssetWriter::Shader MeshUnlit();
    static GraphicsAssetWriter::Shader MeshLit();
    static GraphicsAssetWriter::Shader MeshSkinned();
    static GraphicsAssetWriter::Shader Particle();
    static GraphicsAssetWriter::Shader ParticleBlendedCells();
    static GraphicsAssetWriter::Shader CodeEffects();

    // The post-processing pipeline's eight shaders, each with the techniques the pipeline
    // draws with (a full-screen triangle of position and texture coordinates):
    //   "PPP_Copy": 0 copy of s4; 1 luminance of s4; 3 and 5 the mean of four samples of s4
    //     around the pixel (a halving step of the luminance chain); 8 depth from s4 decoded
    //     by c93 into the depth buffer;
    //   "PostProcessingPipeline": 0 to 3 the final image from s0 (bit 0 of the technique:
    //     depth of field from the depth in s2; bit 1: distortion offsets from s4 scaled by
    //     c92), bloom from s1 (bool 0, amount c107.y), tone mapping by the luminance in s5
    //     (bool 2; exposure c107.z, its cap 1 / c107.w, white point c111.w), brightness and
    //     contrast c108.xy;
    //   "PPP_QuarterScale": 0 the bright part of s4 above c107.x, four samples;
    //   "PPP_Blur5X", "PPP_Blur9X", "PPP_Blur15X": 0 and 1 a separable blur of s4 along
    //     vertex register 224 with the paired weights of c100, c102 and c104;
    //   "PPP_AlphaBlend": technique i composites index i + 1 = t + 2o + 4h: the scene s0,
    //     darkened by the occlusion s2 (o), the half-resolution effects s3 (h) and the
    //     translucent image s1 (t) over it, both premultiplied;
    //   "PPP_SSAO": 1 view-space depth from the depth in s2 (c93, inverse projection
    //     c24 to c27); 0 occlusion of that depth in s0 along the directions c28 to c35
    //     (radius c16.x, scale c16.y).
    static std::vector<Named> PostProcessing();

    // Every shader asset above with its name, as the default data holds them.
    static std::vector<Named> All();
};

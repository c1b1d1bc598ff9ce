#include "support/GlslShaderWriter.h"

#include <cstring>

namespace {

std::vector<uint8_t> Text(const char* text)
{
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

// The matrices come as the transposed rows of the engine's row-vector matrices.
const char* const ScreenVertex = "layout(location = 0) in vec3 position;\n"
                                 "layout(location = 4) in vec4 color;\n"
                                 "layout(location = 8) in vec2 texcoord;\n"
                                 "out vec4 vertexColor;\n"
                                 "out vec2 uv;\n"
                                 "void main()\n"
                                 "{\n"
                                 "    vec4 p = vec4(position, 1.0);\n"
                                 "    gl_Position = vec4(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]), dot(p, vc[3]));\n"
                                 "    vertexColor = color;\n"
                                 "    uv = texcoord;\n"
                                 "}\n";
const char* const WorldVertex = "layout(location = 0) in vec3 position;\n"
                                "layout(location = 4) in vec4 color;\n"
                                "layout(location = 8) in vec2 texcoord;\n"
                                "out vec4 vertexColor;\n"
                                "out vec2 uv;\n"
                                "void main()\n"
                                "{\n"
                                "    vec4 p = vec4(position, 1.0);\n"
                                "    gl_Position = vec4(dot(p, vc[4]), dot(p, vc[5]), dot(p, vc[6]), dot(p, vc[7]));\n"
                                "    vertexColor = color;\n"
                                "    uv = texcoord;\n"
                                "}\n";
// Blending is ONE / INVSRCALPHA: the colour leaves premultiplied.
const char* const UntexturedPixel = "in vec4 vertexColor;\n"
                                    "in vec2 uv;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    oC0 = vec4(vertexColor.rgb * vertexColor.a, vertexColor.a);\n"
                                    "}\n";
const char* const TexturedPixel = "uniform sampler2D s0;\n"
                                  "in vec4 vertexColor;\n"
                                  "in vec2 uv;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    vec4 c = vertexColor * texture(s0, uv);\n"
                                  "    oC0 = vec4(c.rgb * c.a, c.a);\n"
                                  "}\n";

} // namespace

GraphicsAssetWriter::Shader GlslShaderWriter::DebugGraphics()
{
    GraphicsAssetWriter::Shader shader;
    shader.m_vertex = {Text(ScreenVertex), Text(WorldVertex)};
    shader.m_pixel = {Text(UntexturedPixel), Text(TexturedPixel)};
    shader.m_dimensionA = 5;
    shader.m_dimensionB = 1;
    shader.m_vertexTable = {1, 1, 2, 2, 1};
    shader.m_pixelTable = {1, 2, 1, 2, 2};
    return shader;
}

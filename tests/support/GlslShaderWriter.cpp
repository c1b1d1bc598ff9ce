/*
 * Builds the GLSL text of the tests' shaders and packs it into GraphicsAssetWriter::Shader values.
 * Small functions join shared pieces and optional parts into one vertex or pixel text; the packers
 * then store the texts as bytes and fill two parallel tables, one entry per technique, with
 * 1-based shader numbers, where 0 means no shader. All() collects the scene, effect, debug and
 * post-processing shaders under their names. The texts use the registers vc, pc and pb and the
 * output oC0 without declaring them, so they compile only behind a prologue that does. A pixel
 * text's inputs must match, by name and type, the outputs of the vertex text it is paired with.
 */
#include "support/GlslShaderWriter.h"

#include <cstring>
#include <iterator>

namespace {

// Takes the bytes up to the terminating zero and leaves the zero out, so that a literal and a
// std::string of the same text give equal vectors.
std::vector<uint8_t> GlslShaderWriterText(const char* text)
{
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

// Takes the whole string by its length. This overload also serves the texts assembled at run time,
// such as those Number compares.
std::vector<uint8_t> GlslShaderWriterText(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The 1-based number of the text among the shaders, added unless an equal one is there, so
// that no text is compiled twice.
uint32_t Number(std::vector<std::vector<uint8_t>>& shaders, const std::string& text)
{
    const std::vector<uint8_t> bytes = GlslShaderWriterText(text);
    // Compares whole texts, so even a difference in white space makes a new shader. The index is
    // raised by one because 0 in the tables stands for an empty entry.
    for (size_t i = 0; i < shaders.size(); ++i)
        if (shaders[i] == bytes)
            return static_cast<uint32_t>(i + 1);
    // The new text goes to the end, so its number is the size after the push and the numbers
    // handed out earlier stay valid.
    shaders.push_back(bytes);
    return static_cast<uint32_t>(shaders.size());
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
// Differs from ScreenVertex in the matrix it reads, vc[4] to vc[7] instead of vc[0] to vc[3]. The
// outputs are the same, so either one can stand before the same pixel shaders.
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
// The overlay's colours are display (sRGB) colours: taken to linear light, which the back
// buffer's sRGB writes bring back.
const char* const LinearText =
    "vec3 Linear(vec3 c)\n"
    "{\n"
    "    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));\n"
    "}\n";
// Blending is ONE / INVSRCALPHA: the colour leaves premultiplied.
const std::string UntexturedPixel = std::string("in vec4 vertexColor;\n"
                                                "in vec2 uv;\n") +
    LinearText +
    "void main()\n"
    "{\n"
    "    oC0 = vec4(Linear(vertexColor.rgb) * vertexColor.a, vertexColor.a);\n"
    "}\n";
// Only the vertex colour goes through Linear here; the texture sample is multiplied in as the
// sampler returns it. The two alphas are multiplied before the colour is premultiplied: 0.5 and
// 0.5 give 0.25, and the colour is scaled by that 0.25.
const std::string TexturedPixel = std::string("uniform sampler2D s0;\n"
                                              "in vec4 vertexColor;\n"
                                              "in vec2 uv;\n") +
    LinearText +
    "void main()\n"
    "{\n"
    "    vec4 c = vec4(Linear(vertexColor.rgb), vertexColor.a) * texture(s0, uv);\n"
    "    oC0 = vec4(c.rgb * c.a, c.a);\n"
    "}\n";
// A movie frame: BT.601 studio-range Y, Cr and Cb planes (L8, read from red) to RGB (a
// display colour), opaque, modulated by the vertex colour.
const std::string MoviePixel = std::string("uniform sampler2D s9;\n"
                                           "uniform sampler2D s10;\n"
                                           "uniform sampler2D s11;\n"
                                           "in vec4 vertexColor;\n"
                                           "in vec2 uv;\n") +
    LinearText +
    "void main()\n"
    "{\n"
    "    float y = 1.16438 * (texture(s9, uv).r - 0.0627451);\n"
    "    float cr = texture(s10, uv).r - 0.5;\n"
    "    float cb = texture(s11, uv).r - 0.5;\n"
    "    vec3 rgb = vec3(y + 1.59603 * cr, y - 0.81297 * cr - 0.39176 * cb, y + 2.01723 * cb);\n"
    "    vec4 c = vec4(Linear(vertexColor.rgb), vertexColor.a) * vec4(Linear(clamp(rgb, 0.0, 1.0)), 1.0);\n"
    "    oC0 = vec4(c.rgb * c.a, c.a);\n"
    "}\n";

// The pieces the scene shaders share.
const char* const ToClip = "vec4 ToClip(vec4 p)\n"
                           "{\n"
                           "    return vec4(dot(p, vc[4]), dot(p, vc[5]), dot(p, vc[6]), dot(p, vc[7]));\n"
                           "}\n";
// pb[4] chooses what the blend state gets: set, the colour leaves unscaled beside its alpha;
// clear, it leaves premultiplied. The mesh and effect pixel shaders all end in this call, so the
// switch works alike for them.
const char* const Finish = "vec4 Finish(vec3 rgb, float a)\n"
                           "{\n"
                           "    return pb[4] ? vec4(rgb, a) : vec4(rgb * a, a);\n"
                           "}\n";

// Meshes: world position and normal for the lighting, optionally skinned first.
std::string MeshVertex(bool skinned)
{
    // The input locations are a contract with the vertex layouts: 0 position, 3 normal and 8
    // texture coordinates here, 1 and 2 for the skinning inputs. The other vertex texts use the
    // same numbers for the same inputs.
    std::string text = "layout(location = 0) in vec3 position;\n"
                       "layout(location = 3) in vec3 normal;\n"
                       "layout(location = 8) in vec2 texcoord;\n"
                       "out vec3 worldPosition;\n"
                       "out vec3 worldNormal;\n"
                       "out vec2 uv;\n";
    text += ToClip;
    // Each bone takes three registers from vc[8] on, one per row of its matrix: bone 2 reads
    // vc[14] to vc[16]. The clamp to 63 keeps a bad index inside the palette, whose last register
    // is vc[199].
    if (skinned)
        text += "layout(location = 1) in vec4 blendWeight;\n"
                "layout(location = 2) in vec4 blendIndices;\n"
                "vec3 ByBone(int bone, vec4 v)\n"
                "{\n"
                "    int r = 8 + 3 * clamp(bone, 0, 63);\n"
                "    return vec3(dot(v, vc[r]), dot(v, vc[r + 1]), dot(v, vc[r + 2]));\n"
                "}\n";
    text += "void main()\n"
            "{\n"
            "    vec4 p = vec4(position, 1.0);\n"
            "    vec4 n = vec4(normal, 0.0);\n";
    // The fourth weight is what the first three leave of 1, so blendWeight.w is ignored. The
    // indices arrive as floats, and adding 0.5 before the cut to int rounds them, so 2.9999 still
    // means bone 3. The normal has w = 0, which drops the bones' translation. Replacing p and n
    // lets the lines after this serve both variants.
    if (skinned)
        text += "    vec4 w = vec4(blendWeight.xyz, 1.0 - blendWeight.x - blendWeight.y - blendWeight.z);\n"
                "    ivec4 bones = ivec4(blendIndices + 0.5);\n"
                "    vec3 sp = vec3(0.0);\n"
                "    vec3 sn = vec3(0.0);\n"
                "    for (int k = 0; k < 4; ++k) {\n"
                "        sp += w[k] * ByBone(bones[k], p);\n"
                "        sn += w[k] * ByBone(bones[k], n);\n"
                "    }\n"
                "    p = vec4(sp, 1.0);\n"
                "    n = vec4(sn, 0.0);\n";
    // The clip position comes straight from p through vc[4] to vc[7], not from worldPosition, so
    // the two register groups have to describe the same placement of the mesh. The normal is not
    // normalised here; the lit pixel shader does that after interpolation.
    text += "    gl_Position = ToClip(p);\n"
            "    worldPosition = vec3(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]));\n"
            "    worldNormal = vec3(dot(n, vc[0]), dot(n, vc[1]), dot(n, vc[2]));\n"
            "    uv = texcoord;\n"
            "}\n";
    return text;
}

// The lit and unlit variants declare the same inputs, so both fit the outputs of MeshVertex; the
// unlit one just leaves the world position and normal unread.
std::string MeshPixel(bool lit)
{
    std::string text = "uniform sampler2D s0;\n"
                       "in vec3 worldPosition;\n"
                       "in vec3 worldNormal;\n"
                       "in vec2 uv;\n";
    text += Finish;
    // Light i reads pc[4 * i] to pc[4 * i + 3]. With a.w = 0, a.xyz is a direction: surfaces
    // facing it get c, those facing away get d, and a zero direction gives nothing. Otherwise
    // a.xyz is a position, and the light fades from distance r.x: with r.x = 10 and r.z = 0.1 it
    // is at half strength at 15 and gone at 20. A nonzero d.xyz adds a cone: with r.y = 0.9 and
    // r.w = -10, a cosine of 0.85 halves the light. At distance 0 the normal stands in for the
    // direction, avoiding a division by zero.
    if (lit)
        text += "vec3 LightColor(int i, vec3 P, vec3 N)\n"
                "{\n"
                "    vec4 a = pc[4 * i];\n"
                "    vec4 c = pc[4 * i + 1];\n"
                "    vec4 r = pc[4 * i + 2];\n"
                "    vec4 d = pc[4 * i + 3];\n"
                "    if (a.w == 0.0) {\n"
                "        float facing = dot(a.xyz, a.xyz) > 0.0 ? dot(N, normalize(a.xyz)) : 0.0;\n"
                "        return max(facing, 0.0) * c.rgb + max(-facing, 0.0) * d.rgb;\n"
                "    }\n"
                "    vec3 toLight = a.xyz - P;\n"
                "    float distance = length(toLight);\n"
                "    vec3 L = distance > 0.0 ? toLight / distance : N;\n"
                "    float fade = 1.0 - clamp((distance - r.x) * r.z, 0.0, 1.0);\n"
                "    if (dot(d.xyz, d.xyz) > 0.0)\n"
                "        fade *= clamp(1.0 - (dot(-L, normalize(d.xyz)) - r.y) * r.w, 0.0, 1.0);\n"
                "    return max(dot(N, L), 0.0) * fade * c.rgb;\n"
                "}\n";
    text += "void main()\n"
            "{\n"
            "    vec4 base = texture(s0, uv) * pc[200];\n";
    // Interpolation shortens normals, hence the normalising; a zero normal stays zero and receives
    // just the ambient term pc[16].rgb. The four lights end at pc[15], right below that register,
    // so a fifth would overlap it.
    if (lit)
        text += "    vec3 N = dot(worldNormal, worldNormal) > 0.0 ? normalize(worldNormal) : vec3(0.0);\n"
                "    vec3 light = pc[16].rgb;\n"
                "    for (int i = 0; i < 4; ++i)\n"
                "        if (pb[i])\n"
                "            light += LightColor(i, worldPosition, N);\n"
                "    base.rgb *= light;\n";
    // These factors apply to the unlit variant too: pc[17].rgb scales the colour and pc[16].w the
    // alpha. So pc[16] must be set even for unlit meshes.
    text += "    oC0 = Finish(base.rgb * pc[17].rgb, base.a * pc[16].w);\n"
            "}\n";
    return text;
}

// Effects and particles: positions already in the world.
std::string EffectVertex(bool color)
{
    std::string text = "layout(location = 0) in vec3 position;\n"
                       "out vec4 vertexColor;\n"
                       "out vec2 uv;\n";
    if (color)
        text += "layout(location = 4) in vec4 color;\n";
    text += "layout(location = 8) in vec2 texcoord;\n";
    text += ToClip;
    text += "void main()\n"
            "{\n"
            "    gl_Position = ToClip(vec4(position, 1.0));\n";
    // EffectPixel may read vertexColor whichever vertex shader comes before it, so the variant
    // without a colour input still writes the output, as white, which leaves a product unchanged.
    text += color ? "    vertexColor = color;\n" : "    vertexColor = vec4(1.0);\n";
    text += "    uv = texcoord;\n"
            "}\n";
    return text;
}

// The packed coordinates: the next cell x 1000 in the whole part, the current cell at half
// scale in the fraction.
std::string BlendedCellsVertex()
{
    std::string text = "layout(location = 0) in vec3 position;\n"
                       "layout(location = 4) in vec4 color;\n"
                       "layout(location = 8) in vec3 texcoord;\n"
                       "out vec4 vertexColor;\n"
                       "out vec2 uvCurrent;\n"
                       "out vec2 uvNext;\n"
                       "out float blend;\n";
    text += ToClip;
    // For example, a packed 250.375 gives 250 / 1000 = 0.25 for the next cell and 0.375 * 2 = 0.75
    // for the current one. The half scale lets a current coordinate of 1 be stored as 0.5 without
    // running into the whole part, while the next cell's coordinate is held to steps of 0.001. The
    // blend factor is not packed; it travels in z.
    text += "void main()\n"
            "{\n"
            "    gl_Position = ToClip(vec4(position, 1.0));\n"
            "    vertexColor = color;\n"
            "    uvNext = floor(texcoord.xy) / 1000.0;\n"
            "    uvCurrent = fract(texcoord.xy) * 2.0;\n"
            "    blend = texcoord.z;\n"
            "}\n";
    return text;
}

// A pixel shader of the effects: colour is a GLSL expression, texture multiplies s0 in
// (at uv, or the two mixed cells).
enum class Sampling { None, Uv, Cells };

// The expression is pasted in unchanged, so it must be a valid vec4 in terms of vertexColor and
// the registers. Uv needs a vertex shader that writes uv, as EffectVertex does, and Cells needs
// BlendedCellsVertex; None declares no coordinates and so goes with either.
std::string EffectPixel(const char* color, Sampling sampling)
{
    std::string text = "uniform sampler2D s0;\n"
                       "in vec4 vertexColor;\n";
    if (sampling == Sampling::Uv)
        text += "in vec2 uv;\n";
    if (sampling == Sampling::Cells)
        text += "in vec2 uvCurrent;\n"
                "in vec2 uvNext;\n"
                "in float blend;\n";
    text += Finish;
    text += "void main()\n"
            "{\n"
            "    vec4 c = ";
    text += color;
    text += ";\n";
    if (sampling == Sampling::Uv)
        text += "    c *= texture(s0, uv);\n";
    // A blend of 0 shows the current cell alone and 1 the next one. Both samples are mixed before
    // the colour multiplies them.
    if (sampling == Sampling::Cells)
        text += "    c *= mix(texture(s0, uvCurrent), texture(s0, uvNext), blend);\n";
    text += "    oC0 = Finish(c.rgb, c.a);\n"
            "}\n";
    return text;
}

// Packs a single pair: both tables hold one entry, the number 1, and the dimensions keep the
// defaults of Shader.
GraphicsAssetWriter::Shader OneTechnique(const std::string& vertex, const std::string& pixel)
{
    GraphicsAssetWriter::Shader shader;
    shader.m_vertex = {GlslShaderWriterText(vertex)};
    shader.m_pixel = {GlslShaderWriterText(pixel)};
    shader.m_vertexTable = {1};
    shader.m_pixelTable = {1};
    return shader;
}

// Post-processing: one full-screen vertex shader; the blur direction passes through.
const char* const FullScreenVertex = "layout(location = 0) in vec2 position;\n"
                                     "layout(location = 8) in vec2 texcoord;\n"
                                     "out vec2 uv;\n"
                                     "flat out vec4 blurDirection;\n"
                                     "void main()\n"
                                     "{\n"
                                     "    gl_Position = vec4(position, 0.0, 1.0);\n"
                                     "    uv = texcoord;\n"
                                     "    blurDirection = vc[224];\n"
                                     "}\n";

std::string FullScreenPixel(const std::string& samplers, const std::string& functions, const std::string& body)
{
    std::string text;
    // Each character of samplers is one sampler's digit, so "01245" declares s0, s1, s2, s4 and
    // s5; a two-digit sampler cannot be named this way. The declarations come first because the
    // pasted functions use the samplers.
    for (char stage : samplers) {
        text += "uniform sampler2D s";
        text += stage;
        text += ";\n";
    }
    // blurDirection is declared even where the body does not use it. It is flat here because the
    // vertex shader's output is flat.
    text += "in vec2 uv;\n"
            "flat in vec4 blurDirection;\n";
    text += functions;
    text += "void main()\n{\n";
    text += body;
    text += "}\n";
    return text;
}

// Rows of one pair each: the full-screen vertex shader with the pixel shaders, a row left
// empty where the pixel shader is empty.
GraphicsAssetWriter::Shader FullScreenTechniques(const std::vector<std::string>& pixel)
{
    GraphicsAssetWriter::Shader shader;
    shader.m_vertex = {GlslShaderWriterText(FullScreenVertex)};
    shader.m_dimensionA = static_cast<uint32_t>(pixel.size());
    for (const std::string& text : pixel) {
        // An empty text still takes a row, with 0 in both tables, so the rows after it keep their
        // numbers. The vertex entry is 0 as well, which leaves no half pair.
        if (text.empty()) {
            shader.m_vertexTable.push_back(0);
            shader.m_pixelTable.push_back(0);
            continue;
        }
        shader.m_vertexTable.push_back(1);
        shader.m_pixelTable.push_back(Number(shader.m_pixel, text));
    }
    return shader;
}

// The mean of four samples a quarter of the target's pixel around this one: a 2 x 2 block
// of a source twice the size.
const char* const FourSamples =
    "vec4 FourSamples(vec2 at)\n"
    "{\n"
    "    vec2 h = pc[19].zw * 0.25;\n"
    "    return (texture(s4, at + vec2(-h.x, -h.y)) + texture(s4, at + vec2(h.x, -h.y)) +\n"
    "            texture(s4, at + vec2(-h.x, h.y)) + texture(s4, at + vec2(h.x, h.y))) * 0.25;\n"
    "}\n";

// The place in the list is the technique's row, so entries cannot be moved or dropped without
// renumbering. Rows 0, 1, 3, 5 and 8 are filled: a plain copy, a grey weighted sum, the
// four-sample average twice, and a depth write. The average is stored once, so the pixel table
// reads 1, 2, 0, 3, 0, 3, 0, 0, 4.
GraphicsAssetWriter::Shader CopyShader()
{
    const std::string average = FullScreenPixel("4", FourSamples, "    oC0 = FourSamples(uv);\n");
    return FullScreenTechniques({
        FullScreenPixel("4", "", "    oC0 = texture(s4, uv);\n"),
        FullScreenPixel("4", "",
                        "    float l = dot(texture(s4, uv).rgb, vec3(0.2126, 0.7152, 0.0722));\n"
                        "    oC0 = vec4(l, l, l, 1.0);\n"),
        "",
        average,
        "",
        average,
        "",
        "",
        FullScreenPixel("4", "",
                        "    gl_FragDepth = clamp(dot(texture(s4, uv), pc[93]), 0.0, 1.0);\n"
                        "    oC0 = vec4(0.0);\n"),
    });
}

std::string FinalPixel(bool depthOfField, bool distortion)
{
    std::string functions = "vec3 Scene(vec2 at)\n"
                            "{\n";
    // Rebuilds the world position from the depth and the screen position, with y flipped because
    // texture coordinates run downwards, and blurs by its distance from pc[18]. With pc[110].x = 4
    // and pc[110].y = 10, a point at distance 20 gets a radius of 4 * 10 / 20 = 2 pixels, capped
    // by pc[111].y. At distance 10 the radius is 0, the five samples coincide and the weights 2 +
    // 4 over 6 return the sharp colour. The limits on w and on the distance keep the divisions
    // finite.
    if (depthOfField)
        functions +=
            "    float depth = dot(texture(s2, at), pc[93]);\n"
            "    vec4 world = (at.x * 2.0 - 1.0) * pc[40] + (1.0 - at.y * 2.0) * pc[41] + depth * pc[42] + "
            "pc[43];\n"
            "    float distance = abs(world.w) > 0.000001 ? length(world.xyz / world.w - pc[18].xyz) : 1000000.0;\n"
            "    float blur = min(pc[111].y, pc[110].x * abs(distance - pc[110].y) / max(distance, 0.001));\n"
            "    vec2 r = blur * pc[19].zw;\n"
            "    return (texture(s0, at).rgb * 2.0 + texture(s0, at + vec2(r.x, 0.0)).rgb +\n"
            "            texture(s0, at - vec2(r.x, 0.0)).rgb + texture(s0, at + vec2(0.0, r.y)).rgb +\n"
            "            texture(s0, at - vec2(0.0, r.y)).rgb) / 6.0;\n";
    else
        functions += "    return texture(s0, at).rgb;\n";
    functions += "}\n";
    std::string body = "    vec2 at = uv;\n";
    // A byte of 127 in the offset texture means no shift, since 127 / 255 is subtracted. The moved
    // coordinate also serves the scene's depth and the added s1 image, so they stay aligned with
    // the colour.
    if (distortion)
        body += "    at += (texture(s4, uv).rg - vec2(127.0 / 255.0)) * pc[92].xy;\n";
    // The order matters: s1 is added first, so the exposure and curve of pb[2] act on it too, and
    // contrast and brightness come last. The exposure is pc[107].z over the level read at the
    // middle of s5, with an upper limit of 1 / pc[107].w. The curve maps the white value to
    // exactly 1: with white 4, a colour of 4 gives 4 * 1.25 / 5 = 1. Contrast turns around 0.5:
    // with pc[108].y = 0.5, a value of 0.75 becomes 0.875 before pc[108].x is added.
    body += "    vec3 c = Scene(at);\n"
            "    if (pb[0])\n"
            "        c += texture(s1, at).rgb * pc[107].y;\n"
            "    if (pb[2]) {\n"
            "        float level = max(texture(s5, vec2(0.5)).r, 0.0001);\n"
            "        c *= min(pc[107].z / level, 1.0 / max(pc[107].w, 0.000001));\n"
            "        float white = max(pc[111].w, 0.0001);\n"
            "        c = c * (1.0 + c / (white * white)) / (1.0 + c);\n"
            "    }\n"
            "    c = (c - 0.5) * (1.0 + pc[108].y) + 0.5 + pc[108].x;\n"
            "    oC0 = vec4(c, 1.0);\n";
    return FullScreenPixel("01245", functions, body);
}

// Pairs of taps of a separable blur: the centre weight counts on both sides, pair k covers
// the taps 2k - 1 and 2k with one linear sample between them.
GraphicsAssetWriter::Shader BlurShader(int pairs, int pairRegister)
{
    // The weights are packed four to a register: pair 5 is the second component of the register
    // after pairRegister. Eight pairs therefore fill two registers.
    const std::string functions = "float Pair(int k)\n"
                                  "{\n"
                                  "    return pc[" +
        std::to_string(pairRegister) +
        " + k / 4][k % 4];\n"
        "}\n";
    // A sample at 2k - 0.5 texels lies midway between two taps, at 1.5 for k = 1, so the pair
    // counts right only if s4 is filtered linearly. Its weight is doubled because one sample
    // stands for two taps. Dividing by the total means the weights need not add up to 1, and
    // weights that are all zero give a plain copy instead of a division by zero.
    const std::string body = "    vec2 texel = blurDirection.xy * pc[19].zw;\n"
                             "    float w0 = Pair(0);\n"
                             "    vec4 sum = texture(s4, uv) * 2.0 * w0;\n"
                             "    float total = 2.0 * w0;\n"
                             "    for (int k = 1; k < " +
        std::to_string(pairs) +
        "; ++k) {\n"
        "        float w = 2.0 * Pair(k);\n"
        "        vec2 o = texel * (2.0 * float(k) - 0.5);\n"
        "        sum += (texture(s4, uv + o) + texture(s4, uv - o)) * w;\n"
        "        total += 2.0 * w;\n"
        "    }\n"
        "    oC0 = total > 0.0 ? sum / total : texture(s4, uv);\n";
    const std::string pixel = FullScreenPixel("4", functions, body);
    // Both rows get the same text and so share pixel shader 1: the direction comes from vc[224],
    // not from the row.
    return FullScreenTechniques({pixel, pixel});
}

GraphicsAssetWriter::Shader AlphaBlendShader()
{
    std::vector<std::string> pixel;
    // The index is a set of bits, 1 for s1, 2 for s2 and 4 for s3, and its row is index - 1: s1
    // with s3 is index 5, row 4. Index 0, with nothing to combine, has no row.
    for (int index = 1; index <= 7; ++index) {
        std::string body = "    vec4 c = texture(s0, uv);\n";
        // The layers go on in a fixed order, not in bit order: s2 darkens the scene, then s3
        // covers it, then s1 covers both. So s2 does not darken the two upper layers, whose
        // colours are added as already premultiplied.
        if (index & 2)
            body += "    c.rgb *= texture(s2, uv).r;\n";
        if (index & 4)
            body += "    vec4 effects = texture(s3, uv);\n"
                    "    c.rgb = c.rgb * (1.0 - effects.a) + effects.rgb;\n";
        if (index & 1)
            body += "    vec4 translucent = texture(s1, uv);\n"
                    "    c.rgb = c.rgb * (1.0 - translucent.a) + translucent.rgb;\n";
        body += "    oC0 = vec4(c.rgb, 1.0);\n";
        pixel.push_back(FullScreenPixel("0123", "", body));
    }
    return FullScreenTechniques(pixel);
}

// Row 0 compares the z in s0's red channel with eight neighbours along pc[28] to pc[35]; row 1
// turns the depth in s2 into such a z, also written to red. A neighbour's share rises until ahead
// reaches 1 and falls back to nothing at 2: both 0.5 and 1.5 give 0.5, and 3 gives 0. So something
// far in front does not darken what lies behind it.
GraphicsAssetWriter::Shader SsaoShader()
{
    return FullScreenTechniques({
        FullScreenPixel("0", "",
                        "    float z = texture(s0, uv).r;\n"
                        "    float occlusion = 0.0;\n"
                        "    for (int i = 0; i < 8; ++i) {\n"
                        "        vec3 d = pc[28 + i].xyz;\n"
                        "        float ahead = (z - texture(s0, uv + vec2(d.x, -d.y) * pc[16].x).r) * pc[16].y;\n"
                        "        occlusion += clamp(ahead, 0.0, 1.0) * (1.0 - clamp(ahead - 1.0, 0.0, 1.0));\n"
                        "    }\n"
                        "    float open = 1.0 - occlusion / 8.0;\n"
                        "    oC0 = vec4(open, open, open, 1.0);\n"),
        FullScreenPixel("2", "",
                        "    float depth = dot(texture(s2, uv), pc[93]);\n"
                        "    vec4 v = (uv.x * 2.0 - 1.0) * pc[24] + (1.0 - uv.y * 2.0) * pc[25] + depth * pc[26] + "
                        "pc[27];\n"
                        // Depth 1 without a far plane lies at infinity: kept finite.
                        "    oC0 = vec4(abs(v.w) > 0.000001 ? v.z / v.w : 1000000.0, 0.0, 0.0, 1.0);\n"),
    });
}

} // namespace

GraphicsAssetWriter::Shader GlslShaderWriter::MeshUnlit()
{
    return OneTechnique(MeshVertex(false), MeshPixel(false));
}

GraphicsAssetWriter::Shader GlslShaderWriter::MeshLit()
{
    return OneTechnique(MeshVertex(false), MeshPixel(true));
}

// Skinning changes the vertex text alone; the pixel text is the one MeshLit uses, so a change to
// the lighting reaches both.
GraphicsAssetWriter::Shader GlslShaderWriter::MeshSkinned()
{
    return OneTechnique(MeshVertex(true), MeshPixel(true));
}

GraphicsAssetWriter::Shader GlslShaderWriter::Particle()
{
    return OneTechnique(EffectVertex(true), EffectPixel("vertexColor * pc[200]", Sampling::Uv));
}

GraphicsAssetWriter::Shader GlslShaderWriter::ParticleBlendedCells()
{
    // Cells has to go with BlendedCellsVertex, the one vertex text that writes uvCurrent, uvNext
    // and blend.
    return OneTechnique(BlendedCellsVertex(), EffectPixel("vertexColor * pc[200]", Sampling::Cells));
}

GraphicsAssetWriter::Shader GlslShaderWriter::CodeEffects()
{
    // Vertex shaders: 1 with a colour (the texture coordinates of position-colour read as
    // zero), 2 without (the normal of the fog's layout is not read), 3 blended cells.
    GraphicsAssetWriter::Shader shader;
    // The order here fixes the numbers 1 to 3 that the techniques below refer to.
    shader.m_vertex = {GlslShaderWriterText(EffectVertex(true)), GlslShaderWriterText(EffectVertex(false)),
                       GlslShaderWriterText(BlendedCellsVertex())};
    // One row of the table: the 1-based vertex shader, the colour expression, and the sampling its
    // textured cell uses.
    struct Technique
    {
        uint32_t vertex;
        const char* color;
        Sampling textured;
    };
    const Technique techniques[] = {
        {1, "vertexColor", Sampling::None},
        {2, "pc[16]", Sampling::Uv},
        {1, "vec4(vertexColor.rgb * pc[16].x, vertexColor.a)", Sampling::Uv},
        {3, "vertexColor", Sampling::Cells},
        {2, "pc[216]", Sampling::Uv},
        {1, "vertexColor", Sampling::Uv},
    };
    shader.m_dimensionA = static_cast<uint32_t>(std::size(techniques));
    shader.m_dimensionB = CodeEffectsCells;
    for (const Technique& technique : techniques) {
        // Each row has an untextured cell first and its textured one second. The untextured cell
        // works with any of the three vertex shaders, as it declares no coordinates.
        const Sampling cells[CodeEffectsCells] = {Sampling::None, technique.textured};
        for (Sampling sampling : cells) {
            const std::string pixel = EffectPixel(technique.color, sampling);
            shader.m_vertexTable.push_back(technique.vertex);
            // The tables are filled row by row, so a cell's entry is at row * CodeEffectsCells +
            // cell. Number lets rows share texts: the untextured "vertexColor" is pixel shader 1
            // in rows 0, 3 and 5, and row 0 has it in both cells.
            shader.m_pixelTable.push_back(Number(shader.m_pixel, pixel));
        }
    }
    return shader;
}

std::vector<GlslShaderWriter::Named> GlslShaderWriter::PostProcessing()
{
    // In "PostProcessingPipeline" the row adds 1 for depth of field and 2 for distortion, so the
    // four FinalPixel calls must stay in this order. The blurs' weights start at pc[100], pc[102]
    // and pc[104]; none needs more than two registers, so they do not overlap. "PPP_QuarterScale"
    // keeps what exceeds pc[107].x: an average of 1.2 over a threshold of 1 leaves 0.2.
    return {
        {"PPP_QuarterScale",
         FullScreenTechniques(
             {FullScreenPixel("4", FourSamples, "    oC0 = vec4(max(FourSamples(uv).rgb - pc[107].x, 0.0), 1.0);\n")})},
        {"PPP_Copy", CopyShader()},
        {"PostProcessingPipeline",
         FullScreenTechniques(
             {FinalPixel(false, false), FinalPixel(true, false), FinalPixel(false, true), FinalPixel(true, true)})},
        {"PPP_Blur5X", BlurShader(3, 100)},
        {"PPP_Blur9X", BlurShader(5, 102)},
        {"PPP_Blur15X", BlurShader(8, 104)},
        {"PPP_AlphaBlend", AlphaBlendShader()},
        {"PPP_SSAO", SsaoShader()},
    };
}

std::vector<GlslShaderWriter::Named> GlslShaderWriter::All()
{
    std::vector<Named> all = {
        {"DebugGraphics", DebugGraphics()}, {MeshUnlitName, MeshUnlit()},
        {MeshLitName, MeshLit()},           {MeshSkinnedName, MeshSkinned()},
        {ParticleName, Particle()},         {ParticleBlendedCellsName, ParticleBlendedCells()},
        {CodeEffectsName, CodeEffects()},
    };
    // The returned vector lives until the loop ends, so its elements can be moved from instead of
    // copying their texts.
    for (Named& named : PostProcessing())
        all.push_back(std::move(named));
    return all;
}

GraphicsAssetWriter::Shader GlslShaderWriter::DebugGraphics()
{
    GraphicsAssetWriter::Shader shader;
    shader.m_vertex = {GlslShaderWriterText(ScreenVertex), GlslShaderWriterText(WorldVertex)};
    // These texts are std::string objects built during static initialisation, so this function
    // must not be called from another file's static initialiser, which may run before them.
    shader.m_pixel = {GlslShaderWriterText(UntexturedPixel), GlslShaderWriterText(TexturedPixel),
                      GlslShaderWriterText(MoviePixel)};
    // Five rows of one cell, read down both tables together: screen untextured, screen textured,
    // world untextured, world textured, and the movie on the screen vertex shader. The numbers
    // follow the order of the two lists above, and each table needs m_dimensionA * m_dimensionB
    // entries.
    shader.m_dimensionA = 5;
    shader.m_dimensionB = 1;
    shader.m_vertexTable = {1, 1, 2, 2, 1};
    shader.m_pixelTable = {1, 2, 1, 2, 3};
    return shader;
}

/*
 * Translates the device's numeric formats, vertex element types and state values into their OpenGL
 * counterparts. Texture formats are built from small helpers that take and return a
 * GlTextureFormat by value, so they nest: a base storage and upload layout, then a swizzle on top.
 * The format and attribute lookups return false for what they can't express, while the state
 * mappings are stateless and fall back to a default for values they don't know. Drawing code uses
 * the results directly as GL arguments.
 */
#include "platform/gpu/gl/Formats.h"

namespace platform {

namespace {

constexpr GLenum CompressedDxt1 = 0x83F1; // GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
constexpr GLenum CompressedDxt3 = 0x83F2;
constexpr GLenum CompressedDxt5 = 0x83F3;

// The base of the uncompressed colour entries. The swizzle and the sRGB storage keep the struct's
// defaults unless a wrapper sets them.
GlTextureFormat Plain(GLenum internalFormat, GLenum format, GLenum type)
{
    GlTextureFormat result;
    result.internalFormat = internalFormat;
    result.format = format;
    result.type = type;
    return result;
}

// 8-bit colour, which has an sRGB storage.
GlTextureFormat Colour(GLenum format)
{
    GlTextureFormat result = Plain(GL_RGBA8, format, GL_UNSIGNED_BYTE);
    result.srgbInternalFormat = GL_SRGB8_ALPHA8;
    return result;
}

// Each argument names the stored channel, or the constant, that the shader sees as r, g, b or a.
GlTextureFormat Swizzled(GlTextureFormat result, GLint r, GLint g, GLint b, GLint a)
{
    result.swizzle[0] = r;
    result.swizzle[1] = g;
    result.swizzle[2] = b;
    result.swizzle[3] = a;
    return result;
}

// For formats with unused X bits: alpha reads as one whatever those bits hold.
GlTextureFormat Opaque(GlTextureFormat result)
{
    return Swizzled(result, GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
}

// No upload format or type is set, because GL's compressed uploads are described by the internal
// format alone.
GlTextureFormat Compressed(GLenum internalFormat)
{
    GlTextureFormat result;
    result.internalFormat = internalFormat;
    result.compressed = true;
    return result;
}

GlTextureFormat Depth(GLenum internalFormat, bool stencil)
{
    GlTextureFormat result;
    result.internalFormat = internalFormat;
    // A format with stencil must use the packed pair: 24 bits of depth and 8 of stencil in one
    // 32-bit word.
    result.format = stencil ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT;
    result.type = stencil ? GL_UNSIGNED_INT_24_8 : GL_UNSIGNED_INT;
    result.depth = true;
    result.stencil = stencil;
    // A sampled depth texture reads its depth in every channel.
    return Swizzled(result, GL_RED, GL_RED, GL_RED, GL_RED);
}

} // namespace

// Fills out and returns true, or returns false with out untouched for a format it doesn't know.
bool GlTextureFormatOf(uint32_t format, GlTextureFormat& out)
{
    switch (format) {
    // ARGB words in memory: B, G, R, A bytes.
    case GPU_FORMAT_A8R8G8B8:
        out = Colour(GL_BGRA);
        return true;
    case GPU_FORMAT_X8R8G8B8:
        out = Opaque(Colour(GL_BGRA));
        return true;
    case GPU_FORMAT_A8B8G8R8:
        out = Colour(GL_RGBA);
        return true;
    case GPU_FORMAT_X8B8G8R8:
        out = Opaque(Colour(GL_RGBA));
        return true;
    case GPU_FORMAT_R8G8B8:
        out = Plain(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE);
        return true;
    // In a packed type without _REV the first component takes the highest bits, so 0xF800 is full
    // red.
    case GPU_FORMAT_R5G6B5:
        out = Plain(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
        return true;
    // _REV puts the first component in the lowest bits. With GL_BGRA, blue takes bits 0 to 4,
    // green 5 to 9, red 10 to 14 and alpha bit 15, so 0x7C00 is full red with alpha 0.
    case GPU_FORMAT_A1R5G5B5:
        out = Plain(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV);
        return true;
    case GPU_FORMAT_X1R5G5B5:
        out = Opaque(Plain(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV));
        return true;
    case GPU_FORMAT_A4R4G4B4:
        out = Plain(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV);
        return true;
    case GPU_FORMAT_R3G3B2:
        out = Plain(GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2);
        return true;
    // The two 10-bit formats share their storage and differ in upload order: here red is in the
    // lowest ten bits, in the next case blue. Alpha has the top two bits in both.
    case GPU_FORMAT_A2B10G10R10:
        out = Plain(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
        return true;
    case GPU_FORMAT_A2R10G10B10:
        out = Plain(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV);
        return true;
    // The single-channel and two-channel formats below are stored as red or red-green, and the
    // swizzle puts the values where a shader expects them. Here the byte becomes alpha and the
    // colour reads as black.
    case GPU_FORMAT_A8:
        out = Swizzled(Plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE), GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
        return true;
    case GPU_FORMAT_L8:
        out = Swizzled(Plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE), GL_RED, GL_RED, GL_RED, GL_ONE);
        return true;
    // The first byte in memory is luminance and goes to red; the second is alpha and goes to
    // green, which the swizzle returns as alpha.
    case GPU_FORMAT_A8L8:
        out = Swizzled(Plain(GL_RG8, GL_RG, GL_UNSIGNED_BYTE), GL_RED, GL_RED, GL_RED, GL_GREEN);
        return true;
    case GPU_FORMAT_L16:
        out = Swizzled(Plain(GL_R16, GL_RED, GL_UNSIGNED_SHORT), GL_RED, GL_RED, GL_RED, GL_ONE);
        return true;
    // Signed normalized storage, so the channels read from -1 to 1 and not from 0 to 1.
    case GPU_FORMAT_V8U8:
        out = Plain(GL_RG8_SNORM, GL_RG, GL_BYTE);
        return true;
    case GPU_FORMAT_Q8W8V8U8:
        out = Plain(GL_RGBA8_SNORM, GL_RGBA, GL_BYTE);
        return true;
    case GPU_FORMAT_G16R16:
        out = Plain(GL_RG16, GL_RG, GL_UNSIGNED_SHORT);
        return true;
    case GPU_FORMAT_A16B16G16R16:
        out = Plain(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT);
        return true;
    case GPU_FORMAT_R16F:
        out = Plain(GL_R16F, GL_RED, GL_HALF_FLOAT);
        return true;
    case GPU_FORMAT_G16R16F:
        out = Plain(GL_RG16F, GL_RG, GL_HALF_FLOAT);
        return true;
    case GPU_FORMAT_A16B16G16R16F:
        out = Plain(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT);
        return true;
    case GPU_FORMAT_R32F:
        out = Plain(GL_R32F, GL_RED, GL_FLOAT);
        return true;
    case GPU_FORMAT_G32R32F:
        out = Plain(GL_RG32F, GL_RG, GL_FLOAT);
        return true;
    case GPU_FORMAT_A32B32G32R32F:
        out = Plain(GL_RGBA32F, GL_RGBA, GL_FLOAT);
        return true;
    case GPU_FORMAT_D16:
        out = Depth(GL_DEPTH_COMPONENT16, false);
        return true;
    case GPU_FORMAT_D24X8:
        out = Depth(GL_DEPTH_COMPONENT24, false);
        return true;
    // Fixed-point depth like the two above, matching the GL_UNSIGNED_INT upload type that Depth
    // picks.
    case GPU_FORMAT_D32:
        out = Depth(GL_DEPTH_COMPONENT32, false);
        return true;
    case GPU_FORMAT_D24S8:
        out = Depth(GL_DEPTH24_STENCIL8, true);
        return true;
    default:
        break;
    }
    // Gets the same storage as D24S8, so its depth can be sampled through the swizzle that Depth
    // sets.
    if (format == GPU_FORMAT_INTZ) {
        out = Depth(GL_DEPTH24_STENCIL8, true);
        return true;
    }
    if (format == GPU_FORMAT_DXT1) {
        out = Compressed(CompressedDxt1);
        return true;
    }
    // Premultiplied alpha is the shader's business: DXT2 and DXT4 store as DXT3 and DXT5.
    if (format == GPU_FORMAT_DXT2 || format == GPU_FORMAT_DXT3) {
        out = Compressed(CompressedDxt3);
        return true;
    }
    if (format == GPU_FORMAT_DXT4 || format == GPU_FORMAT_DXT5) {
        out = Compressed(CompressedDxt5);
        return true;
    }
    return false;
}

// Asking for sRGB on a format without such a storage still succeeds and keeps the ordinary one:
// A8R8G8B8 becomes GL_SRGB8_ALPHA8, while L8 stays GL_R8. The upload format and type are the same
// either way.
bool GlTextureFormatOf(uint32_t format, bool srgb, GlTextureFormat& out)
{
    if (!GlTextureFormatOf(format, out))
        return false;
    if (srgb && out.srgbInternalFormat != 0)
        out.internalFormat = out.srgbInternalFormat;
    return true;
}

// Turns a vertex element into an attribute location and the size, type and normalized arguments of
// glVertexAttribPointer. On false, out may be partly written, so it must not be used;
// ApplyVertexInput skips such an element.
bool GlAttributeOf(const VertexElement& element, GlAttribute& out)
{
    switch (element.usage) {
    case GPU_DECLUSAGE_POSITION:
    case GPU_DECLUSAGE_POSITIONT:
        out.location = GL_ATTRIB_POSITION;
        break;
    case GPU_DECLUSAGE_BLENDWEIGHT:
        out.location = GL_ATTRIB_BLENDWEIGHT;
        break;
    case GPU_DECLUSAGE_BLENDINDICES:
        out.location = GL_ATTRIB_BLENDINDICES;
        break;
    case GPU_DECLUSAGE_NORMAL:
        out.location = GL_ATTRIB_NORMAL;
        break;
    case GPU_DECLUSAGE_TANGENT:
        out.location = GL_ATTRIB_TANGENT;
        break;
    case GPU_DECLUSAGE_BINORMAL:
        out.location = GL_ATTRIB_BINORMAL;
        break;
    case GPU_DECLUSAGE_COLOR:
        // Two colours and, below, eight texture coordinate sets have locations, numbered upwards
        // from the first. A higher index would run into a location past that range.
        if (element.usageIndex > 1)
            return false;
        out.location = GL_ATTRIB_COLOR0 + element.usageIndex;
        break;
    case GPU_DECLUSAGE_TEXCOORD:
        if (element.usageIndex > 7)
            return false;
        out.location = GL_ATTRIB_TEXCOORD0 + element.usageIndex;
        break;
    default:
        return false;
    }
    // The other usages have a single location, so a second set would overwrite the first.
    if (element.usage != GPU_DECLUSAGE_COLOR && element.usage != GPU_DECLUSAGE_TEXCOORD && element.usageIndex != 0)
        return false;
    // The default for the types that don't set it below, such as floats.
    out.normalized = GL_FALSE;
    switch (element.type) {
    case GPU_DECLTYPE_FLOAT1:
    case GPU_DECLTYPE_FLOAT2:
    case GPU_DECLTYPE_FLOAT3:
    case GPU_DECLTYPE_FLOAT4:
        // Relies on the four float types having consecutive values: FLOAT3 is two past FLOAT1,
        // which gives 2 + 1 = 3 components.
        out.size = element.type - GPU_DECLTYPE_FLOAT1 + 1;
        out.type = GL_FLOAT;
        return true;
    case GPU_DECLTYPE_COLOR:
        // An ARGB word: B, G, R, A bytes in memory.
        out.size = GL_BGRA;
        out.type = GL_UNSIGNED_BYTE;
        out.normalized = GL_TRUE;
        return true;
    case GPU_DECLTYPE_UBYTE4:
    case GPU_DECLTYPE_UBYTE4N:
        out.size = 4;
        out.type = GL_UNSIGNED_BYTE;
        // Unnormalized bytes reach the shader as 0.0 to 255.0, which suits indices; normalized
        // ones as 0.0 to 1.0.
        out.normalized = element.type == GPU_DECLTYPE_UBYTE4N ? GL_TRUE : GL_FALSE;
        return true;
    case GPU_DECLTYPE_SHORT2:
    case GPU_DECLTYPE_SHORT2N:
        out.size = 2;
        out.type = GL_SHORT;
        out.normalized = element.type == GPU_DECLTYPE_SHORT2N ? GL_TRUE : GL_FALSE;
        return true;
    case GPU_DECLTYPE_SHORT4:
    case GPU_DECLTYPE_SHORT4N:
        out.size = 4;
        out.type = GL_SHORT;
        out.normalized = element.type == GPU_DECLTYPE_SHORT4N ? GL_TRUE : GL_FALSE;
        return true;
    case GPU_DECLTYPE_USHORT2N:
    case GPU_DECLTYPE_USHORT4N:
        out.size = element.type == GPU_DECLTYPE_USHORT2N ? 2 : 4;
        out.type = GL_UNSIGNED_SHORT;
        out.normalized = GL_TRUE;
        return true;
    case GPU_DECLTYPE_UDEC3:
        // GL requires four components for the packed 2_10_10_10 types, so the two top bits arrive
        // as a fourth value.
        out.size = 4;
        out.type = GL_UNSIGNED_INT_2_10_10_10_REV;
        return true;
    case GPU_DECLTYPE_DEC3N:
        out.size = 4;
        out.type = GL_INT_2_10_10_10_REV;
        out.normalized = GL_TRUE;
        return true;
    case GPU_DECLTYPE_FLOAT16_2:
    case GPU_DECLTYPE_FLOAT16_4:
        out.size = element.type == GPU_DECLTYPE_FLOAT16_2 ? 2 : 4;
        out.type = GL_HALF_FLOAT;
        return true;
    default:
        return false;
    }
}

// The table is in the order of the device's values, which start at 1: 4 picks entry 3, GL_LEQUAL.
// Values outside 1 to 8 let everything pass.
GLenum GlCompareFunction(uint32_t compare)
{
    static const GLenum functions[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                       GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return compare >= 1 && compare <= 8 ? functions[compare - 1] : GL_ALWAYS;
}

GLenum GlBlendFactor(uint32_t blend)
{
    switch (blend) {
    case 1:
        return GL_ZERO;
    case 2:
        return GL_ONE;
    case 3:
        return GL_SRC_COLOR;
    case 4:
        return GL_ONE_MINUS_SRC_COLOR;
    case 5:
        return GL_SRC_ALPHA;
    case 6:
        return GL_ONE_MINUS_SRC_ALPHA;
    case 7:
        return GL_DST_ALPHA;
    case 8:
        return GL_ONE_MINUS_DST_ALPHA;
    case 9:
        return GL_DST_COLOR;
    case 10:
        return GL_ONE_MINUS_DST_COLOR;
    case 11:
        return GL_SRC_ALPHA_SATURATE;
    // These two take their colour from the GL blend colour, which is set apart from the factors.
    case 14:
        return GL_CONSTANT_COLOR;
    case 15:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

GLenum GlBlendEquation(uint32_t operation)
{
    switch (operation) {
    case 2:
        return GL_FUNC_SUBTRACT;
    case 3:
        return GL_FUNC_REVERSE_SUBTRACT;
    case 4:
        return GL_MIN;
    case 5:
        return GL_MAX;
    // Operation 1 lands here together with unknown values.
    default:
        return GL_FUNC_ADD;
    }
}

// Values start at 1 as in GlCompareFunction. Operations 4 and 5 clamp at the ends of the stencil
// range, while 7 and 8 wrap round.
GLenum GlStencilOperation(uint32_t operation)
{
    static const GLenum operations[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                        GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return operation >= 1 && operation <= 8 ? operations[operation - 1] : GL_KEEP;
}

GLenum GlPolygonMode(uint32_t fill)
{
    return fill == 1 ? GL_POINT : fill == GPU_FILL_WIREFRAME ? GL_LINE : GL_FILL;
}

GLenum GlWrapMode(uint32_t address)
{
    switch (address) {
    case 2:
        return GL_MIRRORED_REPEAT;
    case GPU_TADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case 4:
        return GL_CLAMP_TO_BORDER;
    // Repeat serves address mode 1 and those with no case above.
    default:
        return GL_REPEAT;
    }
}

// GL has one setting for filtering within a level and between levels, so two device states are
// folded into it: linear with a point mip filter gives GL_LINEAR_MIPMAP_NEAREST. With no mip
// filter the result is one that ignores the smaller levels.
GLenum GlMinFilter(uint32_t minFilter, uint32_t mipFilter)
{
    // Filter values above linear count as linear too, here and in GlMagFilter.
    const bool linear = minFilter >= GPU_TEXF_LINEAR;
    switch (mipFilter) {
    case GPU_TEXF_NONE:
        return linear ? GL_LINEAR : GL_NEAREST;
    case GPU_TEXF_POINT:
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    default:
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
}

GLenum GlMagFilter(uint32_t magFilter)
{
    return magFilter >= GPU_TEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
}

// Callers need to rule out unknown types beforehand, since the 0 returned for them is also the
// value of GL_POINTS.
GLenum GlPrimitiveMode(uint32_t type)
{
    switch (type) {
    case GPU_PT_POINTLIST:
        return GL_POINTS;
    case GPU_PT_LINELIST:
        return GL_LINES;
    case GPU_PT_LINESTRIP:
        return GL_LINE_STRIP;
    case GPU_PT_TRIANGLELIST:
        return GL_TRIANGLES;
    case GPU_PT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case GPU_PT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        return 0;
    }
}

} // namespace platform

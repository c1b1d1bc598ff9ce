#pragma once

#include "platform/gpu/Types.h"
#include "platform/gpu/gl/Api.h"

#include <cstdint>

namespace platform {

// How a device format is held in GL: the internal format, the client format and type of
// its bytes (0 for compressed formats), and the swizzle that gives the channels the device
// format names (missing colour reads 0, missing alpha 1, luminance repeats in RGB).
// Render states set by number that the interface does not name.
constexpr uint32_t StencilFailState = 53;
constexpr uint32_t StencilDepthFailState = 54;
constexpr uint32_t StencilReferenceState = 57;

struct GlTextureFormat
{
    GLenum internalFormat = 0;
    GLenum format = 0;
    GLenum type = 0;
    bool compressed = false;
    bool depth = false;
    bool stencil = false;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    // The sRGB storage of the same bytes (0 when the format has none).
    GLenum srgbInternalFormat = 0;
};

// The GL form of a texture, render-target or depth format; false for formats this device
// does not have ("NULL" targets take no memory and have none either).
bool GlTextureFormatOf(uint32_t format, GlTextureFormat& out);
// The same, in sRGB storage where the format has one and srgb is true.
bool GlTextureFormatOf(uint32_t format, bool srgb, GlTextureFormat& out);

// GL's sRGB enums that the core headers may lack.
constexpr GLenum GlTextureSrgbDecode = 0x8A48; // GL_TEXTURE_SRGB_DECODE_EXT
constexpr GLenum GlDecode = 0x8A49; // GL_DECODE_EXT
constexpr GLenum GlSkipDecode = 0x8A4A; // GL_SKIP_DECODE_EXT

// One vertex attribute of a declaration element: its location, component count, type and
// whether it is normalised; false for types or usages that feed no attribute.
struct GlAttribute
{
    GLuint location = 0;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalized = GL_FALSE;
};
bool GlAttributeOf(const VertexElement& element, GlAttribute& out);

// Attribute locations by usage: shaders declare their inputs at these.
enum GlAttributeLocation : GLuint {
    GL_ATTRIB_POSITION = 0,
    GL_ATTRIB_BLENDWEIGHT = 1,
    GL_ATTRIB_BLENDINDICES = 2,
    GL_ATTRIB_NORMAL = 3,
    GL_ATTRIB_COLOR0 = 4,
    GL_ATTRIB_COLOR1 = 5,
    GL_ATTRIB_TANGENT = 6,
    GL_ATTRIB_BINORMAL = 7,
    GL_ATTRIB_TEXCOORD0 = 8, // texture coordinates 0 to 7 at 8 to 15
    GL_ATTRIB_COUNT = 16,
};

// Device state values as GL enums; unknown values take the device default's mapping.
GLenum GlCompareFunction(uint32_t compare);
GLenum GlBlendFactor(uint32_t blend);
GLenum GlBlendEquation(uint32_t operation);
GLenum GlStencilOperation(uint32_t operation);
GLenum GlPolygonMode(uint32_t fill);
GLenum GlWrapMode(uint32_t address);
GLenum GlMinFilter(uint32_t minFilter, uint32_t mipFilter);
GLenum GlMagFilter(uint32_t magFilter);
// 0 for an unknown primitive type.
GLenum GlPrimitiveMode(uint32_t type);

} // namespace platform

/*
 * Keeps one table of OpenGL function pointers driven by a single list of names. VR_GL_FUNCTIONS
 * applies the macro it is given to each name: GlApi expands it to declare a typed pointer per
 * name, and Load expands it again to fill those pointers, so the two cannot drift apart. The order
 * is to make a context current, call Load, and call through the struct only once Load has returned
 * true. To use another GL function, add its name to the list, with a backslash on every line but
 * the last; neither the struct nor Load needs a change.
 */
#pragma once

// Has to come before the include, because the SDL GL headers declare newer functions such as
// glCreateShader only when this macro is defined. Without those declarations &::glCreateShader
// would name nothing and GlApi would not compile. The order matters for the whole translation
// unit: SDL_opengl.h is guarded against a second inclusion, so a source file that includes it
// earlier without the macro leaves the prototypes out, and the include here no longer adds them.
// Include this header ahead of any such one. Old functions such as glClear are declared either
// way.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

namespace platform {

// The OpenGL 3.3 core entry points the GL device calls, loaded through SDL from the driver
// of the current context. The prototypes of SDL's headers give the types only: nothing links
// against a GL library.
#define VR_GL_FUNCTIONS(X)                                                                                             \
    X(glActiveTexture)                                                                                                 \
    X(glAttachShader)                                                                                                  \
    X(glBindBuffer)                                                                                                    \
    X(glBindFramebuffer)                                                                                               \
    X(glBindRenderbuffer)                                                                                              \
    X(glBindSampler)                                                                                                   \
    X(glBindTexture)                                                                                                   \
    X(glBindVertexArray)                                                                                               \
    X(glBlendEquation)                                                                                                 \
    X(glBlendFunc)                                                                                                     \
    X(glBlitFramebuffer)                                                                                               \
    X(glBufferData)                                                                                                    \
    X(glBufferSubData)                                                                                                 \
    X(glCheckFramebufferStatus)                                                                                        \
    X(glClear)                                                                                                         \
    X(glClearColor)                                                                                                    \
    X(glClearDepth)                                                                                                    \
    X(glClearStencil)                                                                                                  \
    X(glClientWaitSync)                                                                                                \
    X(glColorMask)                                                                                                     \
    X(glCompileShader)                                                                                                 \
    X(glCompressedTexImage2D)                                                                                          \
    X(glCompressedTexSubImage2D)                                                                                       \
    X(glCreateProgram)                                                                                                 \
    X(glCreateShader)                                                                                                  \
    X(glCullFace)                                                                                                      \
    X(glDeleteBuffers)                                                                                                 \
    X(glDeleteFramebuffers)                                                                                            \
    X(glDeleteProgram)                                                                                                 \
    X(glDeleteRenderbuffers)                                                                                           \
    X(glDeleteSamplers)                                                                                                \
    X(glDeleteShader)                                                                                                  \
    X(glDeleteSync)                                                                                                    \
    X(glDeleteTextures)                                                                                                \
    X(glDeleteVertexArrays)                                                                                            \
    X(glDepthFunc)                                                                                                     \
    X(glDepthMask)                                                                                                     \
    X(glDepthRange)                                                                                                    \
    X(glDisable)                                                                                                       \
    X(glDisableVertexAttribArray)                                                                                      \
    X(glDrawArrays)                                                                                                    \
    X(glDrawBuffers)                                                                                                   \
    X(glDrawElementsBaseVertex)                                                                                        \
    X(glEnable)                                                                                                        \
    X(glEnableVertexAttribArray)                                                                                       \
    X(glFenceSync)                                                                                                     \
    X(glFinish)                                                                                                        \
    X(glFlush)                                                                                                         \
    X(glFramebufferRenderbuffer)                                                                                       \
    X(glFramebufferTexture2D)                                                                                          \
    X(glFrontFace)                                                                                                     \
    X(glGenBuffers)                                                                                                    \
    X(glGenFramebuffers)                                                                                               \
    X(glGenRenderbuffers)                                                                                              \
    X(glGenSamplers)                                                                                                   \
    X(glGenTextures)                                                                                                   \
    X(glGenVertexArrays)                                                                                               \
    X(glGenerateMipmap)                                                                                                \
    X(glGetBufferSubData)                                                                                              \
    X(glGetError)                                                                                                      \
    X(glGetIntegerv)                                                                                                   \
    X(glGetProgramInfoLog)                                                                                             \
    X(glGetProgramiv)                                                                                                  \
    X(glGetShaderInfoLog)                                                                                              \
    X(glGetShaderiv)                                                                                                   \
    X(glGetString)                                                                                                     \
    X(glGetStringi)                                                                                                    \
    X(glGetUniformLocation)                                                                                            \
    X(glLinkProgram)                                                                                                   \
    X(glPixelStorei)                                                                                                   \
    X(glPolygonMode)                                                                                                   \
    X(glReadBuffer)                                                                                                    \
    X(glReadPixels)                                                                                                    \
    X(glRenderbufferStorageMultisample)                                                                                \
    X(glSamplerParameteri)                                                                                             \
    X(glScissor)                                                                                                       \
    X(glShaderSource)                                                                                                  \
    X(glStencilFunc)                                                                                                   \
    X(glStencilMask)                                                                                                   \
    X(glStencilOp)                                                                                                     \
    X(glTexImage2D)                                                                                                    \
    X(glTexParameteri)                                                                                                 \
    X(glTexSubImage2D)                                                                                                 \
    X(glUniform1f)                                                                                                     \
    X(glUniform1i)                                                                                                     \
    X(glUniform1iv)                                                                                                    \
    X(glUniform4fv)                                                                                                    \
    X(glUseProgram)                                                                                                    \
    X(glVertexAttribPointer)                                                                                           \
    X(glViewport)

// Members carry the GL names themselves, so with an object gl a call reads gl.glClear(mask). A
// bare glClear(mask) outside the struct picks the global prototype instead and would need a GL
// library at link time. Calling through a pointer that is still null is undefined behaviour, so a
// false result from Load means the table must not be used as a whole. On Windows the addresses can
// be specific to the context that was current during Load, so load again after creating another
// context. The struct owns no GL object: a copy holds the same addresses, and destroying it
// releases nothing.
struct GlApi
{
// Turns a listed name into a member: glClear becomes a null pointer of type void (*)(GLbitfield),
// with the platform's calling convention included. Since the type comes from the prototype, no
// signature is written by hand and a call with the wrong number of arguments does not compile. The
// :: keeps the lookup on the global function; an unqualified name would mean the function here and
// the member afterwards, which C++ does not allow within a class. decltype does not evaluate its
// operand, so taking the address leaves the linker nothing to resolve. The initializer lets an
// unloaded entry be told from a loaded one.
#define VR_GL_MEMBER(name) decltype(&::name) name = nullptr;
    // Expands the list with VR_GL_MEMBER in the place of X, which declares the members in list
    // order, from glActiveTexture to glViewport. The helper macro is dropped right after, while
    // VR_GL_FUNCTIONS has to stay defined because Load expands it in another source file. A name
    // listed twice would declare the same member twice and stop the build, and so would a name the
    // SDL headers do not declare. Adding, removing or moving a name changes the struct's layout,
    // so sources that include this header must be rebuilt together, or they would read the wrong
    // pointers.
    VR_GL_FUNCTIONS(VR_GL_MEMBER)
#undef VR_GL_MEMBER

    // Loads every entry point; false (naming the first missing one in missing) when the
    // driver lacks one. A context must be current.
    bool Load(const char*& missing);
};

} // namespace platform

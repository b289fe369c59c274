#pragma once
// The client's OpenGL function table. Every GL call of the client goes through these process-wide
// pointers; nothing links against an OpenGL library. The window fills the table once its context
// is current (loadGlFunctions); the Vulkan back end writes its own implementations instead.
//
// Include this header instead of any system GL header; files that include GLFW as well must
// define GLFW_INCLUDE_NONE first so that GLFW does not pull in <GL/gl.h>.
#include <GL/glcorearb.h>

#include <functional>
#include <string>

// X(prototype type, entry point), in load order. The first 75 are required.
#define DROVIK_GL_REQUIRED_FUNCTIONS(X)                                     \
    X(PFNGLCLEARPROC, glClear)                                              \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                    \
    X(PFNGLVIEWPORTPROC, glViewport)                                        \
    X(PFNGLSCISSORPROC, glScissor)                                          \
    X(PFNGLENABLEPROC, glEnable)                                            \
    X(PFNGLDISABLEPROC, glDisable)                                          \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                      \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                  \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                    \
    X(PFNGLGETSTRINGPROC, glGetString)                                      \
    X(PFNGLGETERRORPROC, glGetError)                                        \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                  \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                            \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                  \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                    \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                              \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                              \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                              \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                    \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                              \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                    \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                    \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                              \
    X(PFNGLCOPYBUFFERSUBDATAPROC, glCopyBufferSubData)                      \
    X(PFNGLMULTIDRAWELEMENTSBASEVERTEXPROC, glMultiDrawElementsBaseVertex)  \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                          \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                    \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                          \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)          \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                  \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                    \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                              \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                  \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                        \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                              \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                  \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                      \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                              \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                    \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                    \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                      \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                      \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                      \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                          \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                    \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                          \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)            \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                        \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                                      \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                      \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                      \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                      \
    X(PFNGLCULLFACEPROC, glCullFace)                                        \
    X(PFNGLFRONTFACEPROC, glFrontFace)                                      \
    X(PFNGLTEXIMAGE3DPROC, glTexImage3D)                                    \
    X(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D)                              \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                            \
    X(PFNGLGENQUERIESPROC, glGenQueries)                                    \
    X(PFNGLDELETEQUERIESPROC, glDeleteQueries)                              \
    X(PFNGLBEGINQUERYPROC, glBeginQuery)                                    \
    X(PFNGLENDQUERYPROC, glEndQuery)                                        \
    X(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v)                  \
    X(PFNGLGETQUERYOBJECTIVPROC, glGetQueryObjectiv)                        \
    X(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex)            \
    X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor)                  \
    X(PFNGLFENCESYNCPROC, glFenceSync)                                      \
    X(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync)                            \
    X(PFNGLDELETESYNCPROC, glDeleteSync)

// The optional entries: looked up, never required.
#define DROVIK_GL_OPTIONAL_FUNCTIONS(X)                                     \
    X(PFNGLMULTIDRAWELEMENTSINDIRECTPROC, glMultiDrawElementsIndirect)      \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced)              \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                  \
    X(PFNGLGETSTRINGIPROC, glGetStringi)                                    \
    X(PFNGLGETBUFFERPARAMETERI64VPROC, glGetBufferParameteri64v)   \
    X(PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXBASEINSTANCEPROC, glDrawElementsInstancedBaseVertexBaseInstance) \
    X(PFNGLDEPTHRANGEPROC, glDepthRange)

// Every entry of the table, required ones first.
#define DROVIK_GL_ALL_FUNCTIONS(X)  \
    DROVIK_GL_REQUIRED_FUNCTIONS(X) \
    DROVIK_GL_OPTIONAL_FUNCTIONS(X)

namespace drovik {

#define DROVIK_GL_DECLARE(type, name) extern type name;
DROVIK_GL_ALL_FUNCTIONS(DROVIK_GL_DECLARE)
#undef DROVIK_GL_DECLARE

// The context's GL version, set by loadGlFunctions (4.5 under the Vulkan back end).
extern int glVersionMajor;
extern int glVersionMinor;

// Fills the table through glfwGetProcAddress; needs a current OpenGL context. Throws
// std::runtime_error "OpenGL 3.3 is required; missing entry points: <names>" when a required entry
// point is missing (the ones found stay filled). Reads the version from GL_VERSION ("%d.%d",
// 3.3 when unreadable).
void loadGlFunctions();

// The same with another lookup (tests, and back ends that resolve names themselves).
using GlProcLookup = std::function<void*(const char* name)>;
void loadGlFunctions(const GlProcLookup& lookup);

// Sets every entry to null (a back end that shuts down).
void clearGlFunctions();

// Whether glMultiDrawElementsIndirect may be used: not when DROVIK_NO_MDI is set (read once per
// process), not when the entry point is missing, else when the version is above 4.2.
bool multiDrawIndirectAvailable();

// Whether glDrawElementsInstancedBaseVertexBaseInstance may be used: the entry point is there and
// the version is 4.2 or above, or the context names GL_ARB_base_instance.
bool baseInstanceAvailable();

// Whether the context names `extension` among its extensions (GL_NUM_EXTENSIONS and glGetStringi;
// false when either entry point is missing).
bool glHasExtension(const char* extension);

}  // namespace drovik

/*
 * Declares free functions with GL signatures, so code calling through the function table reaches
 * Vulkan without changing its arguments. No context is passed: the functions work on the GlState
 * that glState() returns, where calls such as BindBuffer or UseProgram leave selections that later
 * calls and draws read. Order therefore matters as in GL: bind an object before filling it, and
 * choose program, vertex array and textures before drawing. Objects are plain numbers that index
 * tables in that state.
 */
#pragma once
// The emulated GL entry points that the back end writes into the client's GL function table:
// each is named after its GL function without the "gl" prefix and takes the GL function's own
// arguments. They never set a GL error.
#include "client/render/gl/gl_functions.h"

namespace drovik::vulkan::glemu {

// State, draws, shaders and programs, uniforms, queries, syncs and strings.
void Clear(GLbitfield mask);
void ClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
// Until a viewport has been set, syncFrameState gives it the Backbuffer's size at the first
// emulated call of a new frame.
void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
void Enable(GLenum cap);
void Disable(GLenum cap);
void BlendFuncSeparate(GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha);
void DepthFunc(GLenum func);
void DepthMask(GLboolean flag);
// The state holds both values clamped to [0, 1], so DepthRange(-0.5, 2.0) amounts to 0 and 1.
void DepthRange(GLdouble nearValue, GLdouble farValue);
void CullFace(GLenum mode);
void FrontFace(GLenum mode);
const GLubyte* GetString(GLenum name);
GLenum GetError();
void DrawArrays(GLenum mode, GLint first, GLsizei count);
// With an element buffer bound, indices is a byte offset into it: starting at the sixth 16-bit
// index means passing 12, not 6.
void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
// baseVertex is added after the index is fetched: index 3 with baseVertex 100 reads vertex 103.
void DrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint baseVertex);
void DrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances);
// baseInstance shifts only attributes with a nonzero divisor: with divisor 2 and baseInstance 10,
// instance 5 reads element 5 / 2 + 10 = 12.
void DrawElementsInstancedBaseVertexBaseInstance(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                                 GLsizei instances, GLint baseVertex, GLuint baseInstance);
void MultiDrawElementsBaseVertex(GLenum mode, const GLsizei* counts, GLenum type, const void* const* indices,
                                 GLsizei drawCount, const GLint* baseVertices);
// With an indirect buffer bound, indirect is a byte offset into it; a stride of 0 means tightly
// packed commands of five 32-bit values, 20 bytes apart.
void MultiDrawElementsIndirect(GLenum mode, GLenum type, const void* indirect, GLsizei drawCount, GLsizei stride);
GLuint CreateShader(GLenum type);
void ShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths);
void GetShaderiv(GLuint shader, GLenum pname, GLint* out);
void GetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* log);
void DeleteShader(GLuint shader);
GLuint CreateProgram();
void AttachShader(GLuint program, GLuint shader);
void GetProgramiv(GLuint program, GLenum pname, GLint* out);
void GetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length, GLchar* log);
void DeleteProgram(GLuint program);
void UseProgram(GLuint program);
GLint GetUniformLocation(GLuint program, const GLchar* name);
void Uniform1i(GLint location, GLint value);
void Uniform1f(GLint location, GLfloat x);
void Uniform2f(GLint location, GLfloat x, GLfloat y);
void Uniform3f(GLint location, GLfloat x, GLfloat y, GLfloat z);
void Uniform4f(GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
void UniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
void GenQueries(GLsizei n, GLuint* ids);
void DeleteQueries(GLsizei n, const GLuint* ids);
void BeginQuery(GLenum target, GLuint id);
void EndQuery(GLenum target);
void GetQueryObjectiv(GLuint id, GLenum pname, GLint* out);
void GetQueryObjectui64v(GLuint id, GLenum pname, GLuint64* out);
GLsync FenceSync(GLenum condition, GLbitfield flags);
GLenum ClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);
void DeleteSync(GLsync sync);

// Buffers and vertex arrays.
void GenBuffers(GLsizei n, GLuint* ids);
void DeleteBuffers(GLsizei n, const GLuint* ids);
// The element-array binding is stored in the vertex array, so BindVertexArray changes it too,
// while the array-buffer binding sits in GlState and stays.
void BindBuffer(GLenum target, GLuint buffer);
void BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data);
void CopyBufferSubData(GLenum readTarget, GLenum writeTarget, GLintptr readOffset, GLintptr writeOffset,
                       GLsizeiptr size);
void GenVertexArrays(GLsizei n, GLuint* ids);
void DeleteVertexArrays(GLsizei n, const GLuint* ids);
void BindVertexArray(GLuint array);
void EnableVertexAttribArray(GLuint index);
// The attribute records the array buffer bound now, so bind that first; pointer is a byte offset
// into it. Stride 0 means packed: three floats advance 12 bytes.
void VertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                         const void* pointer);
void VertexAttribDivisor(GLuint index, GLuint divisor);

// Textures, framebuffers and read-back.
void GenTextures(GLsizei n, GLuint* ids);
void DeleteTextures(GLsizei n, const GLuint* ids);
void BindTexture(GLenum target, GLuint texture);
void ActiveTexture(GLenum texture);
void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                GLenum format, GLenum type, const void* pixels);
void TexImage3D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLsizei depth,
                GLint border, GLenum format, GLenum type, const void* pixels);
void TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                   GLenum type, const void* pixels);
void TexSubImage3D(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height,
                   GLsizei depth, GLenum format, GLenum type, const void* pixels);
void TexParameteri(GLenum target, GLenum pname, GLint value);
void GenerateMipmap(GLenum target);
// Alignment pads each row of client pixels: at the default 4, a row of three RGB byte pixels takes
// 12 bytes, not 9.
void PixelStorei(GLenum pname, GLint value);
void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels);
void GenFramebuffers(GLsizei n, GLuint* ids);
void DeleteFramebuffers(GLsizei n, const GLuint* ids);
void BindFramebuffer(GLenum target, GLuint framebuffer);
void FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level);
GLenum CheckFramebufferStatus(GLenum target);

}  // namespace drovik::vulkan::glemu

#pragma once
// Linked GL programs made from a vertex and a fragment source, and the prelude that the world
// program's sources are compiled with. Main thread only, except shaderPrelude (no GL).
#include <string>

#include "client/render/gl/gl_functions.h"

namespace drovik {

class ShaderProgram {
public:
    ShaderProgram() = default;
    // Compiles both stages (vertex first) and links them; `name` serves only in messages. Throws
    // std::runtime_error "shader '<name>' failed to compile: <log>" or "... failed to link:
    // <log>"; nothing made on the way is left behind.
    ShaderProgram(const char* name, const char* vertexSource, const char* fragmentSource);
    ~ShaderProgram();
    ShaderProgram(ShaderProgram&& other) noexcept;
    ShaderProgram& operator=(ShaderProgram&& other) noexcept;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    void use() const;
    // -1 for a uniform the program does not use (setting it then does nothing in GL).
    GLint uniformLocation(const char* uniformName) const;

    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

// Compiles one stage and returns the shader. On failure the shader is deleted and
// std::runtime_error "shader '<name>' failed to compile: " + the log up to its first NUL is
// thrown.
GLuint compileShader(GLenum type, const char* source, const char* name);

// The text to compile in place of a world source: "#version 330 core", then "#define LIGHT_LUT"
// unless DROVIK_NO_LIGHTLUT is set and "#define FLAT_NORMAL" unless DROVIK_NO_FLATNORMAL is set
// (any value, even an empty one, counts as set), each on its own line, then the source. The
// environment is read on every call.
std::string shaderPrelude(const char* source);

// The program `name` of the source table (shader_sources.h) with both stages compiled through
// shaderPrelude (the world and model programs). Throws what ShaderProgram throws.
ShaderProgram preludeProgram(const char* name);

}  // namespace drovik

/*
 * Turns GLSL text into linked programs and ties each program's lifetime to one ShaderProgram.
 * Compiling and linking report failure by exception, with GL's log read before the failed object
 * is deleted. An id of 0 means no program is owned, which is the state after default construction
 * or a move. For table programs, preludeProgram looks up both texts, prefixes them and passes them
 * to the same constructor.
 */
#include "client/render/gl/shader_program.h"

#include "client/render/gl/shader_sources.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

namespace drovik {
namespace {

// The info log of a shader or program: a buffer of max(length, 1) zero bytes filled by GL, read
// up to its first NUL.
template <typename GetIv, typename GetLog>
std::string infoLog(GLuint object, GetIv getIv, GetLog getLog) {
    GLint length = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    // GL's length counts the terminating NUL and is 0 without a log; at least one byte keeps
    // back() valid.
    std::vector<char> buffer(static_cast<size_t>(std::max(length, GLint{1})), '\0');
    getLog(object, static_cast<GLsizei>(buffer.size()), nullptr, buffer.data());
    buffer.back() = '\0';
    return std::string(buffer.data());
}

}  // namespace

GLuint compileShader(GLenum type, const char* source, const char* name) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != 0) return shader;
    std::string log = infoLog(shader, glGetShaderiv, glGetShaderInfoLog);
    glDeleteShader(shader);
    throw std::runtime_error(std::string("shader '") + name + "' failed to compile: " + log);
}

ShaderProgram::ShaderProgram(const char* name, const char* vertexSource, const char* fragmentSource) {
    GLuint vertex = compileShader(GL_VERTEX_SHADER, vertexSource, name);
    GLuint fragment = 0;
    try {
        fragment = compileShader(GL_FRAGMENT_SHADER, fragmentSource, name);
    } catch (...) {
        // The failed fragment shader is already deleted by compileShader, which leaves only the
        // vertex shader to free.
        glDeleteShader(vertex);
        throw;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vertex);
    glAttachShader(id_, fragment);
    glLinkProgram(id_);
    // Attached shaders live on with the program, which frees them.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint status = 0;
    glGetProgramiv(id_, GL_LINK_STATUS, &status);
    if (status != 0) return;
    std::string log = infoLog(id_, glGetProgramiv, glGetProgramInfoLog);
    // A throwing constructor never reaches the destructor, so the program is deleted here, after
    // its log is copied.
    glDeleteProgram(id_);
    id_ = 0;
    throw std::runtime_error(std::string("shader '") + name + "' failed to link: " + log);
}

ShaderProgram::~ShaderProgram() {
    if (id_ != 0) glDeleteProgram(id_);
}

ShaderProgram::ShaderProgram(ShaderProgram&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

ShaderProgram& ShaderProgram::operator=(ShaderProgram&& other) noexcept {
    // Without this test a self-move would delete the program and then keep its dead id.
    if (this == &other) return *this;
    if (id_ != 0) glDeleteProgram(id_);
    id_ = std::exchange(other.id_, 0);
    return *this;
}

void ShaderProgram::use() const { glUseProgram(id_); }

GLint ShaderProgram::uniformLocation(const char* uniformName) const { return glGetUniformLocation(id_, uniformName); }

std::string shaderPrelude(const char* source) {
    // GLSL allows only blanks and comments before #version, so it leads the text and the source
    // must not carry its own.
    std::string text = "#version 330 core\n";
    if (std::getenv("DROVIK_NO_LIGHTLUT") == nullptr) text += "#define LIGHT_LUT\n";
    if (std::getenv("DROVIK_NO_FLATNORMAL") == nullptr) text += "#define FLAT_NORMAL\n";
    text += source;
    return text;
}

ShaderProgram preludeProgram(const char* name) {
    // Named strings keep the c_str() pointers valid while the constructor compiles. An unknown
    // name throws std::logic_error from shaderSource before any GL object is made.
    const std::string vertex = shaderPrelude(shaderSource(name, GL_VERTEX_SHADER));
    const std::string fragment = shaderPrelude(shaderSource(name, GL_FRAGMENT_SHADER));
    return ShaderProgram(name, vertex.c_str(), fragment.c_str());
}

}  // namespace drovik

/*
 * Expands the header's function lists into pointer definitions, loading and clearing, so all three
 * cover the same names. The loader fills the required entries, stops if one is missing, then fills
 * the optional ones and reads the version. The availability queries combine those pointers with
 * that version, so they answer false before a load and after a clear.
 */
#include "client/render/gl/gl_functions.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace drovik {

#define DROVIK_GL_DEFINE(type, name) type name = nullptr;
DROVIK_GL_ALL_FUNCTIONS(DROVIK_GL_DEFINE)
#undef DROVIK_GL_DEFINE

int glVersionMajor = 3;
int glVersionMinor = 3;

void loadGlFunctions(const GlProcLookup& lookup) {
    // Collects the missing names instead of stopping at the first, so one error lists them all.
    // The throw comes before the optional entries and the version are touched, so those keep their
    // earlier values.
    std::string missing;
#define DROVIK_GL_LOAD_REQUIRED(type, name)                         \
    name = reinterpret_cast<type>(lookup(#name));                   \
    if (name == nullptr) {                                          \
        missing += ' ';                                             \
        missing += #name;                                           \
    }
    DROVIK_GL_REQUIRED_FUNCTIONS(DROVIK_GL_LOAD_REQUIRED)
#undef DROVIK_GL_LOAD_REQUIRED
    if (!missing.empty())
        throw std::runtime_error("OpenGL 3.3 is required; missing entry points:" + missing);

#define DROVIK_GL_LOAD_OPTIONAL(type, name) name = reinterpret_cast<type>(lookup(#name));
    DROVIK_GL_OPTIONAL_FUNCTIONS(DROVIK_GL_LOAD_OPTIONAL)
#undef DROVIK_GL_LOAD_OPTIONAL

    int major = 0;
    int minor = 0;
    const GLubyte* version = glGetString(GL_VERSION);
    // Trailing text is ignored: "4.6.0 Vendor" gives 4 and 6. Both numbers must parse, or neither
    // is used.
    if (version != nullptr &&
        std::sscanf(reinterpret_cast<const char*>(version), "%d.%d", &major, &minor) == 2) {
        glVersionMajor = major;
        glVersionMinor = minor;
    } else {
        glVersionMajor = 3;
        glVersionMinor = 3;
    }
}

void loadGlFunctions() {
    loadGlFunctions([](const char* name) {
        return reinterpret_cast<void*>(glfwGetProcAddress(name));
    });
}

// The version numbers stay as they were.
void clearGlFunctions() {
#define DROVIK_GL_CLEAR(type, name) name = nullptr;
    DROVIK_GL_ALL_FUNCTIONS(DROVIK_GL_CLEAR)
#undef DROVIK_GL_CLEAR
}

bool multiDrawIndirectAvailable() {
    static const bool disabled = std::getenv("DROVIK_NO_MDI") != nullptr;
    if (disabled) return false;
    if (glMultiDrawElementsIndirect == nullptr) return false;
    // 4.3 and 5.0 pass, 4.2 does not.
    return glVersionMajor > 4 || (glVersionMajor == 4 && glVersionMinor > 2);
}

bool baseInstanceAvailable() {
    if (glDrawElementsInstancedBaseVertexBaseInstance == nullptr) return false;
    if (glVersionMajor > 4 || (glVersionMajor == 4 && glVersionMinor >= 2)) return true;
    return glHasExtension("GL_ARB_base_instance");
}

bool glHasExtension(const char* extension) {
    if (glGetIntegerv == nullptr || glGetStringi == nullptr) return false;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* name = glGetStringi(GL_EXTENSIONS, GLuint(i));
        // Compares whole names, so a longer name that merely starts with `extension` does not
        // match.
        if (name != nullptr && std::strcmp(reinterpret_cast<const char*>(name), extension) == 0) return true;
    }
    return false;
}

}  // namespace drovik

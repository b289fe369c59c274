#include "tests/gl_harness/gl_harness.h"

#include "tests/kit/scoped_env.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

// Mesa's drivers keep a few strings for the life of the process and are unloaded when GLFW ends;
// keeping them loaded makes every context after the first quick and lets the leak checker name
// them, so that the suppressions of the test programs' main skip them. The DRI driver itself is
// opened by its path (Mesa's folder of drivers, or LIBGL_DRIVERS_PATH's first): unloaded, what it
// keeps is reported as a leak of an unknown module, which no suppression can name.
namespace {
[[maybe_unused]] const bool keepMesaLoaded = [] {
    for (const char* name : {"libGLX_mesa.so.0", "libGL.so.1"}) dlopen(name, RTLD_NOW | RTLD_NODELETE);
    std::string folders;
    if (const char* own = std::getenv("LIBGL_DRIVERS_PATH")) folders = std::string(own) + ":";
    folders += "/usr/lib/x86_64-linux-gnu/dri:/usr/lib/aarch64-linux-gnu/dri:/usr/lib64/dri:/usr/lib/dri";
    for (size_t start = 0; start < folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string driver = folders.substr(start, end - start) + "/swrast_dri.so";
        if (end > start && dlopen(driver.c_str(), RTLD_NOW | RTLD_NODELETE) != nullptr) break;
        start = end + 1;
    }
    return true;
}();
// LeakSanitizer of clang 14 finds the thread-local blocks of libraries opened at run time (Mesa's
// and LLVM's) through __tls_get_addr, and guesses glibc 2.19's layout for a block that lands 16
// bytes past a page boundary: with glibc 2.36 the guess reads a range that is no memory, and its
// scan at the exit crashes ("Tracer caught signal 11"), as often as the heap's layout puts one of
// Mesa's blocks there. They hold only Mesa's own pointers, whose leaks are suppressed anyway. (The
// setting of every program that links the harness: a GL test program has no other.)
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
// An X server started without -noreset resets when its last client leaves, and refuses
// connections for a moment while it does; one connection held for the whole run prevents that.
void* heldDisplay = nullptr;
[[maybe_unused]] const bool holdDisplay = [] {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
    if (x11 == nullptr) return false;
    using OpenDisplay = void* (*)(const char*);
    auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    if (open != nullptr) heldDisplay = open(nullptr);
    return heldDisplay != nullptr;
}();
}  // namespace

namespace drovik::gltest {
namespace {

// GL functions the client never calls, loaded for read-back only.
struct ReadBackTable {
    PFNGLGETTEXIMAGEPROC getTexImage = nullptr;
    PFNGLGETTEXPARAMETERIVPROC getTexParameteriv = nullptr;
    PFNGLGETTEXLEVELPARAMETERIVPROC getTexLevelParameteriv = nullptr;
    PFNGLGETBUFFERSUBDATAPROC getBufferSubData = nullptr;
    PFNGLGETINTEGERVPROC getIntegerv = nullptr;
    PFNGLISTEXTUREPROC isTexture = nullptr;
    PFNGLISFRAMEBUFFERPROC isFramebuffer = nullptr;
    PFNGLISSHADERPROC isShader = nullptr;
    PFNGLISPROGRAMPROC isProgram = nullptr;
    // Private copies of table entries, so that read-back never shows among a spy's calls.
    PFNGLBINDTEXTUREPROC bindTexture = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLPIXELSTOREIPROC pixelStorei = nullptr;
    PFNGLREADPIXELSPROC readPixels = nullptr;
};
ReadBackTable readBack;

template <typename F>
void loadReadBack(F& slot, const char* name) {
    slot = reinterpret_cast<F>(glfwGetProcAddress(name));
    if (slot == nullptr) throw std::runtime_error(std::string("the GL driver lacks ") + name);
}

void glfwError(int code, const char* description) {
    std::fprintf(stderr, "[gl harness] GLFW error %d: %s\n", code, description ? description : "");
}

GLenum bindingOf(GLenum target) {
    switch (target) {
        case GL_TEXTURE_2D: return GL_TEXTURE_BINDING_2D;
        case GL_TEXTURE_2D_ARRAY: return GL_TEXTURE_BINDING_2D_ARRAY;
        case GL_TEXTURE_CUBE_MAP: return GL_TEXTURE_BINDING_CUBE_MAP;
        case GL_TEXTURE_3D: return GL_TEXTURE_BINDING_3D;
        default: throw std::logic_error("read-back of an unknown texture target");
    }
}

// Binds a texture for the length of a read and puts the previous binding back.
class ScopedBind {
public:
    ScopedBind(GLenum target, GLuint texture) : target_(target) {
        readBack.getIntegerv(bindingOf(target), &previous_);
        readBack.bindTexture(target, texture);
    }
    ~ScopedBind() { readBack.bindTexture(target_, static_cast<GLuint>(previous_)); }

private:
    GLenum target_;
    GLint previous_ = 0;
};

}  // namespace

// ---- Context ----

struct GlContext::SavedTable {
#define DROVIK_GL_SAVE(type, name) type name = drovik::name;
    DROVIK_GL_ALL_FUNCTIONS(DROVIK_GL_SAVE)
#undef DROVIK_GL_SAVE
    int major = glVersionMajor;
    int minor = glVersionMinor;
    void restore() const {
#define DROVIK_GL_RESTORE(type, name) drovik::name = name;
        DROVIK_GL_ALL_FUNCTIONS(DROVIK_GL_RESTORE)
#undef DROVIK_GL_RESTORE
        glVersionMajor = major;
        glVersionMinor = minor;
    }
};

GlContext::GlContext(int width, int height) : GlContext(WindowOnly{}, width, height) {
    try {
        activate();
    } catch (...) {
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(window_);
        throw;
    }
}

GlContext::GlContext(WindowOnly, int width, int height) {
    if (std::getenv("DROVIK_GL33") != nullptr) {
        major_ = 3;
        minor_ = 3;
    }
    // Mesa makes the newest context that a request allows, so 3.3 is only what it gives when its
    // version is capped; the cap is read while the context is made and put back afterwards.
    kit::ScopedEnv env;
    if (major_ == 3 && std::getenv("MESA_GL_VERSION_OVERRIDE") == nullptr) env.set("MESA_GL_VERSION_OVERRIDE", "3.3");
    glfwSetErrorCallback(glfwError);
    if (glfwInit() != GLFW_TRUE) throw std::runtime_error("GLFW could not be initialised");
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major_);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor_);
    window_ = glfwCreateWindow(width, height, "drovik-gl-test", nullptr, nullptr);
    if (window_ == nullptr) {
        glfwTerminate();
        throw std::runtime_error("no OpenGL " + std::to_string(major_) + "." + std::to_string(minor_) +
                                 " core context on this display");
    }
    glfwMakeContextCurrent(window_);
}

void GlContext::activate() {
    glfwMakeContextCurrent(window_);
    saved_ = new SavedTable;
    try {
        loadGlFunctions();
        loadReadBack(readBack.getTexImage, "glGetTexImage");
        loadReadBack(readBack.getTexParameteriv, "glGetTexParameteriv");
        loadReadBack(readBack.getTexLevelParameteriv, "glGetTexLevelParameteriv");
        loadReadBack(readBack.getBufferSubData, "glGetBufferSubData");
        loadReadBack(readBack.getIntegerv, "glGetIntegerv");
        loadReadBack(readBack.isTexture, "glIsTexture");
        loadReadBack(readBack.isFramebuffer, "glIsFramebuffer");
        loadReadBack(readBack.isShader, "glIsShader");
        loadReadBack(readBack.isProgram, "glIsProgram");
        loadReadBack(readBack.bindTexture, "glBindTexture");
        loadReadBack(readBack.bindBuffer, "glBindBuffer");
        loadReadBack(readBack.pixelStorei, "glPixelStorei");
        loadReadBack(readBack.readPixels, "glReadPixels");
    } catch (...) {
        deactivate();
        throw;
    }
}

void GlContext::deactivate() {
    if (saved_ == nullptr) return;
    saved_->restore();
    delete saved_;
    saved_ = nullptr;
    readBack = {};
    if (window_ != nullptr) glfwMakeContextCurrent(nullptr);
}

GlContext::~GlContext() {
    deactivate();
    // A window that glfwTerminate already ended is gone with GLFW (KeptContext).
    if (window_ != nullptr) glfwDestroyWindow(window_);
    // GLFW stays initialised: ending it closes the display, and Mesa then frees its screen, whose
    // allocations from JIT-compiled code (mipmap generation, blits) the leak checker reports
    // without a name to suppress. A later window just finds GLFW ready.
}

std::string GlContext::renderer() const {
    const GLubyte* text = glGetString(GL_RENDERER);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// ---- The kept context ----

// The GL functions that put a used context back as a new one is and read its state: the
// harness's own, so that no spy or table entry is involved.
struct ResetTable {
    PFNGLGETERRORPROC getError = nullptr;
    PFNGLGETINTEGERVPROC getIntegerv = nullptr;
    PFNGLGETFLOATVPROC getFloatv = nullptr;
    PFNGLISENABLEDPROC isEnabled = nullptr;
    PFNGLGETQUERYIVPROC getQueryiv = nullptr;
    PFNGLENDQUERYPROC endQuery = nullptr;
    PFNGLUSEPROGRAMPROC useProgram = nullptr;
    PFNGLBINDVERTEXARRAYPROC bindVertexArray = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLACTIVETEXTUREPROC activeTexture = nullptr;
    PFNGLENABLEPROC enable = nullptr;
    PFNGLDISABLEPROC disable = nullptr;
    PFNGLCLEARCOLORPROC clearColor = nullptr;
    PFNGLCLEARDEPTHPROC clearDepth = nullptr;
    PFNGLCLEARSTENCILPROC clearStencil = nullptr;
    PFNGLCLEARPROC clear = nullptr;
    PFNGLVIEWPORTPROC viewport = nullptr;
    PFNGLSCISSORPROC scissor = nullptr;
    PFNGLBLENDFUNCSEPARATEPROC blendFuncSeparate = nullptr;
    PFNGLDEPTHFUNCPROC depthFunc = nullptr;
    PFNGLDEPTHMASKPROC depthMask = nullptr;
    PFNGLCULLFACEPROC cullFace = nullptr;
    PFNGLFRONTFACEPROC frontFace = nullptr;
    PFNGLPIXELSTOREIPROC pixelStorei = nullptr;
    PFNGLGENTEXTURESPROC genTextures = nullptr;
    PFNGLDELETETEXTURESPROC deleteTextures = nullptr;
    PFNGLGENBUFFERSPROC genBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
    PFNGLGENVERTEXARRAYSPROC genVertexArrays = nullptr;
    PFNGLDELETEVERTEXARRAYSPROC deleteVertexArrays = nullptr;
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLGENQUERIESPROC genQueries = nullptr;
    PFNGLDELETEQUERIESPROC deleteQueries = nullptr;
    PFNGLCREATESHADERPROC createShader = nullptr;
    PFNGLDELETESHADERPROC deleteShader = nullptr;
    PFNGLDELETEPROGRAMPROC deleteProgram = nullptr;
    PFNGLISSHADERPROC isShader = nullptr;
    PFNGLISPROGRAMPROC isProgram = nullptr;

    void load() {
        loadReadBack(getError, "glGetError");
        loadReadBack(getIntegerv, "glGetIntegerv");
        loadReadBack(getFloatv, "glGetFloatv");
        loadReadBack(isEnabled, "glIsEnabled");
        loadReadBack(getQueryiv, "glGetQueryiv");
        loadReadBack(endQuery, "glEndQuery");
        loadReadBack(useProgram, "glUseProgram");
        loadReadBack(bindVertexArray, "glBindVertexArray");
        loadReadBack(bindFramebuffer, "glBindFramebuffer");
        loadReadBack(activeTexture, "glActiveTexture");
        loadReadBack(enable, "glEnable");
        loadReadBack(disable, "glDisable");
        loadReadBack(clearColor, "glClearColor");
        loadReadBack(clearDepth, "glClearDepth");
        loadReadBack(clearStencil, "glClearStencil");
        loadReadBack(clear, "glClear");
        loadReadBack(viewport, "glViewport");
        loadReadBack(scissor, "glScissor");
        loadReadBack(blendFuncSeparate, "glBlendFuncSeparate");
        loadReadBack(depthFunc, "glDepthFunc");
        loadReadBack(depthMask, "glDepthMask");
        loadReadBack(cullFace, "glCullFace");
        loadReadBack(frontFace, "glFrontFace");
        loadReadBack(pixelStorei, "glPixelStorei");
        loadReadBack(genTextures, "glGenTextures");
        loadReadBack(deleteTextures, "glDeleteTextures");
        loadReadBack(genBuffers, "glGenBuffers");
        loadReadBack(deleteBuffers, "glDeleteBuffers");
        loadReadBack(genVertexArrays, "glGenVertexArrays");
        loadReadBack(deleteVertexArrays, "glDeleteVertexArrays");
        loadReadBack(genFramebuffers, "glGenFramebuffers");
        loadReadBack(deleteFramebuffers, "glDeleteFramebuffers");
        loadReadBack(genQueries, "glGenQueries");
        loadReadBack(deleteQueries, "glDeleteQueries");
        loadReadBack(createShader, "glCreateShader");
        loadReadBack(deleteShader, "glDeleteShader");
        loadReadBack(deleteProgram, "glDeleteProgram");
        loadReadBack(isShader, "glIsShader");
        loadReadBack(isProgram, "glIsProgram");
    }
};

namespace {

// The capabilities of a core context, with their initial values where they start enabled.
constexpr GLenum kCapabilities[] = {
    GL_BLEND, GL_COLOR_LOGIC_OP, GL_CULL_FACE, GL_DEPTH_CLAMP, GL_DEPTH_TEST, GL_DITHER, GL_FRAMEBUFFER_SRGB,
    GL_LINE_SMOOTH, GL_MULTISAMPLE, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT,
    GL_POLYGON_SMOOTH, GL_PRIMITIVE_RESTART, GL_PRIMITIVE_RESTART_FIXED_INDEX, GL_RASTERIZER_DISCARD,
    GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_ALPHA_TO_ONE, GL_SAMPLE_COVERAGE, GL_SAMPLE_SHADING, GL_SAMPLE_MASK,
    GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_TEXTURE_CUBE_MAP_SEAMLESS, GL_PROGRAM_POINT_SIZE, GL_CLIP_DISTANCE0,
    GL_CLIP_DISTANCE1, GL_CLIP_DISTANCE2, GL_CLIP_DISTANCE3, GL_CLIP_DISTANCE4, GL_CLIP_DISTANCE5,
    GL_CLIP_DISTANCE6, GL_CLIP_DISTANCE7, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS,
};
constexpr GLenum kStartEnabled[] = {GL_DITHER, GL_MULTISAMPLE};

// Integer states, with how many values each has.
constexpr std::pair<GLenum, int> kIntegerStates[] = {
    {GL_VIEWPORT, 4}, {GL_SCISSOR_BOX, 4}, {GL_STENCIL_CLEAR_VALUE, 1}, {GL_BLEND_SRC_RGB, 1},
    {GL_BLEND_DST_RGB, 1}, {GL_BLEND_SRC_ALPHA, 1}, {GL_BLEND_DST_ALPHA, 1}, {GL_BLEND_EQUATION_RGB, 1},
    {GL_BLEND_EQUATION_ALPHA, 1}, {GL_DEPTH_FUNC, 1}, {GL_DEPTH_WRITEMASK, 1}, {GL_COLOR_WRITEMASK, 4},
    {GL_STENCIL_WRITEMASK, 1}, {GL_STENCIL_BACK_WRITEMASK, 1}, {GL_STENCIL_FUNC, 1}, {GL_STENCIL_REF, 1},
    {GL_STENCIL_VALUE_MASK, 1}, {GL_STENCIL_FAIL, 1}, {GL_STENCIL_PASS_DEPTH_FAIL, 1},
    {GL_STENCIL_PASS_DEPTH_PASS, 1}, {GL_STENCIL_BACK_FUNC, 1}, {GL_STENCIL_BACK_REF, 1},
    {GL_STENCIL_BACK_VALUE_MASK, 1}, {GL_STENCIL_BACK_FAIL, 1}, {GL_STENCIL_BACK_PASS_DEPTH_FAIL, 1},
    {GL_STENCIL_BACK_PASS_DEPTH_PASS, 1}, {GL_CULL_FACE_MODE, 1}, {GL_FRONT_FACE, 1}, {GL_POLYGON_MODE, 2},
    {GL_LOGIC_OP_MODE, 1}, {GL_PROVOKING_VERTEX, 1}, {GL_PRIMITIVE_RESTART_INDEX, 1},
    {GL_SAMPLE_COVERAGE_INVERT, 1}, {GL_LINE_SMOOTH_HINT, 1}, {GL_POLYGON_SMOOTH_HINT, 1},
    {GL_TEXTURE_COMPRESSION_HINT, 1}, {GL_FRAGMENT_SHADER_DERIVATIVE_HINT, 1}, {GL_PACK_ALIGNMENT, 1},
    {GL_UNPACK_ALIGNMENT, 1}, {GL_PACK_ROW_LENGTH, 1}, {GL_UNPACK_ROW_LENGTH, 1}, {GL_PACK_SKIP_ROWS, 1},
    {GL_UNPACK_SKIP_ROWS, 1}, {GL_PACK_SKIP_PIXELS, 1}, {GL_UNPACK_SKIP_PIXELS, 1}, {GL_PACK_IMAGE_HEIGHT, 1},
    {GL_UNPACK_IMAGE_HEIGHT, 1}, {GL_PACK_SKIP_IMAGES, 1}, {GL_UNPACK_SKIP_IMAGES, 1}, {GL_PACK_SWAP_BYTES, 1},
    {GL_UNPACK_SWAP_BYTES, 1}, {GL_PACK_LSB_FIRST, 1}, {GL_UNPACK_LSB_FIRST, 1}, {GL_ACTIVE_TEXTURE, 1},
    {GL_CURRENT_PROGRAM, 1}, {GL_VERTEX_ARRAY_BINDING, 1}, {GL_DRAW_FRAMEBUFFER_BINDING, 1},
    {GL_READ_FRAMEBUFFER_BINDING, 1}, {GL_RENDERBUFFER_BINDING, 1}, {GL_DRAW_BUFFER, 1}, {GL_READ_BUFFER, 1},
    {GL_ARRAY_BUFFER_BINDING, 1}, {GL_ELEMENT_ARRAY_BUFFER_BINDING, 1}, {GL_COPY_READ_BUFFER_BINDING, 1},
    {GL_COPY_WRITE_BUFFER_BINDING, 1}, {GL_PIXEL_PACK_BUFFER_BINDING, 1}, {GL_PIXEL_UNPACK_BUFFER_BINDING, 1},
    {GL_UNIFORM_BUFFER_BINDING, 1}, {GL_TEXTURE_BUFFER_BINDING, 1}, {GL_DRAW_INDIRECT_BUFFER_BINDING, 1},
    {GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 1}, {GL_SAMPLER_BINDING, 1}, {GL_PROGRAM_PIPELINE_BINDING, 1},
    {GL_TRANSFORM_FEEDBACK_BINDING, 1},
};
// Integer states of 4.x contexts only.
constexpr GLenum kIntegerStates4[] = {
    GL_DISPATCH_INDIRECT_BUFFER_BINDING, GL_SHADER_STORAGE_BUFFER_BINDING, GL_ATOMIC_COUNTER_BUFFER_BINDING,
    GL_QUERY_BUFFER_BINDING, GL_CLIP_ORIGIN, GL_CLIP_DEPTH_MODE,
};
// Floating-point states, with how many values each has.
constexpr std::pair<GLenum, int> kFloatStates[] = {
    {GL_COLOR_CLEAR_VALUE, 4}, {GL_DEPTH_CLEAR_VALUE, 1}, {GL_BLEND_COLOR, 4}, {GL_DEPTH_RANGE, 2},
    {GL_POLYGON_OFFSET_FACTOR, 1}, {GL_POLYGON_OFFSET_UNITS, 1}, {GL_LINE_WIDTH, 1}, {GL_POINT_SIZE, 1},
    {GL_SAMPLE_COVERAGE_VALUE, 1}, {GL_POINT_FADE_THRESHOLD_SIZE, 1},
};
// The texture targets whose binding every unit has.
constexpr GLenum kTextureBindings[] = {
    GL_TEXTURE_BINDING_1D, GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_3D, GL_TEXTURE_BINDING_1D_ARRAY,
    GL_TEXTURE_BINDING_2D_ARRAY, GL_TEXTURE_BINDING_RECTANGLE, GL_TEXTURE_BINDING_CUBE_MAP,
    GL_TEXTURE_BINDING_BUFFER, GL_TEXTURE_BINDING_2D_MULTISAMPLE, GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY,
};
// The query targets that may be left active.
constexpr GLenum kQueryTargets[] = {
    GL_SAMPLES_PASSED, GL_ANY_SAMPLES_PASSED, GL_ANY_SAMPLES_PASSED_CONSERVATIVE, GL_PRIMITIVES_GENERATED,
    GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, GL_TIME_ELAPSED,
};

}  // namespace

// The context of the GlTest cases of this process, with what a new one looked like.
struct KeptContext {
    std::unique_ptr<GlContext> context;
    std::string versionOverride;  // MESA_GL_VERSION_OVERRIDE when it was made
    ResetTable gl;
    std::vector<double> fresh;  // the state snapshot of the new context
    // The first name of each kind not yet swept: every lower one has been deleted.
    GLuint nextTexture = 1, nextBuffer = 1, nextVertexArray = 1, nextFramebuffer = 1, nextQuery = 1, nextShader = 1;
    bool reusable = false;  // names increase and the snapshot is steady: it can be swept
    bool gone = false;      // glfwTerminate ended its window

    // A current context as a new one is, for one test: the kept one when it matches what the
    // test asks for (DROVIK_GL33, Mesa's version override), else a new one that is kept.
    static GlContext& acquire();
    // After the test: the table back as it was, and the context swept for the next test, or
    // ended when it cannot be made as new again (or DROVIK_GL_FRESH_CONTEXTS=1).
    static void release();
    // Ends the kept context (its window too, unless GLFW already ended it).
    static void drop();

    // Every state value of the snapshot, in a fixed order.
    std::vector<double> snapshot() const {
        std::vector<double> values;
        GLint ints[16];
        GLfloat floats[16];
        for (GLenum cap : kCapabilities) values.push_back(gl.isEnabled(cap));
        for (const auto& [name, count] : kIntegerStates) {
            std::fill(std::begin(ints), std::end(ints), -7);
            gl.getIntegerv(name, ints);
            values.insert(values.end(), ints, ints + count);
        }
        if (context->requestedMajor() >= 4)
            for (GLenum name : kIntegerStates4) {
                ints[0] = -7;
                gl.getIntegerv(name, ints);
                values.push_back(ints[0]);
            }
        for (const auto& [name, count] : kFloatStates) {
            std::fill(std::begin(floats), std::end(floats), -7.0f);
            gl.getFloatv(name, floats);
            values.insert(values.end(), floats, floats + count);
        }
        for (GLenum target : kQueryTargets) {
            GLint current = -7;
            gl.getQueryiv(target, GL_CURRENT_QUERY, &current);
            values.push_back(current);
        }
        GLint units = 0, active = 0;
        gl.getIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
        gl.getIntegerv(GL_ACTIVE_TEXTURE, &active);
        for (GLint unit = 0; unit < units; ++unit) {
            gl.activeTexture(GLenum(GL_TEXTURE0 + unit));
            for (GLenum binding : kTextureBindings) {
                ints[0] = -7;
                gl.getIntegerv(binding, ints);
                values.push_back(ints[0]);
            }
        }
        gl.activeTexture(GLenum(active));
        // Nothing above may have failed: an error would be left for the next test.
        values.push_back(gl.getError());
        return values;
    }

    // Deletes every name in [next, the name the next Gen call would give].
    template <typename Gen, typename Delete>
    static void sweep(GLuint& next, Gen gen, Delete del) {
        GLuint probe = 0;
        gen(1, &probe);
        if (probe == 0) return;
        if (probe >= next) {
            std::vector<GLuint> names(probe - next + 1);
            for (GLuint i = 0; i < names.size(); ++i) names[i] = next + i;
            del(GLsizei(names.size()), names.data());
        } else {
            del(1, &probe);
        }
        next = probe + 1;
    }

    // Whether names of every kind are handed out in increasing order, never again after deletion
    // (Mesa's way; the sweep relies on it).
    bool namesIncrease() {
        bool increasing = true;
        const auto check = [&](auto gen, auto del) {
            GLuint a = 0, b = 0;
            gen(1, &a);
            del(1, &a);
            gen(1, &b);
            del(1, &b);
            increasing = increasing && a != 0 && b > a;
        };
        check(gl.genTextures, gl.deleteTextures);
        check(gl.genBuffers, gl.deleteBuffers);
        check(gl.genVertexArrays, gl.deleteVertexArrays);
        check(gl.genFramebuffers, gl.deleteFramebuffers);
        check(gl.genQueries, gl.deleteQueries);
        const GLuint s1 = gl.createShader(GL_VERTEX_SHADER);
        gl.deleteShader(s1);
        const GLuint s2 = gl.createShader(GL_VERTEX_SHADER);
        gl.deleteShader(s2);
        return increasing && s1 != 0 && s2 > s1;
    }

    // Everything a test may have left: objects, bindings, the table's state; true when the
    // snapshot then matches the new context's.
    bool putBack() {
        while (gl.getError() != GL_NO_ERROR) {
        }
        for (GLenum target : kQueryTargets) {
            GLint current = 0;
            gl.getQueryiv(target, GL_CURRENT_QUERY, &current);
            if (current != 0) gl.endQuery(target);
        }
        gl.useProgram(0);
        gl.bindVertexArray(0);
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        sweep(nextTexture, gl.genTextures, gl.deleteTextures);
        sweep(nextBuffer, gl.genBuffers, gl.deleteBuffers);
        sweep(nextVertexArray, gl.genVertexArrays, gl.deleteVertexArrays);
        sweep(nextFramebuffer, gl.genFramebuffers, gl.deleteFramebuffers);
        sweep(nextQuery, gl.genQueries, gl.deleteQueries);
        // Programs first: a shader attached to one goes with it.
        const GLuint probe = gl.createShader(GL_VERTEX_SHADER);
        for (GLuint name = nextShader; name < probe; ++name)
            if (gl.isProgram(name)) gl.deleteProgram(name);
        for (GLuint name = nextShader; name <= probe; ++name)
            if (gl.isShader(name)) gl.deleteShader(name);
        if (probe != 0) nextShader = probe + 1;
        // The state the table's entries set (and the harness's read-back: the pack alignment).
        gl.activeTexture(GL_TEXTURE0);
        for (GLenum cap : kCapabilities) gl.disable(cap);
        for (GLenum cap : kStartEnabled) gl.enable(cap);
        gl.clearColor(0, 0, 0, 0);
        int width = 0, height = 0;
        glfwGetFramebufferSize(context->window(), &width, &height);
        gl.viewport(0, 0, width, height);
        gl.scissor(0, 0, width, height);
        gl.blendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
        gl.depthFunc(GL_LESS);
        gl.depthMask(GL_TRUE);
        gl.cullFace(GL_BACK);
        gl.frontFace(GL_CCW);
        for (GLenum name : {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT}) gl.pixelStorei(name, 4);
        for (GLenum name : {GL_PACK_ROW_LENGTH, GL_UNPACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_UNPACK_SKIP_ROWS,
                            GL_PACK_SKIP_PIXELS, GL_UNPACK_SKIP_PIXELS, GL_PACK_IMAGE_HEIGHT, GL_UNPACK_IMAGE_HEIGHT,
                            GL_PACK_SKIP_IMAGES, GL_UNPACK_SKIP_IMAGES})
            gl.pixelStorei(name, 0);
        return snapshot() == fresh;
    }

    // The window's frame buffer as a new window's: every colour, depth and stencil value 0.
    void clearFrameBuffer() {
        gl.clearDepth(0.0);
        gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.clearDepth(1.0);
    }
};

namespace {

KeptContext* kept = nullptr;  // made by the first GlTest; lives as long as it stays clean

// The kept context ends when the last test has run, as a test's own context ended with it: the
// program then exits (and the leak checker looks at it) with none of llvmpipe's threads left.
struct EndKeptAfterTheTests : ::testing::Environment {
    void TearDown() override { KeptContext::drop(); }
};
[[maybe_unused]] ::testing::Environment* const endKeptAfterTheTests =
    ::testing::AddGlobalTestEnvironment(new EndKeptAfterTheTests);

std::string mesaVersionOverride() {
    const char* value = std::getenv("MESA_GL_VERSION_OVERRIDE");
    return value ? value : "";
}

}  // namespace

void KeptContext::drop() {
    if (kept == nullptr) return;
    if (kept->gone && kept->context) kept->context->window_ = nullptr;
    delete kept;
    kept = nullptr;
}

GlContext& KeptContext::acquire() {
    const bool wants33 = std::getenv("DROVIK_GL33") != nullptr;
    if (kept != nullptr &&
        (kept->gone || (kept->context->requestedMajor() == 3) != wants33 || kept->versionOverride != mesaVersionOverride()))
        drop();
    if (kept == nullptr) {
        auto made = std::make_unique<KeptContext>();
        made->context.reset(new GlContext(GlContext::WindowOnly{}, 64, 64));
        made->versionOverride = mesaVersionOverride();
        made->gl.load();
        // The new context's own state, before anything touches it (the read-back included).
        made->fresh = made->snapshot();
        made->reusable = made->namesIncrease() && made->snapshot() == made->fresh;
        kept = made.release();
    }
    kept->context->activate();
    while (kept->gl.getError() != GL_NO_ERROR) {
    }
    kept->clearFrameBuffer();
    return *kept->context;
}

void KeptContext::release() {
    if (kept == nullptr) return;
    if (kept->gone) {
        kept->context->window_ = nullptr;
        kept->context->deactivate();
        drop();
        return;
    }
    glfwMakeContextCurrent(kept->context->window());
    const bool clean = kept->reusable && kept->putBack();
    kept->context->deactivate();
    const char* fresh = std::getenv("DROVIK_GL_FRESH_CONTEXTS");
    if (!clean || (fresh != nullptr && std::strcmp(fresh, "1") == 0)) drop();
}

// Called by the harness's glfwTerminate, below.
void noteGlfwTerminate() {
    if (kept != nullptr) kept->gone = true;
}

void GlTest::SetUp() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        GTEST_SKIP() << "no X display (DISPLAY is unset); tools/test starts Xvfb";
    try {
        context_ = &KeptContext::acquire();
    } catch (const std::exception& error) {
        KeptContext::drop();
        FAIL() << "cannot make a GL context: " << error.what();
    }
}

void GlTest::TearDown() {
    if (context_ == nullptr) return;
    context_ = nullptr;
    KeptContext::release();
}

// ---- Read-back ----

TexImage readTexImage(GLenum bindTarget, GLuint texture, int level, GLenum imageTarget) {
    GLenum target = imageTarget ? imageTarget : bindTarget;
    ScopedBind bind(bindTarget, texture);
    TexImage image;
    readBack.getTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &image.width);
    readBack.getTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &image.height);
    readBack.getTexLevelParameteriv(target, level, GL_TEXTURE_DEPTH, &image.depth);
    image.pixels.assign(static_cast<size_t>(image.width) * image.height * std::max(image.depth, 1) * 4, 0);
    if (image.pixels.empty()) return image;
    readBack.pixelStorei(GL_PACK_ALIGNMENT, 1);
    readBack.getTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    return image;
}

GLint texParameter(GLenum bindTarget, GLuint texture, GLenum pname) {
    ScopedBind bind(bindTarget, texture);
    GLint value = 0;
    readBack.getTexParameteriv(bindTarget, pname, &value);
    return value;
}

GLint texLevelParameter(GLenum bindTarget, GLuint texture, int level, GLenum pname, GLenum imageTarget) {
    ScopedBind bind(bindTarget, texture);
    GLint value = 0;
    readBack.getTexLevelParameteriv(imageTarget ? imageTarget : bindTarget, level, pname, &value);
    return value;
}

std::vector<uint8_t> readBuffer(GLuint buffer, size_t offset, size_t size) {
    GLint previous = 0;
    readBack.getIntegerv(GL_COPY_READ_BUFFER_BINDING, &previous);
    readBack.bindBuffer(GL_COPY_READ_BUFFER, buffer);
    std::vector<uint8_t> bytes(size);
    readBack.getBufferSubData(GL_COPY_READ_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                              bytes.data());
    readBack.bindBuffer(GL_COPY_READ_BUFFER, static_cast<GLuint>(previous));
    return bytes;
}

OffscreenTarget::OffscreenTarget(int width, int height) {
    glGenTextures(2, textures_);
    glBindTexture(GL_TEXTURE_2D, textures_[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, textures_[1]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures_[0], 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, textures_[1], 0);
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

OffscreenTarget::~OffscreenTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(2, textures_);
}

std::vector<uint8_t> readPixels(int x, int y, int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    readBack.pixelStorei(GL_PACK_ALIGNMENT, 1);
    readBack.readPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

GLint integer(GLenum pname) {
    GLint value = 0;
    readBack.getIntegerv(pname, &value);
    return value;
}

std::vector<GLint> integers(GLenum pname, int count) {
    std::vector<GLint> values(static_cast<size_t>(std::max(count, 16)), 0);  // room for any state
    readBack.getIntegerv(pname, values.data());
    values.resize(static_cast<size_t>(count));
    return values;
}

bool isTexture(GLuint name) { return readBack.isTexture(name) == GL_TRUE; }
bool isFramebuffer(GLuint name) { return readBack.isFramebuffer(name) == GL_TRUE; }
bool isShader(GLuint name) { return readBack.isShader(name) == GL_TRUE; }
bool isProgram(GLuint name) { return readBack.isProgram(name) == GL_TRUE; }

// ---- Spy ----

namespace detail {
namespace {
GlSpy* active = nullptr;
}  // namespace

const char* entryName(const void* entry) {
    static const std::unordered_map<const void*, const char*> names = [] {
        std::unordered_map<const void*, const char*> map;
#define DROVIK_GL_NAME(type, name) map.emplace(static_cast<const void*>(&drovik::name), #name);
        DROVIK_GL_ALL_FUNCTIONS(DROVIK_GL_NAME)
#undef DROVIK_GL_NAME
        return map;
    }();
    auto found = names.find(entry);
    return found != names.end() ? found->second : "?";
}

GlSpy* activeSpy() { return active; }

void record(GlSpy* spy, GlCall&& call) {
    if (spy == nullptr) return;
    spy->onCall(call);
    spy->calls_.push_back(std::move(call));
}

void setActive(GlSpy* spy) { active = spy; }

}  // namespace detail

GlSpy::GlSpy() {
    if (detail::activeSpy() != nullptr) throw std::logic_error("only one GL spy at a time");
    detail::setActive(this);
}

GlSpy::~GlSpy() {
    for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) (*it)();
    detail::setActive(nullptr);
}

void GlSpy::wrapAll() {
#define DROVIK_GL_WRAP(type, name) wrap<drovik::name>();
    DROVIK_GL_ALL_FUNCTIONS(DROVIK_GL_WRAP)
#undef DROVIK_GL_WRAP
}

namespace {

struct NameArrayCall {
    const char* entry;
    const char* kind;
    bool made;
};
constexpr NameArrayCall kNameArrays[] = {
    {"glGenTextures", "texture", true},         {"glDeleteTextures", "texture", false},
    {"glGenBuffers", "buffer", true},           {"glDeleteBuffers", "buffer", false},
    {"glGenFramebuffers", "framebuffer", true}, {"glDeleteFramebuffers", "framebuffer", false},
    {"glGenVertexArrays", "vertex array", true}, {"glDeleteVertexArrays", "vertex array", false},
    {"glGenQueries", "query", true},            {"glDeleteQueries", "query", false},
};

std::string describe(const std::string& kind, uint64_t name) {
    if (kind == "sync") {
        char text[32];
        std::snprintf(text, sizeof text, "sync 0x%llx", static_cast<unsigned long long>(name));
        return text;
    }
    return kind + " " + std::to_string(name);
}

}  // namespace

void GlSpy::onCall(GlCall& call) {
    std::string_view name = call.name;
    for (const NameArrayCall& entry : kNameArrays) {
        if (name != entry.entry) continue;
        int64_t n = call.arg(0);
        auto* ids = static_cast<const GLuint*>(call.pointerArg(1));
        for (int64_t i = 0; i < n && ids != nullptr; ++i) {
            call.names.push_back(ids[i]);
            if (entry.made) noteMade(entry.kind, ids[i]);
            else noteDeleted(entry.kind, ids[i]);
        }
        return;
    }
    if (name == "glCreateShader" || name == "glCreateProgram") {
        auto id = static_cast<GLuint>(call.result.integer);
        call.names.push_back(id);
        if (id == 0) return;
        if (name == "glCreateShader") {
            shaderStages_[id] = static_cast<GLenum>(call.arg(0));
            for (auto& [stage, failure] : compileFailures_) failure.failed.erase(id);
            noteMade("shader", id);
        } else {
            linkFailure_.failed.erase(id);
            noteMade("program", id);
        }
    } else if (name == "glDeleteShader" || name == "glDeleteProgram") {
        auto id = static_cast<uint64_t>(call.arg(0));
        call.names.push_back(id);
        noteDeleted(name == "glDeleteShader" ? "shader" : "program", id);
    } else if (name == "glFenceSync") {
        auto id = reinterpret_cast<uint64_t>(call.result.pointer);
        call.names.push_back(id);
        if (id != 0) noteMade("sync", id);
    } else if (name == "glDeleteSync") {
        auto id = reinterpret_cast<uint64_t>(call.pointerArg(0));
        call.names.push_back(id);
        noteDeleted("sync", id);
    } else if (name == "glShaderSource") {
        auto count = call.arg(1);
        auto* strings = static_cast<const GLchar* const*>(call.pointerArg(2));
        auto* lengths = static_cast<const GLint*>(call.pointerArg(3));
        for (int64_t i = 0; i < count && strings != nullptr; ++i) {
            if (lengths != nullptr && lengths[i] >= 0) call.text.append(strings[i], static_cast<size_t>(lengths[i]));
            else call.text += strings[i];
        }
    } else if (name == "glGetUniformLocation") {
        if (call.pointerArg(1) != nullptr) call.text = static_cast<const char*>(call.pointerArg(1));
    }
}

void GlSpy::noteMade(std::string_view kind, uint64_t name) {
    if (name == 0) return;
    auto key = std::make_pair(std::string(kind), name);
    auto found = alive_.find(key);
    if (found != alive_.end() && found->second) faults_.push_back(describe(key.first, name) + " made while alive");
    alive_[key] = true;
    madeOrder_.push_back(key);
}

void GlSpy::noteDeleted(std::string_view kind, uint64_t name) {
    if (name == 0) return;  // GL ignores it
    auto key = std::make_pair(std::string(kind), name);
    auto found = alive_.find(key);
    if (found != alive_.end() && !found->second) {
        faults_.push_back(describe(key.first, name) + " deleted again");
        return;
    }
    // A name made before the spy was wrapping counts as deleted from now on.
    alive_[key] = false;
}

std::vector<GlCall> GlSpy::calls(std::string_view name) const {
    std::vector<GlCall> found;
    for (const GlCall& call : calls_)
        if (name == call.name) found.push_back(call);
    return found;
}

size_t GlSpy::count(std::string_view name) const {
    return static_cast<size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const GlCall& call) { return name == call.name; }));
}

std::vector<std::string> GlSpy::liveNames() const {
    std::vector<std::string> live;
    for (const auto& [key, alive] : alive_)
        if (alive) live.push_back(describe(key.first, key.second));
    return live;
}

std::vector<uint64_t> GlSpy::made(std::string_view kind) const {
    std::vector<uint64_t> names;
    for (const auto& [k, name] : madeOrder_)
        if (k == kind) names.push_back(name);
    return names;
}

::testing::AssertionResult GlSpy::everyNameDeletedOnce() const {
    std::vector<std::string> live = liveNames();
    if (live.empty() && faults_.empty()) return ::testing::AssertionSuccess();
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    for (const std::string& name : live) result << name << " was never deleted; ";
    for (const std::string& fault : faults_) result << fault << "; ";
    return result;
}

namespace {

// Writes an injected log as GL would: at most bufSize - 1 bytes and a NUL.
void copyLog(const std::string& log, GLsizei bufSize, GLsizei* length, GLchar* out) {
    if (bufSize <= 0 || out == nullptr) {
        if (length) *length = 0;
        return;
    }
    size_t n = std::min(log.size(), static_cast<size_t>(bufSize - 1));
    std::memcpy(out, log.data(), n);
    out[n] = '\0';
    if (length) *length = static_cast<GLsizei>(n);
}

GLint reportedLength(const std::string& log) { return log.empty() ? 0 : static_cast<GLint>(log.size() + 1); }

}  // namespace

GlSpy::Failure* GlSpy::compileFailure(GLuint shader) {
    auto stage = shaderStages_.find(shader);
    if (stage == shaderStages_.end()) return nullptr;
    auto found = compileFailures_.find(stage->second);
    return found == compileFailures_.end() ? nullptr : &found->second;
}

// After Mesa answered: the status query of an object picks it as failed while failures are left;
// a failed object then reports status 0 and the injected log's length.
void GlSpy::reportFailure(Failure* failure, GLuint id, GLenum statusName, GLenum pname, GLint* value) {
    if (failure == nullptr) return;
    if (pname == statusName && failure->left != 0 && !failure->failed.count(id)) {
        if (failure->left > 0) --failure->left;
        failure->failed[id] = true;
    }
    if (!failure->failed.count(id)) return;
    if (pname == statusName) *value = 0;
    if (pname == GL_INFO_LOG_LENGTH && failure->log) *value = reportedLength(*failure->log);
}

bool GlSpy::writeFailureLog(const Failure* failure, GLuint id, GLsizei bufSize, GLsizei* length, GLchar* out) {
    if (failure == nullptr || !failure->failed.count(id) || !failure->log) return false;
    copyLog(*failure->log, bufSize, length, out);
    return true;
}

void GlSpy::failCompile(GLenum stage, std::optional<std::string> log, int times) {
    wrap<drovik::glCreateShader>();
    compileFailures_[stage] = Failure{times, std::move(log), {}};
    replace<drovik::glGetShaderiv>([this](GLuint shader, GLenum pname, GLint* value) {
        forward<drovik::glGetShaderiv>()(shader, pname, value);
        reportFailure(compileFailure(shader), shader, GL_COMPILE_STATUS, pname, value);
    });
    replace<drovik::glGetShaderInfoLog>([this](GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* out) {
        if (!writeFailureLog(compileFailure(shader), shader, bufSize, length, out))
            forward<drovik::glGetShaderInfoLog>()(shader, bufSize, length, out);
    });
}

void GlSpy::failLink(std::optional<std::string> log, int times) {
    wrap<drovik::glCreateProgram>();
    linkFailure_ = Failure{times, std::move(log), {}};
    replace<drovik::glGetProgramiv>([this](GLuint program, GLenum pname, GLint* value) {
        forward<drovik::glGetProgramiv>()(program, pname, value);
        reportFailure(&linkFailure_, program, GL_LINK_STATUS, pname, value);
    });
    replace<drovik::glGetProgramInfoLog>([this](GLuint program, GLsizei bufSize, GLsizei* length, GLchar* out) {
        if (!writeFailureLog(&linkFailure_, program, bufSize, length, out))
            forward<drovik::glGetProgramInfoLog>()(program, bufSize, length, out);
    });
}

void GlSpy::incompleteFramebuffer(GLenum status, int times) {
    returns<drovik::glCheckFramebufferStatus>(status, times);
}

}  // namespace drovik::gltest

// GLFW ends every window when it terminates, the kept context's too: a test (or the client's
// window code) may end it, and the next GlTest then makes a new context.
extern "C" void glfwTerminate(void) {
    drovik::gltest::noteGlfwTerminate();
    using Terminate = void (*)();
    static const auto real = reinterpret_cast<Terminate>(dlsym(RTLD_NEXT, "glfwTerminate"));
    if (real != nullptr) real();
}

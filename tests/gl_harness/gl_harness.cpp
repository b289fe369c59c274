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

GlContext::GlContext(int width, int height) {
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
        saved_->restore();
        delete saved_;
        glfwDestroyWindow(window_);
        throw;
    }
}

GlContext::~GlContext() {
    saved_->restore();
    delete saved_;
    readBack = {};
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(window_);
    // GLFW stays initialised: ending it closes the display, and Mesa then frees its screen, whose
    // allocations from JIT-compiled code (mipmap generation, blits) the leak checker reports
    // without a name to suppress. A later window just finds GLFW ready.
}

std::string GlContext::renderer() const {
    const GLubyte* text = glGetString(GL_RENDERER);
    return text ? reinterpret_cast<const char*>(text) : "";
}

void GlTest::SetUp() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        GTEST_SKIP() << "no X display (DISPLAY is unset); tools/test starts Xvfb";
    try {
        context_.emplace();
    } catch (const std::exception& error) {
        FAIL() << "cannot make a GL context: " << error.what();
    }
}

void GlTest::TearDown() { context_.reset(); }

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

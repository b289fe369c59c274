#pragma once
// The GL test harness: a real context, a spy on the GL function table, and read-back.
//
// Link it with `drovik_tests(<lib> DEPS drovik_gl_harness)`; it is an object library, so its
// set-up (Mesa's libraries kept loaded, the X display held for the whole run) comes with it.
//
//   class MyTest : public gltest::GlTest {};     // one hidden window and context per test
//   TEST_F(MyTest, Something) {
//       gltest::GlSpy spy;                       // records nothing until told what to wrap
//       spy.wrapAll();                           // or spy.wrap<glTexImage2D>(), ...
//       spy.failCompile(GL_FRAGMENT_SHADER, "0:1(1): error: nope");
//       ... code under test ...
//       EXPECT_EQ(spy.count("glCreateShader"), 1u);
//       EXPECT_TRUE(spy.everyNameDeletedOnce());
//       gltest::TexImage image = gltest::readTexImage(GL_TEXTURE_2D, id, 0);
//   }
//
// GlContext makes a hidden GLFW window with an OpenGL 4.5 core context (3.3 when DROVIK_GL33 is
// set, with Mesa's version capped at 3.3 while the context is made) on $DISPLAY (the Xvfb server
// of tools/test, with Mesa's llvmpipe) and loads the function table; its destruction puts the
// table back as it was and destroys the window. GLFW itself stays initialised for the rest of the
// process.
//
// GlTest gives each test a context as a new one is, and skips the test with a message when there
// is no display. Making a window and context costs about 0.15 processor-seconds under the
// sanitizers (GLFW asks for every attribute of every frame-buffer configuration, and llvmpipe's
// context is megabytes of fresh memory), so the cases of a process share one: before each test
// the context is made current, the table loaded and the window's frame buffer cleared to what a
// new one holds; after it the table goes back as it was, every texture, buffer, vertex array,
// framebuffer, query, shader and program the test left is deleted (Mesa never hands out a
// deleted name again, so every name below the next one is swept), the state the table can set
// goes back to its defaults, and a snapshot of the context's state (bindings of every kind and
// texture unit, capabilities, blend, depth, stencil, masks, pixel store, viewport, scissor,
// clear values, active queries, ...) is compared with the one taken when the context was new.
// A context that differs anywhere, or whose version or Mesa's override differ from what the next
// test asks, is destroyed and the next test gets a new one; so does every test with
// DROVIK_GL_FRESH_CONTEXTS=1. Names continue from the previous test's (nothing may assume that a
// test's first texture is 1); glfwTerminate, which ends every window, is seen by the harness.
//
// The spy replaces chosen entries of the table with recorders that forward to Mesa: every call
// is kept with its arguments and result, the GL names that Gen/Create calls make and Delete calls
// free are kept in a ledger, and hooks can change what a call answers (a failed compile or
// link, an incomplete framebuffer, any result). Its destructor puts every entry back.
//
// Read-back uses GL functions the client never calls (glGetTexImage, glGetBufferSubData,
// glGetTexParameteriv, ...): the harness loads them itself; production code calls only the 76
// entries of the table.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/gl/gl_functions.h"

struct GLFWwindow;

namespace drovik::gltest {

// ---- Context ----

// One hidden window with a current core context and the function table loaded. Throws
// std::runtime_error with the reason when either cannot be made.
class GlContext {
public:
    GlContext(int width = 64, int height = 64);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    GLFWwindow* window() const { return window_; }
    // The version asked for (4.5, or 3.3 with DROVIK_GL33) and GL_RENDERER.
    int requestedMajor() const { return major_; }
    int requestedMinor() const { return minor_; }
    std::string renderer() const;

private:
    friend class GlTest;
    friend struct KeptContext;
    struct WindowOnly {};
    // The window and its context alone: current, the table untouched.
    GlContext(WindowOnly, int width, int height);
    // The context current, the table saved and loaded, the read-back functions loaded; and back.
    void activate();
    void deactivate();

    GLFWwindow* window_ = nullptr;
    int major_ = 4;
    int minor_ = 5;
    struct SavedTable;
    SavedTable* saved_ = nullptr;
};

// The fixture of GL tests: a context as a new one is (the process's kept one, see above) per
// test, skipped without a display.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    GlContext& context() { return *context_; }

private:
    GlContext* context_ = nullptr;
};

// ---- Read-back ----

struct TexImage {
    int width = 0;
    int height = 0;
    int depth = 0;                // layers of an array, else 1
    std::vector<uint8_t> pixels;  // RGBA8, rows as GL keeps them (row 0 = the first row uploaded)
};

// One level of a texture, bound to `bindTarget` for the read (GL_TEXTURE_2D, GL_TEXTURE_2D_ARRAY,
// GL_TEXTURE_CUBE_MAP); `imageTarget` names the cube-map face (0: the bind target). The previous
// binding of the active unit is restored.
TexImage readTexImage(GLenum bindTarget, GLuint texture, int level, GLenum imageTarget = 0);
// A texture parameter (glGetTexParameteriv) and a level parameter (glGetTexLevelParameteriv).
GLint texParameter(GLenum bindTarget, GLuint texture, GLenum pname);
GLint texLevelParameter(GLenum bindTarget, GLuint texture, int level, GLenum pname, GLenum imageTarget = 0);
// Bytes of a buffer object (glGetBufferSubData through GL_COPY_READ_BUFFER).
std::vector<uint8_t> readBuffer(GLuint buffer, size_t offset, size_t size);
// RGBA8 pixels of the bound read framebuffer, rows from the bottom as GL gives them.
std::vector<uint8_t> readPixels(int x, int y, int width, int height);
// glGetIntegerv of one value, and of a state with several (GL_VIEWPORT: 4).
GLint integer(GLenum pname);
std::vector<GLint> integers(GLenum pname, int count);
// Whether GL still knows the name (glIsTexture and friends).
bool isTexture(GLuint name);
bool isFramebuffer(GLuint name);
bool isShader(GLuint name);
bool isProgram(GLuint name);
// A framebuffer of a width x height RGBA8 colour texture and a 24-bit depth texture, for pictures
// larger than the test window. It is bound when made; the default framebuffer is bound again and
// the names deleted when it goes.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;
    GLuint framebuffer() const { return framebuffer_; }
    // Whether the framebuffer is complete (checked while it is bound).
    bool complete() const { return complete_; }

private:
    GLuint framebuffer_ = 0, textures_[2] = {0, 0};
    bool complete_ = false;
};
// Waits until the GPU has done everything submitted so far (a fence, for the benchmarks' wall times).
inline void finishGpu() {
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 10'000'000'000ull);
    glDeleteSync(fence);
}

// ---- Spy ----

struct GlArg {
    enum Kind : uint8_t { None, Int, Real, Pointer } kind = None;
    int64_t integer = 0;
    double real = 0;
    const void* pointer = nullptr;
};

struct GlCall {
    const char* name = "";
    std::vector<GlArg> args;
    GlArg result;                 // kind None for a void call
    std::vector<uint64_t> names;  // the names a Gen/Create call made or a Delete call freed
    std::string text;             // glShaderSource: the source; glGetUniformLocation: the name

    int64_t arg(size_t i) const { return args.at(i).integer; }
    double realArg(size_t i) const { return args.at(i).real; }
    const void* pointerArg(size_t i) const { return args.at(i).pointer; }
};

class GlSpy;

namespace detail {

const char* entryName(const void* entry);
GlSpy* activeSpy();
void record(GlSpy* spy, GlCall&& call);

template <typename T>
GlArg toArg(T value) {
    GlArg arg;
    if constexpr (std::is_pointer_v<T>) {
        arg.kind = GlArg::Pointer;
        arg.pointer = reinterpret_cast<const void*>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        arg.kind = GlArg::Real;
        arg.real = value;
    } else {
        arg.kind = GlArg::Int;
        arg.integer = static_cast<int64_t>(value);
    }
    return arg;
}

// The recorder put into one entry of the table.
template <auto& Entry, typename F = std::remove_cvref_t<decltype(Entry)>>
struct Tap;

template <auto& Entry, typename R, typename... A>
struct Tap<Entry, R (*)(A...)> {
    using Fn = R (*)(A...);
    static inline Fn real = nullptr;
    static inline std::function<R(A...)> hook;

    static R call(A... args) {
        GlCall entry;
        entry.name = entryName(&Entry);
        entry.args = {toArg(args)...};
        if constexpr (std::is_void_v<R>) {
            if (hook) hook(args...);
            else real(args...);
            record(activeSpy(), std::move(entry));
        } else {
            R result = hook ? hook(args...) : real(args...);
            entry.result = toArg(result);
            record(activeSpy(), std::move(entry));
            return result;
        }
    }
};

}  // namespace detail

// One spy at a time; made on the main thread with a context current.
class GlSpy {
public:
    GlSpy();
    ~GlSpy();
    GlSpy(const GlSpy&) = delete;
    GlSpy& operator=(const GlSpy&) = delete;

    // Wraps one entry (`spy.wrap<glTexImage2D>()`); an entry that is null or already wrapped is
    // left as it is.
    template <auto& Entry>
    void wrap() {
        using T = detail::Tap<Entry>;
        if (Entry == nullptr || Entry == &T::call) return;
        T::real = Entry;
        Entry = &T::call;
        restore_.push_back([] {
            Entry = T::real;
            T::real = nullptr;
            T::hook = nullptr;
        });
    }
    // Wraps every entry of the table that is filled.
    void wrapAll();

    // Mesa's function behind a wrapped entry (for hooks that forward themselves).
    template <auto& Entry>
    static auto forward() {
        return detail::Tap<Entry>::real;
    }
    // Replaces what a wrapped entry does (wrapping it first); the call is still recorded.
    // An empty function forwards to Mesa again.
    template <auto& Entry, typename Hook>
    void replace(Hook hook) {
        wrap<Entry>();
        detail::Tap<Entry>::hook = std::move(hook);
    }
    // The entry forwards to Mesa but answers `value` instead, for the next `times` calls (every
    // call when times is negative).
    template <auto& Entry, typename R>
    void returns(R value, int times = -1) {
        auto real = forward<Entry>();
        if (real == nullptr) {
            wrap<Entry>();
            real = forward<Entry>();
        }
        auto left = std::make_shared<int>(times);
        replace<Entry>([real, value, left](auto... args) {
            auto answer = real(args...);
            if (*left == 0) return answer;
            if (*left > 0) --*left;
            return static_cast<decltype(answer)>(value);
        });
    }

    // glGetShaderiv reports GL_COMPILE_STATUS 0 for the next `times` shaders of that stage
    // (negative: all); with a log, GL_INFO_LOG_LENGTH and glGetShaderInfoLog give it instead of
    // Mesa's (its length is the text's size plus one NUL, 0 for an empty text).
    void failCompile(GLenum stage, std::optional<std::string> log = std::nullopt, int times = 1);
    // The same for GL_LINK_STATUS and the program log.
    void failLink(std::optional<std::string> log = std::nullopt, int times = 1);
    // glCheckFramebufferStatus answers `status` for the next `times` calls.
    void incompleteFramebuffer(GLenum status = GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, int times = 1);

    // The calls recorded since construction or clearCalls, in order.
    const std::vector<GlCall>& calls() const { return calls_; }
    std::vector<GlCall> calls(std::string_view name) const;
    size_t count(std::string_view name) const;
    void clearCalls() { calls_.clear(); }

    // The ledger of names ("texture 3", "program 7", "sync 0x..."): made and not yet deleted;
    // deleted while not alive (twice, or after GL reused the name for another object).
    std::vector<std::string> liveNames() const;
    std::vector<std::string> faults() const { return faults_; }
    // Success when every name the spy saw made has been deleted exactly once.
    ::testing::AssertionResult everyNameDeletedOnce() const;
    // Names of one kind ("texture", "buffer", "framebuffer", "vertex array", "query", "shader",
    // "program", "sync") made so far, in order.
    std::vector<uint64_t> made(std::string_view kind) const;

private:
    friend void detail::record(GlSpy*, GlCall&&);
    void onCall(GlCall& call);
    void noteMade(std::string_view kind, uint64_t name);
    void noteDeleted(std::string_view kind, uint64_t name);

    struct Failure {
        int left = 0;
        std::optional<std::string> log;
        std::map<GLuint, bool> failed;  // shaders or programs reported as failed
    };
    Failure* compileFailure(GLuint shader);
    static void reportFailure(Failure* failure, GLuint id, GLenum statusName, GLenum pname, GLint* value);
    static bool writeFailureLog(const Failure* failure, GLuint id, GLsizei bufSize, GLsizei* length, GLchar* out);

    std::vector<std::function<void()>> restore_;
    std::vector<GlCall> calls_;
    std::map<std::pair<std::string, uint64_t>, bool> alive_;  // (kind, name) -> alive
    std::vector<std::pair<std::string, uint64_t>> madeOrder_;
    std::vector<std::string> faults_;
    std::map<GLuint, GLenum> shaderStages_;
    std::map<GLenum, Failure> compileFailures_;
    Failure linkFailure_;
};

}  // namespace drovik::gltest

/*
 * Runs code written against the OpenGL entry points on Vulkan, by pointing the gl* function
 * pointers at the glemu functions. start() creates the context, then the state, buffer and
 * textures the emulation works with, and sets the flag active only as its last step; the
 * frame-time calls test that flag and do nothing while it is false. shutdown() undoes a complete
 * or a half-finished start: it lets the GPU finish, destroys what lives on the device, then the
 * context, and empties the GL table. probe() stands apart from this cycle and keeps its answer for
 * the life of the process.
 */
#include "client/render/vulkan/vulkan_backend.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "client/render/gl/gl_functions.h"
#include "client/render/vulkan/backbuffer.h"
#include "client/render/vulkan/context.h"
#include "client/render/vulkan/gl_emu.h"
#include "client/render/vulkan/gl_state.h"
#include "client/render/vulkan/program.h"
#include "client/render/vulkan/shader_twins.h"

namespace drovik::vulkan {

namespace {

constexpr const char* kNoShaders = "this build has no Vulkan shaders";

// True from the last step of a successful start() until shutdown(). A plain bool is enough because
// the back end stays on the main thread.
bool active = false;

struct ProbeResult {
    bool computed = false;
    bool usable = false;
    std::string reason;
};

ProbeResult& probeResult() {
    static ProbeResult result;
    return result;
}

// Holds the value OpenGL gives a vertex attribute that has no array enabled, (0, 0, 0, 1): four
// floats, hence the 16 bytes. It writes through buffer.mapped, so the buffer has to be
// host-visible. A failure is thrown, and the catch in start() turns it into the reason.
void makeConstantAttributeBuffer() {
    GpuBuffer& buffer = glState().constantAttributeBuffer;
    if (!createGpuBuffer(16, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true, buffer))
        throw std::runtime_error("Vulkan: no memory for a small buffer");
    const float values[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(buffer.mapped, values, sizeof values);
}

}  // namespace

bool isCompiledIn() { return true; }

bool probe(std::string* reason) {
    ProbeResult& result = probeResult();
    if (!result.computed) {
        // Set before the probing, so that a refusal is remembered just like a success and the
        // device is not examined again.
        result.computed = true;
        if (shaderTwinCount == 0) {
            result.reason = kNoShaders;
        } else {
            result.usable = probeDevice(result.reason);
        }
    }
    if (reason != nullptr) *reason = result.reason;
    return result.usable;
}

bool isActive() { return active; }

bool start(GLFWwindow* window, bool present, bool vsync, std::string& reason) {
    if (active) return true;
    if (shaderTwinCount == 0) {
        reason = kNoShaders;
        return false;
    }
    // A refusal here returns without shutdown(); from the next step on, every exception goes
    // through the catch below.
    if (!createContext(window, present, reason)) return false;
    try {
        // Comes before the constant attribute buffer is made, because that buffer is kept in the
        // very state being reset.
        resetGlState();
        makeConstantAttributeBuffer();
        installGlFunctions();
        setVsync(vsync);
        syncFrameState();
        createDefaultTextures();
        active = true;
        return true;
    } catch (const std::exception& error) {
        reason = error.what();
        // Calls shutdown() and not teardown(): active is still false at this point, so teardown()
        // would do nothing and leave the context behind.
        shutdown();
        return false;
    }
}

// Needs an existing context, because the choice of the indirect draw entry reads what the device
// supports.
void installGlFunctions() {
    glClear = glemu::Clear;
    glClearColor = glemu::ClearColor;
    glViewport = glemu::Viewport;
    glScissor = glemu::Scissor;
    glEnable = glemu::Enable;
    glDisable = glemu::Disable;
    glBlendFuncSeparate = glemu::BlendFuncSeparate;
    glPixelStorei = glemu::PixelStorei;
    glReadPixels = glemu::ReadPixels;
    glGetString = glemu::GetString;
    glGetError = glemu::GetError;
    glGenTextures = glemu::GenTextures;
    glDeleteTextures = glemu::DeleteTextures;
    glBindTexture = glemu::BindTexture;
    glTexImage2D = glemu::TexImage2D;
    glTexSubImage2D = glemu::TexSubImage2D;
    glTexParameteri = glemu::TexParameteri;
    glActiveTexture = glemu::ActiveTexture;
    glGenBuffers = glemu::GenBuffers;
    glDeleteBuffers = glemu::DeleteBuffers;
    glBindBuffer = glemu::BindBuffer;
    glBufferData = glemu::BufferData;
    glBufferSubData = glemu::BufferSubData;
    glCopyBufferSubData = glemu::CopyBufferSubData;
    glMultiDrawElementsBaseVertex = glemu::MultiDrawElementsBaseVertex;
    glGenVertexArrays = glemu::GenVertexArrays;
    glDeleteVertexArrays = glemu::DeleteVertexArrays;
    glBindVertexArray = glemu::BindVertexArray;
    glEnableVertexAttribArray = glemu::EnableVertexAttribArray;
    glVertexAttribPointer = glemu::VertexAttribPointer;
    glDrawArrays = glemu::DrawArrays;
    glDrawElements = glemu::DrawElements;
    glCreateShader = glemu::CreateShader;
    glShaderSource = glemu::ShaderSource;
    glCompileShader = glemu::CompileShader;
    glGetShaderiv = glemu::GetShaderiv;
    glGetShaderInfoLog = glemu::GetShaderInfoLog;
    glDeleteShader = glemu::DeleteShader;
    glCreateProgram = glemu::CreateProgram;
    glAttachShader = glemu::AttachShader;
    glLinkProgram = glemu::LinkProgram;
    glGetProgramiv = glemu::GetProgramiv;
    glGetProgramInfoLog = glemu::GetProgramInfoLog;
    glDeleteProgram = glemu::DeleteProgram;
    glUseProgram = glemu::UseProgram;
    glGetUniformLocation = glemu::GetUniformLocation;
    glUniform1i = glemu::Uniform1i;
    glUniform1f = glemu::Uniform1f;
    glUniform2f = glemu::Uniform2f;
    glGenFramebuffers = glemu::GenFramebuffers;
    glDeleteFramebuffers = glemu::DeleteFramebuffers;
    glBindFramebuffer = glemu::BindFramebuffer;
    glFramebufferTexture2D = glemu::FramebufferTexture2D;
    glCheckFramebufferStatus = glemu::CheckFramebufferStatus;
    glUniformMatrix4fv = glemu::UniformMatrix4fv;
    glUniform3f = glemu::Uniform3f;
    glUniform4f = glemu::Uniform4f;
    glDepthFunc = glemu::DepthFunc;
    glDepthMask = glemu::DepthMask;
    glDepthRange = glemu::DepthRange;
    glCullFace = glemu::CullFace;
    glFrontFace = glemu::FrontFace;
    glTexImage3D = glemu::TexImage3D;
    glTexSubImage3D = glemu::TexSubImage3D;
    glGenerateMipmap = glemu::GenerateMipmap;
    glGenQueries = glemu::GenQueries;
    glDeleteQueries = glemu::DeleteQueries;
    glBeginQuery = glemu::BeginQuery;
    glEndQuery = glemu::EndQuery;
    glGetQueryObjectui64v = glemu::GetQueryObjectui64v;
    glGetQueryObjectiv = glemu::GetQueryObjectiv;
    glDrawElementsBaseVertex = glemu::DrawElementsBaseVertex;
    glDrawElementsInstanced = glemu::DrawElementsInstanced;
    glDrawElementsInstancedBaseVertexBaseInstance = glemu::DrawElementsInstancedBaseVertexBaseInstance;
    glVertexAttribDivisor = glemu::VertexAttribDivisor;
    glFenceSync = glemu::FenceSync;
    glClientWaitSync = glemu::ClientWaitSync;
    glDeleteSync = glemu::DeleteSync;
    const Context& ctx = context();
    // Two device features are needed: several draws from one indirect call, and a first instance
    // other than 0 in an indirect command. With either one missing the entry is null, so callers
    // must test it before drawing this way.
    glMultiDrawElementsIndirect =
        ctx.multiDrawIndirect && ctx.drawIndirectFirstInstance ? glemu::MultiDrawElementsIndirect : nullptr;
    // Not emulated: no entry of another context's may stay behind in the table.
    glGetIntegerv = nullptr;
    glGetStringi = nullptr;
    glGetBufferParameteri64v = nullptr;
    // Written by hand, since glGetIntegerv, the usual way to ask for the version, is null here.
    glVersionMajor = 4;
    glVersionMinor = 5;
}

// Does not test active, because start() also uses it to clean up after a failure.
void shutdown() {
    Context& ctx = context();
    // Without a device there is nothing to wait for, and the device-level function pointers may
    // not be resolved.
    if (ctx.device != VK_NULL_HANDLE) {
        if (ctx.frameOpen) endRendering();
        // Vulkan forbids destroying objects that submitted work still uses, so the wait precedes
        // all the destruction below.
        vkDeviceWaitIdle(ctx.device);
        destroyAllPipelines();
        destroyAllTextureImages();
        destroyAllBufferStorage();
        destroyBackbuffer();
        waitIdleAndReleaseSwapchain();
    }
    // Copied before destroyContext(), so that the report at the end does not depend on what the
    // context holds afterwards.
    const bool validation = ctx.validation;
    destroyContext();
    // From here on a GL call would go through a null pointer, so holders of GL objects must delete
    // them before the shutdown.
    clearGlFunctions();
    resetGlState();
    active = false;
    if (validation) std::fprintf(stderr, "[vulkan] validation: %u error(s)\n", context().validationErrors);
}

void teardown() {
    if (active) shutdown();
}

void present() {
    if (!active) return;
    // Vulkan does not let a command buffer end inside a rendering scope, so the scope is closed
    // before the frame is finished.
    endRendering();
    presentFrame();
}

void beginFrameWork() {
    if (active) currentFrame();
}

void setSwapInterval(bool vsync) {
    if (active) setVsync(vsync);
}

void onFullscreenChanged() {
    if (active) requestSwapchainRebuild();
}

}  // namespace drovik::vulkan

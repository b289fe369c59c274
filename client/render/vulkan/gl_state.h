#pragma once
// The emulated GL context: every GL object table, binding and fixed-function setting of the
// renderers' GL calls under the Vulkan back end, and the operations the emulated entry points
// share. Object numbers index the tables; entry 0 of each exists from the start and is never
// handed out, and numbers are never reused.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "client/render/vulkan/backbuffer.h"
#include "client/render/vulkan/gpu_memory.h"
#include "client/render/vulkan/program.h"
#include "client/render/vulkan/shader_twins.h"

namespace drovik::vulkan {

struct FrameSlot;

// A GL buffer: streamed (the contents in a CPU shadow, copied into the frame's upload memory the
// first time the GPU needs them in a frame) or device-local (a Vulkan buffer written by staged
// copies).
struct GlBuffer {
    bool inUse = false;
    int64_t size = 0;  // from the last glBufferData
    bool deviceLocal = false;
    GpuBuffer storage;  // device-local kind
    struct FrameCopy {
        VkBuffer buffer = VK_NULL_HANDLE;
        uint64_t offset = 0;
        void* pointer = nullptr;
        uint64_t frame = 0;  // the frame counter when made; 0 = no valid copy
    } frameCopy;             // streamed kind
    std::vector<uint8_t> shadow;
};

struct GlVertexAttrib {
    bool enabled = false;
    int32_t size = 4;
    uint32_t type = 0x1406;  // GL_FLOAT
    bool normalized = false;
    int32_t stride = 0;
    uint64_t offset = 0;
    uint32_t buffer = 0;
    uint32_t divisor = 0;
};

struct GlVertexArray {
    bool inUse = false;
    std::array<GlVertexAttrib, 16> attribs{};
    uint32_t elementBuffer = 0;
};

// Texture kinds: the index of bindings and default textures.
enum TextureKind : uint32_t { kTexture2D = 0, kTexture2DArray = 1, kTexture3D = 2, kTextureCube = 3 };

struct GlTexture {
    bool inUse = true;
    bool targeted = false;
    uint32_t kind = kTexture2D;
    uint32_t internalFormat = 0x8058;  // GL_RGBA8
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;  // layers of a 2D array, 6 for a cube map, slices of a 3D texture
    int32_t specifiedLevels = 0;
    int32_t maxLevel = 1000;
    uint32_t minFilter = 0x2702;  // GL_NEAREST_MIPMAP_LINEAR
    uint32_t magFilter = 0x2601;  // GL_LINEAR
    uint32_t wrapS = 0x2901, wrapT = 0x2901, wrapR = 0x2901;  // GL_REPEAT
    bool renderTarget = false;
    GpuImage image;
    VkImageView view = VK_NULL_HANDLE;
    bool hasImage = false;
    bool attachable = false;  // the image was made with the colour-attachment usage
    VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    uint32_t levelCount = 1;
    uint32_t layerCount = 1;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    bool pendingFlush = false;
    PendingClear pendingClear;
    bool colourInitialised = false;
};

struct GlFramebuffer {
    bool inUse = false;
    uint32_t colourTexture = 0;
};

// What a framebuffer number draws into. The owner's layouts, flags and pending clear are reached
// through targetOwner, never kept as pointers (the tables grow).
struct RenderTarget {
    bool isDefault = true;
    uint32_t texture = 0;  // the texture number of a texture target
    VkImage colourImage = VK_NULL_HANDLE;
    VkImageView colourView = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    VkImage depthImage = VK_NULL_HANDLE;
    VkImageView depthView = VK_NULL_HANDLE;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct TargetOwner {
    VkImageLayout* colourLayout = nullptr;
    VkImageLayout* depthLayout = nullptr;  // null without depth
    bool* colourInitialised = nullptr;
    bool* depthInitialised = nullptr;
    PendingClear* pendingClear = nullptr;
};

// A GL_TIME_ELAPSED query.
struct GlQuery {
    bool inUse = false;
    bool recorded = false;
    bool resultAvailable = false;
    uint32_t firstSlot = 0;
    uint64_t result = 0;
};

struct GlState {
    std::vector<GlBuffer> buffers = std::vector<GlBuffer>(1);
    std::vector<GlVertexArray> vertexArrays = std::vector<GlVertexArray>(1);
    std::vector<GlTexture> textures = std::vector<GlTexture>(1, GlTexture{.inUse = false});
    std::vector<GlFramebuffer> framebuffers = std::vector<GlFramebuffer>(1);
    std::vector<GlShader> shaders = std::vector<GlShader>(1);
    std::vector<GlProgram> programs = std::vector<GlProgram>(1);
    std::vector<GlQuery> queries = std::vector<GlQuery>(1);

    uint32_t arrayBuffer = 0;
    uint32_t copyReadBuffer = 0;
    uint32_t copyWriteBuffer = 0;
    uint32_t drawIndirectBuffer = 0;
    uint32_t vertexArray = 0;
    uint32_t framebuffer = 0;
    uint32_t currentProgram = 0;
    uint32_t activeUnit = 0;
    std::array<std::array<uint32_t, 4>, 16> textureBindings{};  // [unit][kind]

    bool depthTest = false;
    bool cullFace = false;
    bool blend = false;
    bool scissorTest = false;
    uint32_t depthFunc = 0x0201;  // GL_LESS
    bool depthMask = true;
    uint32_t cullFaceMode = 0x0405;  // GL_BACK
    uint32_t frontFace = 0x0901;     // GL_CCW
    uint32_t blendSrcRgb = 1, blendDstRgb = 0, blendSrcAlpha = 1, blendDstAlpha = 0;
    int32_t viewport[4] = {0, 0, 0, 0};
    float depthRange[2] = {0.0f, 1.0f};  // glDepthRange's near and far, clamped to [0, 1]
    int32_t scissor[4] = {0, 0, 0, 0};
    float clearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t unpackAlignment = 4;
    int32_t packAlignment = 4;
    bool viewportSet = false;

    bool rendering = false;
    RenderTarget currentTarget;
    bool transferSinceDraw = false;
    bool drawSinceTransfer = false;
    std::vector<uint32_t> uploadedTextures;  // since the last pass began

    VkPipeline lastPipeline = VK_NULL_HANDLE;
    VkDescriptorSet lastUniformSet = VK_NULL_HANDLE;
    VkDescriptorSet lastTextureSet = VK_NULL_HANDLE;
    int64_t lastDynamicOffset = -1;
    bool viewportCached = false;
    VkViewport cachedViewport{};
    bool scissorCached = false;
    VkRect2D cachedScissor{};
    uint64_t lastFrame = 0;

    uint32_t activeTimerQuery = 0;
    std::array<uint32_t, 4> defaultTextures{};
    // 16 bytes of mapped host memory holding 0, 0, 0, 1: what a program input without an enabled
    // vertex array reads.
    GpuBuffer constantAttributeBuffer;
};

// Made on first use, destroyed at exit.
GlState& glState();
// Replaces the state by a fresh default one.
void resetGlState();

// The state entry points' shared steps.
// At the first emulated call of a new frame: the Backbuffer follows the window, the draw caches
// are forgotten and an unset viewport takes the Backbuffer's size. Opens a frame when none is.
void syncFrameState();
bool beginRendering();
void endRendering();
void barrierBeforeTransfer();
void fullMemoryBarrier(VkCommandBuffer commands);
void setUniformData(int32_t location, const void* bytes, uint32_t length);
// The scissor box of the state clamped to a target of w x h.
VkRect2D clampedScissor(uint32_t width, uint32_t height);
VkDescriptorSet allocateDescriptorSet(FrameSlot& slot, VkDescriptorSetLayout layout);

// Buffers.
GlBuffer* findBuffer(uint32_t number);
uint32_t* boundBufferSlot(uint32_t target);
struct ResolvedBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
};
ResolvedBuffer resolveBuffer(uint32_t number);
void uploadToBuffer(GlBuffer& buffer, uint64_t dstOffset, const void* bytes, uint64_t length);
UploadSlice allocateUpload(UploadBuffer& uploads, uint64_t length, uint64_t alignment);
void releaseStorage(GlBuffer& buffer);
// Teardown: the storage of every device-local buffer and the constant-attribute buffer destroyed
// at once.
void destroyAllBufferStorage();

// Textures and framebuffers.
GlTexture* findTexture(uint32_t number);
GlTexture* boundTexture(uint32_t target);
bool ensureImage(GlTexture& texture);
struct SamplingChoice {
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
};
SamplingChoice textureForSampling(uint32_t unit, uint32_t kind);
struct SamplerParameters {
    bool minLinear = false;
    bool magLinear = false;
    bool mipmapLinear = false;
    VkSamplerAddressMode addressU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    VkSamplerAddressMode addressV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    VkSamplerAddressMode addressW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    float maxLod = 0.0f;
    bool operator==(const SamplerParameters&) const = default;
};
SamplerParameters samplerParametersOf(const GlTexture& texture);
VkSampler samplerFor(const SamplerParameters& parameters);
size_t samplerCacheSize();
// Teardown: every cached sampler destroyed.
void destroySamplerCache();
bool describeFramebuffer(uint32_t number, RenderTarget& out);
TargetOwner targetOwner(const RenderTarget& target);
void flushTextureUploads();
void imageBarrier(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to, uint32_t baseLevel,
                  uint32_t levelCount, uint32_t layerCount);
void createDefaultTextures();
void destroyTextureImage(GlTexture& texture);
// Teardown: every texture's view and image destroyed at once.
void destroyAllTextureImages();
// The number of levels an image of the texture gets (its size, maxLevel and the levels given).
uint32_t textureLevelCount(const GlTexture& texture);
// IEEE 754 half precision of a float (rounding half up, NaN 0x7E00 with its sign).
uint16_t floatToHalf(float value);

}  // namespace drovik::vulkan

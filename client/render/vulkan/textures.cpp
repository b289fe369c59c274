// GL textures, samplers and framebuffers on Vulkan: images made lazily from what glTexImage*
// recorded, pixel uploads through the frame's upload memory (RGBA16F converted to half floats),
// mipmap generation by blits, one VkSampler per parameter combination, the default black
// textures, the render target a framebuffer number stands for, and glReadPixels.
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "client/render/vulkan/context.h"
#include "client/render/vulkan/gl_emu.h"
#include "client/render/vulkan/gl_state.h"

namespace drovik::vulkan {

namespace {

constexpr GLenum kTarget2D = 0x0DE1;
constexpr GLenum kTarget2DArray = 0x8C1A;
constexpr GLenum kTarget3D = 0x806F;
constexpr GLenum kTargetCube = 0x8513;
constexpr GLenum kCubeFaceFirst = 0x8515;  // GL_TEXTURE_CUBE_MAP_POSITIVE_X
constexpr GLenum kCubeFaceLast = 0x851A;
constexpr GLenum kRgba = 0x1908;
constexpr GLenum kRed = 0x1903;
constexpr GLenum kUnsignedByte = 0x1401;
constexpr GLenum kFloat = 0x1406;
constexpr GLenum kNearest = 0x2600;
// mipmapFilter tests a range, so these four values have to stay consecutive, with this one the
// lowest and kLinearMipmapLinear the highest.
constexpr GLenum kNearestMipmapNearest = 0x2700;
constexpr GLenum kLinearMipmapNearest = 0x2701;
constexpr GLenum kNearestMipmapLinear = 0x2702;
constexpr GLenum kLinearMipmapLinear = 0x2703;

// The kind a texture target names; -1 for other targets.
int kindOfTarget(GLenum target) {
    // The result indexes textureBindings, defaultTextures, kViewTypes and kTargets, so all of them
    // have to keep the order 2D, 2D array, 3D, cube. The six face targets share the cube's slot.
    switch (target) {
        case kTarget2D: return kTexture2D;
        case kTarget2DArray: return kTexture2DArray;
        case kTarget3D: return kTexture3D;
        case kTargetCube: return kTextureCube;
        default: return target >= kCubeFaceFirst && target <= kCubeFaceLast ? int(kTextureCube) : -1;
    }
}

// Gives 0 for the plain cube target and for targets that are no face at all, so the result alone
// does not prove that a face was named. 0x8517 gives 2, which uploadTexture then takes as array
// layer 2.
uint32_t faceOfTarget(GLenum target) {
    return target >= kCubeFaceFirst && target <= kCubeFaceLast ? target - kCubeFaceFirst : 0;
}

// Bytes per texel in the GPU image, not in the client's memory: an RGBA16F texel takes 8 bytes
// here, while packRows reads 16 for it. The default covers RGBA8, the one other format
// specifyTexture sets.
uint32_t texelSize(VkFormat format) {
    switch (format) {
        case VK_FORMAT_R8_UNORM: return 1;
        case VK_FORMAT_R16G16B16A16_SFLOAT: return 8;
        default: return 4;
    }
}

// Sizes halve rounding down and stop at 1: a width of 100 is 25 at level 2 and 1 at level 7. The
// stepwise halving in GenerateMipmap arrives at the same sizes. The level has to be below 32 for
// the shift, which uploadTexture ensures by checking it against levelCount first.
uint32_t levelExtent(int32_t size, uint32_t level) {
    const uint32_t value = size > 0 ? static_cast<uint32_t>(size) >> level : 0;
    return value < 1 ? 1 : value;
}

// Mixes in each field that samplerParametersOf fills. A field added there should be added here
// too, and must take part in the equality the map uses, or two different samplers would share one
// cache entry.
struct SamplerParametersHash {
    size_t operator()(const SamplerParameters& p) const {
        uint32_t lod = 0;
        // The float goes in as its bit pattern; memcpy is the defined way to get at it, as reading
        // it through an integer pointer is not.
        std::memcpy(&lod, &p.maxLod, sizeof lod);
        // Each flag has its own bit, so linear minification and magnification without linear
        // mipmapping give 3.
        size_t h = (p.minLinear ? 1u : 0u) | (p.magLinear ? 2u : 0u) | (p.mipmapLinear ? 4u : 0u);
        h = h * 31 + static_cast<size_t>(p.addressU);
        h = h * 31 + static_cast<size_t>(p.addressV);
        h = h * 31 + static_cast<size_t>(p.addressW);
        return h * 0x9E3779B97F4A7C15ull ^ lod;
    }
};

// Built on first use and kept for the life of the process. The map holds bare handles that its
// destructor does not release, so destroySamplerCache has to run while the device still exists.
std::unordered_map<SamplerParameters, VkSampler, SamplerParametersHash>& samplerCache() {
    static std::unordered_map<SamplerParameters, VkSampler, SamplerParametersHash> cache;
    return cache;
}

// Any wrap value not listed here, including one GL does not know, ends up as repeat.
VkSamplerAddressMode addressModeOf(uint32_t wrap) {
    switch (wrap) {
        case 0x812F: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case 0x8370: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        case 0x812D: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
        default: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    }
}

// A mipmapping filter is judged by how it filters within one level, so kNearestMipmapLinear is
// nearest here; the part about blending between levels is read separately in samplerParametersOf.
// Unknown values count as linear.
bool nearestFilter(uint32_t filter) {
    return filter == kNearest || filter == kNearestMipmapNearest || filter == kNearestMipmapLinear;
}

bool mipmapFilter(uint32_t filter) { return filter >= kNearestMipmapNearest && filter <= kLinearMipmapLinear; }

// The image of a texture: its type, levels, layers and usage; false (nothing left) when it cannot
// be made.
bool createTextureImage(const GlTexture& texture, VkImageUsageFlags usage, GpuImage& out) {
    out = GpuImage{};
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    const bool volume = texture.kind == kTexture3D;
    info.imageType = volume ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    info.format = texture.format;
    // Only a 3D image has a real depth. Vulkan wants an extent depth of 1 for 2D images, so array
    // textures and cubes express their depth through arrayLayers instead.
    info.extent = {static_cast<uint32_t>(texture.width), static_cast<uint32_t>(texture.height),
                   volume ? static_cast<uint32_t>(std::max(texture.depth, 1)) : 1u};
    // levelCount and layerCount are computed by ensureImage just before this call; they are not
    // derived from the texture's size here.
    info.mipLevels = texture.levelCount;
    info.arrayLayers = texture.layerCount;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Vulkan allows a cube view only on an image created with this flag, and ensureImage makes
    // such a view for the cube kind.
    if (texture.kind == kTextureCube) info.flags = VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    VkDevice device = context().device;
    if (vkCreateImage(device, &info, nullptr, &out.image) != VK_SUCCESS) {
        out = GpuImage{};
        return false;
    }
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device, out.image, &requirements);
    // A failed allocation skips the bind, and either failure takes the same way out, which also
    // destroys the image created above so that the caller has nothing to release.
    if (!allocateGpuMemory(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0, false, out.memory,
                           out.allocationSize, nullptr) ||
        vkBindImageMemory(device, out.image, out.memory, 0) != VK_SUCCESS) {
        out.destroy();
        return false;
    }
    return true;
}

// The image comes by value so that a deferred release can own its copy after the texture record
// has been reset. The view goes first because it refers to the image.
void destroyImageObjects(VkImageView view, GpuImage image) {
    if (view != VK_NULL_HANDLE) vkDestroyImageView(context().device, view, nullptr);
    image.destroy();
}

// The client's rows (unpack alignment) packed tightly into `out`, RGBA16F converted to halves.
void packRows(const uint8_t* source, uint8_t* out, uint32_t width, uint32_t rows, GLenum format, GLenum type,
              VkFormat imageFormat, int32_t alignment) {
    // Client bytes per pixel: 4 for RGBA bytes, 1 for red bytes, 16 for RGBA floats. This depends
    // on format and type alone, while the output size depends on the image's format.
    uint32_t sourcePixel = 4;
    if (type == kFloat) sourcePixel = format == kRed ? 4 : 16;
    else if (format == kRed) sourcePixel = 1;
    const uint64_t align = alignment > 0 ? static_cast<uint64_t>(alignment) : 1;
    // Each client row starts at a multiple of the alignment. Five red pixels with alignment 4 take
    // 5 bytes but the next row starts at 8, while the packed output rows follow each other every 5
    // bytes. Only the pixels of a row are read, so the last row needs no padding behind it.
    const uint64_t pitch = (uint64_t{width} * sourcePixel + align - 1) / align * align;
    const uint32_t outRow = width * texelSize(imageFormat);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* row = source + r * pitch;
        uint8_t* target = out + uint64_t{r} * outRow;
        // Here client and image texels have the same size, so outRow is also the number of bytes
        // to take from the client. That holds because acceptedUpload has already refused the other
        // pairings.
        if (imageFormat != VK_FORMAT_R16G16B16A16_SFLOAT) {
            std::memcpy(target, row, outRow);
            continue;
        }
        // Four channels per pixel, each shrinking from 4 bytes to 2. The copies through memcpy
        // make no demand on the alignment of the client's pointer.
        for (uint32_t i = 0; i < width * 4; ++i) {
            float value = 0.0f;
            std::memcpy(&value, row + i * 4, 4);
            const uint16_t half = floatToHalf(value);
            std::memcpy(target + i * 2, &half, 2);
        }
    }
}

// packRows converts floats to halves and nothing else, so each image format takes exactly one
// pairing of client format and type.
bool acceptedUpload(VkFormat format, GLenum pixelFormat, GLenum type) {
    switch (format) {
        case VK_FORMAT_R8G8B8A8_UNORM: return pixelFormat == kRgba && type == kUnsignedByte;
        case VK_FORMAT_R8_UNORM: return pixelFormat == kRed && type == kUnsignedByte;
        case VK_FORMAT_R16G16B16A16_SFLOAT: return pixelFormat == kRgba && type == kFloat;
        default: return false;
    }
}

// Copies a box of client pixels into one mip level. z is a slice for a 3D texture, a layer for an
// array and a face for a cube, and depth counts the same unit. The first upload makes the image,
// which fixes its number of levels: levels declared later do not enlarge it, and uploads to them
// are dropped below.
void uploadTexture(uint32_t number, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height,
                   int32_t depth, GLenum format, GLenum type, const void* pixels) {
    GlTexture* texture = findTexture(number);
    if (texture == nullptr || pixels == nullptr || width <= 0 || height <= 0 || depth <= 0) return;
    if (!texture->hasImage && !ensureImage(*texture)) return;
    if (!acceptedUpload(texture->format, format, type))
        throw std::runtime_error("Vulkan: a texture upload of a kind the renderers do not make");
    // Only regions inside an existing level (and its layers or slices) reach the GPU.
    if (level < 0 || static_cast<uint32_t>(level) >= texture->levelCount || x < 0 || y < 0 || z < 0) return;
    const uint32_t lvl = static_cast<uint32_t>(level);
    const bool volume = texture->kind == kTexture3D;
    // The slices of a 3D texture halve with the level, but array layers and cube faces stay the
    // same in number at each level.
    const uint64_t slices = volume ? levelExtent(texture->depth, lvl) : texture->layerCount;
    // The sums are made in 64 bits so that a large offset plus a size cannot wrap around. At level
    // 2 of a texture 256 wide the limit is 64: x 32 with width 32 passes, width 33 drops the whole
    // upload rather than clipping it.
    if (uint64_t(x) + width > levelExtent(texture->width, lvl) || uint64_t(y) + height > levelExtent(texture->height, lvl) ||
        uint64_t(z) + depth > slices)
        return;

    barrierBeforeTransfer();
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    const uint32_t d = static_cast<uint32_t>(depth);
    const uint64_t rowBytes = uint64_t{w} * texelSize(texture->format);
    const UploadSlice slice = allocateUpload(currentFrame().uploads, rowBytes * h * d, 16);
    // The slices follow each other in the client's memory without extra padding, so the box is
    // packed as h * d rows in one run. The copy region leaves bufferRowLength and
    // bufferImageHeight at 0, which tells Vulkan that the data is tightly packed.
    packRows(static_cast<const uint8_t*>(pixels), static_cast<uint8_t*>(slice.pointer), w, h * d, format, type,
             texture->format, glState().unpackAlignment);
    VkCommandBuffer commands = commandBuffer();
    // All levels and layers change layout together, because one layout field describes the whole
    // image. Coming from any layout but UNDEFINED, the existing texels are kept, so an upload of a
    // part leaves the rest intact. Further uploads before the next flush find the layout already
    // right.
    if (texture->layout != VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) {
        imageBarrier(commands, texture->image.image, texture->layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                     texture->levelCount, texture->layerCount);
        texture->layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    }
    VkBufferImageCopy region{};
    region.bufferOffset = slice.offset;
    region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    region.imageSubresource.mipLevel = lvl;
    if (volume) {
        region.imageSubresource.baseArrayLayer = 0;
        region.imageSubresource.layerCount = 1;
        region.imageOffset = {x, y, z};
        region.imageExtent = {w, h, d};
    } else {
        // For 2D images Vulkan addresses layers through the subresource, and the offset and extent
        // in depth have to stay 0 and 1.
        region.imageSubresource.baseArrayLayer = static_cast<uint32_t>(z);
        region.imageSubresource.layerCount = d;
        region.imageOffset = {x, y, 0};
        region.imageExtent = {w, h, 1};
    }
    vkCmdCopyBufferToImage(commands, slice.buffer, texture->image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                           &region);
    // Uploaded pixels are contents a later pass into the texture keeps.
    texture->colourInitialised = true;
    // Queues the texture for flushTextureUploads, which moves it to the sampling layout. The flag
    // keeps several uploads in a row from queueing it several times.
    if (!texture->pendingFlush) {
        glState().uploadedTextures.push_back(number);
        texture->pendingFlush = true;
    }
}

// Returns 0 for an unknown target, an empty binding and a number no longer in use, so callers need
// only one test.
uint32_t boundTextureNumber(GLenum target) {
    const int kind = kindOfTarget(target);
    if (kind < 0) return 0;
    GlState& state = glState();
    const uint32_t number = state.textureBindings[state.activeUnit][static_cast<size_t>(kind)];
    return findTexture(number) != nullptr ? number : 0;
}

// The common path of TexImage2D and TexImage3D: records size, format and number of levels, and
// goes on to uploadTexture only when pixels are given. Level 0 has to be specified first, since a
// level 0 call that finds no matching image starts the count of levels again.
void specifyTexture(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLsizei depth,
                    GLenum format, GLenum type, const void* pixels) {
    const uint32_t number = boundTextureNumber(target);
    if (number == 0 || level < 0) return;
    GlTexture& texture = glState().textures[number];
    texture.kind = static_cast<uint32_t>(kindOfTarget(target));
    texture.targeted = true;
    const bool cube = texture.kind == kTextureCube;
    // The depth is set to 6 for each face, so the calls for the second to sixth face find the same
    // description as the first and keep its image, instead of destroying the faces already
    // uploaded.
    if (cube) depth = 6;
    const uint32_t face = faceOfTarget(target);
    // A higher level only raises the count of levels; its size is not recorded, as it follows from
    // level 0. Declaring level 3 makes the count at least 4.
    if (level > 0) {
        texture.specifiedLevels = std::max(texture.specifiedLevels, level + 1);
        if (pixels == nullptr) return;
    } else {
        const uint32_t format32 = static_cast<uint32_t>(internalFormat);
        // An existing image of the same size and internal format is reused and only receives new
        // pixels. Otherwise it is dropped, and ensureImage makes a new one when it is next needed.
        if (!(texture.hasImage && texture.width == width && texture.height == height && texture.depth == depth &&
              texture.internalFormat == format32)) {
            destroyTextureImage(texture);
            texture.specifiedLevels = 0;
        }
        texture.width = width;
        texture.height = height;
        texture.depth = depth;
        texture.internalFormat = format32;
        texture.format = format32 == 0x8229   ? VK_FORMAT_R8_UNORM
                         : format32 == 0x881A ? VK_FORMAT_R16G16B16A16_SFLOAT
                                              : VK_FORMAT_R8G8B8A8_UNORM;
        texture.specifiedLevels = std::max(texture.specifiedLevels, 1);
        if (pixels == nullptr) {
            // A 2D texture given storage without pixels is marked as a render target. No image is
            // made yet, so the mark is in place when ensureImage chooses the usage flags.
            if (texture.kind == kTexture2D) texture.renderTarget = true;
            return;
        }
    }
    const uint32_t kind = texture.kind;
    if (kind == kTexture2DArray || kind == kTexture3D)
        uploadTexture(number, level, 0, 0, 0, width, height, depth, format, type, pixels);
    else if (cube)
        uploadTexture(number, level, 0, 0, static_cast<int32_t>(face), width, height, 1, format, type, pixels);
    else
        uploadTexture(number, level, 0, 0, 0, width, height, 1, format, type, pixels);
}

}  // namespace

// Converts by moving the exponent from bias 127 to bias 15 and rounding the mantissa from 23 bits
// to 10, with ties going away from zero. 1.0 has exponent 127, which becomes 15 and gives 0x3C00.
uint16_t floatToHalf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t mantissa = bits & 0x7FFFFF;
    // Infinity stays infinity; any NaN becomes one quiet NaN with the sign kept and its payload
    // lost.
    if (exponent == 0xFF) return sign | (mantissa != 0 ? 0x7E00 : 0x7C00);
    const int32_t unbiased = static_cast<int32_t>(exponent) - 127;
    const int32_t rebiased = unbiased + 15;
    if (rebiased > 30) return sign | 0x7C00;
    // The range of normal halves. For 65520 the exponent field is 30 and the mantissa 0x7FF000;
    // rounding carries it to 0x400, and 0x7800 + 0x400 is 0x7C00, infinity. 65504 is the largest
    // finite result.
    if (rebiased >= 1) {
        // A carry out of the rounded mantissa raises the exponent, up to infinity.
        const uint32_t half = (static_cast<uint32_t>(rebiased) << 10) + ((mantissa + 0x1000) >> 13);
        return sign | static_cast<uint16_t>(half > 0x7C00 ? 0x7C00 : half);
    }
    // Too small for a normal half, so the implicit leading one is made explicit and shifted down
    // into units of 2^-24. For 2^-24 the shift is 23 and the result 1; 2^-25 lies halfway and
    // rounds up to 1 as well. Anything smaller becomes a zero that keeps its sign.
    if (unbiased >= -25) {
        const uint32_t full = mantissa | 0x800000;
        const uint32_t shift = static_cast<uint32_t>(-(unbiased + 1));
        return sign | static_cast<uint16_t>((full + (1u << (shift - 1))) >> shift);
    }
    return sign;
}

// The pointer leads into the container that GenTextures appends to, so it should not be held
// across a call that creates textures.
GlTexture* findTexture(uint32_t number) {
    GlState& state = glState();
    if (number == 0 || number >= state.textures.size() || !state.textures[number].inUse) return nullptr;
    return &state.textures[number];
}

GlTexture* boundTexture(uint32_t target) { return findTexture(boundTextureNumber(target)); }

// A full chain runs down to a single texel and is then cut by maxLevel and by the levels declared
// so far. 256x64 gives 9 levels; a maxLevel of 4 makes that 5, and with only three levels declared
// it is 3. Array layers do not lengthen the chain, while the depth of a 3D texture does.
uint32_t textureLevelCount(const GlTexture& texture) {
    int32_t largest = std::max(texture.width, texture.height);
    if (texture.kind == kTexture3D) largest = std::max(largest, texture.depth);
    uint32_t levels = largest <= 1 ? 1 : static_cast<uint32_t>(std::bit_width(static_cast<uint32_t>(largest)));
    levels = std::min<uint32_t>(levels, static_cast<uint32_t>(std::max(texture.maxLevel, 0)) + 1);
    levels = std::min<uint32_t>(levels, static_cast<uint32_t>(std::max(texture.specifiedLevels, 1)));
    return levels;
}

// Makes image and view on first need. Returns false while the texture has no target or size yet,
// which callers treat as nothing to draw with; running out of memory or failing to make the view
// throws instead. An existing image is returned as it is, even if parameters have changed since.
bool ensureImage(GlTexture& texture) {
    if (texture.hasImage) return true;
    if (!texture.inUse || !texture.targeted || texture.width <= 0 || texture.height <= 0) return false;
    texture.levelCount = textureLevelCount(texture);
    texture.layerCount = texture.kind == kTexture2DArray ? static_cast<uint32_t>(std::max(texture.depth, 1))
                         : texture.kind == kTextureCube  ? 6u
                                                         : 1u;
    VkImageUsageFlags usage =
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    // Usage flags cannot be added to an existing Vulkan image, so renderTarget has to be set
    // before this point. attachable remembers what the image was really made with, and
    // describeFramebuffer goes by it. Only RGBA8 textures can be rendered into.
    const bool attachable = texture.format == VK_FORMAT_R8G8B8A8_UNORM && texture.renderTarget;
    if (attachable) usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (!createTextureImage(texture, usage, texture.image))
        throw std::runtime_error("Vulkan: no memory on the graphics card for a texture of " +
                                 std::to_string(texture.width) + "x" + std::to_string(texture.height));
    static constexpr VkImageViewType kViewTypes[4] = {VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_VIEW_TYPE_2D_ARRAY,
                                                      VK_IMAGE_VIEW_TYPE_3D, VK_IMAGE_VIEW_TYPE_CUBE};
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = texture.image.image;
    info.viewType = kViewTypes[texture.kind & 3];
    info.format = texture.format;
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, texture.levelCount, 0, texture.layerCount};
    if (vkCreateImageView(context().device, &info, nullptr, &texture.view) != VK_SUCCESS) {
        texture.view = VK_NULL_HANDLE;
        texture.image.destroy();
        throw std::runtime_error("Vulkan: vkCreateImageView failed");
    }
    // A new image has no defined contents and starts in this layout, so whoever uses it first has
    // to record a transition.
    texture.layout = VK_IMAGE_LAYOUT_UNDEFINED;
    texture.hasImage = true;
    texture.attachable = attachable;
    return true;
}

// The handles are copied into the deferred release, because commands already recorded may still
// use the image. The record is cleared at once and can take a new image straight away.
void destroyTextureImage(GlTexture& texture) {
    if (texture.hasImage) {
        deferRelease([view = texture.view, image = texture.image] { destroyImageObjects(view, image); });
    }
    texture.image = {};
    texture.view = VK_NULL_HANDLE;
    texture.layout = VK_IMAGE_LAYOUT_UNDEFINED;
    texture.hasImage = false;
    texture.attachable = false;
    // With the flag cleared, an upload into a new image queues the number again. The old entry may
    // still be in the list; flushTextureUploads copes with the duplicate because it checks the
    // layout.
    texture.pendingFlush = false;
}

// Destroys at once instead of deferring, so the GPU must have finished with all textures before
// this is called.
void destroyAllTextureImages() {
    for (GlTexture& texture : glState().textures) {
        destroyImageObjects(texture.view, texture.image);
        texture.view = VK_NULL_HANDLE;
        texture.image = {};
        texture.hasImage = false;
    }
}

void imageBarrier(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to, uint32_t baseLevel,
                  uint32_t levelCount, uint32_t layerCount) {
    imageRangeBarrier(commands, image, VK_IMAGE_ASPECT_COLOR_BIT, from, to, baseLevel, levelCount, layerCount);
}

// Moves the textures written since the last flush to the layout shaders read from. It records
// barriers, so it belongs outside a rendering pass; ReadPixels, for one, calls endRendering first.
void flushTextureUploads() {
    GlState& state = glState();
    for (uint32_t number : state.uploadedTextures) {
        GlTexture* texture = findTexture(number);
        // A texture deleted after its upload is still listed by number and is passed over here.
        if (texture == nullptr) continue;
        texture->pendingFlush = false;
        // GenerateMipmap may already have moved the texture on to the sampling layout, in which
        // case nothing is left to do for it.
        if (texture->hasImage && texture->layout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) {
            imageBarrier(commandBuffer(), texture->image.image, texture->layout,
                         VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 0, texture->levelCount, texture->layerCount);
            texture->layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        }
    }
    state.uploadedTextures.clear();
    // Set by GenerateMipmap, whose textures already have their final layout and so get no barrier
    // from the loop above.
    if (state.transferSinceDraw) {
        fullMemoryBarrier(commandBuffer());
        state.transferSinceDraw = false;
    }
}

// Reads levelCount, so ensureImage has to have succeeded on the texture first, as it has in
// textureForSampling.
SamplerParameters samplerParametersOf(const GlTexture& texture) {
    SamplerParameters p;
    p.minLinear = !nearestFilter(texture.minFilter);
    p.magLinear = !nearestFilter(texture.magFilter);
    p.mipmapLinear = texture.minFilter == kNearestMipmapLinear || texture.minFilter == kLinearMipmapLinear;
    p.addressU = addressModeOf(texture.wrapS);
    p.addressV = addressModeOf(texture.wrapT);
    p.addressW = addressModeOf(texture.wrapR);
    const int32_t top = static_cast<int32_t>(texture.levelCount) - 1;
    // Without a mipmapping filter the limit of 0 keeps sampling on level 0. With one, the limit is
    // the lower of maxLevel and the last level: in an image of nine levels, a maxLevel of 4 gives
    // 4 and one of 20 gives 8. maxLevel can thus still narrow the range after the image was made.
    p.maxLod = mipmapFilter(texture.minFilter) ? static_cast<float>(std::min(std::max(texture.maxLevel, 0), top)) : 0.0f;
    return p;
}

// Samplers hold no reference to a texture, so textures with equal parameters share one. The cache
// owns the handle, and callers must not destroy it.
VkSampler samplerFor(const SamplerParameters& p) {
    auto& cache = samplerCache();
    auto found = cache.find(p);
    if (found != cache.end()) return found->second;
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = p.magLinear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.minFilter = p.minLinear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.mipmapMode = p.mipmapLinear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = p.addressU;
    info.addressModeV = p.addressV;
    info.addressModeW = p.addressW;
    info.minLod = 0.0f;
    info.maxLod = p.maxLod;
    // Takes effect only with the clamp-to-border address mode.
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    VkSampler sampler = VK_NULL_HANDLE;
    check(vkCreateSampler(context().device, &info, nullptr, &sampler), "vkCreateSampler");
    cache.emplace(p, sampler);
    return sampler;
}

size_t samplerCacheSize() { return samplerCache().size(); }

void destroySamplerCache() {
    auto& cache = samplerCache();
    // Without a device, or before the Vulkan entry points are loaded, there is nothing that could
    // be destroyed and only the map is emptied.
    if (context().device != VK_NULL_HANDLE && vkDestroySampler != nullptr) {
        for (auto& [parameters, sampler] : cache) vkDestroySampler(context().device, sampler, nullptr);
    }
    cache.clear();
}

// Gives the view and sampler for a draw. An empty binding or a texture without usable storage
// falls back to the default black texture of the same kind, because the view type has to match
// what the shader declares. The result is empty only if that fails too or an argument is out of
// range.
SamplingChoice textureForSampling(uint32_t unit, uint32_t kind) {
    GlState& state = glState();
    if (unit >= 16 || kind > 3) return {};
    GlTexture* texture = findTexture(state.textureBindings[unit][kind]);
    if (texture == nullptr || !ensureImage(*texture)) {
        texture = findTexture(state.defaultTextures[kind]);
        if (texture == nullptr || !ensureImage(*texture)) return {};
    }
    // Never written, or left for a read-back: moved to the sampling layout first.
    if (texture->layout == VK_IMAGE_LAYOUT_UNDEFINED || texture->layout == VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL) {
        // This transition may not be recorded inside an ordinary rendering pass, so an open pass
        // is closed before the barrier. Textures left in the upload layout are not handled here
        // but in flushTextureUploads.
        endRendering();
        imageBarrier(commandBuffer(), texture->image.image, texture->layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                     0, texture->levelCount, texture->layerCount);
        texture->layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    }
    return {texture->view, samplerFor(samplerParametersOf(*texture))};
}

// Fills in the images behind a framebuffer number, with 0 standing for the backbuffer. It can
// create the backbuffer or the texture's image on the way. On false, out is left in its default
// state.
bool describeFramebuffer(uint32_t number, RenderTarget& out) {
    GlState& state = glState();
    out = RenderTarget{};
    if (number == 0) {
        Backbuffer& back = backbuffer();
        if (back.colour.image == VK_NULL_HANDLE) ensureBackbuffer();
        out.isDefault = true;
        out.colourImage = back.colour.image;
        out.colourView = back.colourView;
        out.format = VK_FORMAT_R8G8B8A8_UNORM;
        out.depthImage = back.depth.image;
        out.depthView = back.depthView;
        out.depthFormat = context().depthFormat;
        out.width = back.width;
        out.height = back.height;
        return true;
    }
    if (number >= state.framebuffers.size() || !state.framebuffers[number].inUse) return false;
    const uint32_t textureNumber = state.framebuffers[number].colourTexture;
    GlTexture* texture = findTexture(textureNumber);
    // The order matters: ensureImage must run before attachable is read, since it sets that flag.
    // A texture target gets no depth image, so its depth fields keep their defaults.
    if (texture == nullptr || !texture->renderTarget || !ensureImage(*texture) || !texture->attachable) return false;
    out.isDefault = false;
    out.texture = textureNumber;
    out.colourImage = texture->image.image;
    out.colourView = texture->view;
    out.format = texture->format;
    out.width = static_cast<uint32_t>(texture->width);
    out.height = static_cast<uint32_t>(texture->height);
    return true;
}

// Gives pointers to the live layout and clear state, so that changes made through them reach the
// backbuffer or texture itself. The depth pointers are null for a texture, and all are null if the
// texture is gone. They should not be kept across calls that create or delete textures.
TargetOwner targetOwner(const RenderTarget& target) {
    if (target.isDefault) {
        Backbuffer& back = backbuffer();
        return {&back.colourLayout, &back.depthLayout, &back.colourInitialised, &back.depthInitialised,
                &back.pendingClear};
    }
    GlTexture* texture = findTexture(target.texture);
    if (texture == nullptr) return {};
    return {&texture->layout, nullptr, &texture->colourInitialised, nullptr, &texture->pendingClear};
}

// Makes one opaque black 1x1 texture per kind through the same calls a client would use. Those
// calls work on the active unit, so the selected unit and the bindings of unit 0 are saved before
// and put back after.
void createDefaultTextures() {
    GlState& state = glState();
    const uint32_t savedUnit = state.activeUnit;
    const std::array<uint32_t, 4> saved = state.textureBindings[0];
    state.activeUnit = 0;
    static constexpr GLenum kTargets[4] = {kTarget2D, kTarget2DArray, kTarget3D, kTargetCube};
    const uint8_t black[4] = {0, 0, 0, 255};
    for (uint32_t kind = 0; kind < 4; ++kind) {
        GLuint number = 0;
        glemu::GenTextures(1, &number);
        glemu::BindTexture(kTargets[kind], number);
        if (kind == kTextureCube) {
            // A cube has six faces, and each needs its own upload to have defined contents.
            for (GLenum face = kCubeFaceFirst; face <= kCubeFaceLast; ++face)
                specifyTexture(face, 0, 0x8058, 1, 1, 1, kRgba, kUnsignedByte, black);
        } else {
            specifyTexture(kTargets[kind], 0, 0x8058, 1, 1, 1, kRgba, kUnsignedByte, black);
        }
        glemu::TexParameteri(kTargets[kind], 0x2801, kNearest);
        glemu::TexParameteri(kTargets[kind], 0x2800, kNearest);
        state.defaultTextures[kind] = number;
    }
    state.activeUnit = savedUnit;
    state.textureBindings[0] = saved;
}

namespace glemu {

// Numbers are handed out by position and never reused. Slot 0 has to exist beforehand, or the
// first texture would get number 0, which findTexture treats as no texture.
void GenTextures(GLsizei n, GLuint* ids) {
    if (n <= 0 || ids == nullptr) return;
    GlState& state = glState();
    for (GLsizei i = 0; i < n; ++i) {
        ids[i] = static_cast<GLuint>(state.textures.size());
        state.textures.emplace_back();
    }
}

void DeleteTextures(GLsizei n, const GLuint* ids) {
    if (n <= 0 || ids == nullptr) return;
    GlState& state = glState();
    for (GLsizei i = 0; i < n; ++i) {
        const GLuint number = ids[i];
        GlTexture* texture = findTexture(number);
        if (texture == nullptr) continue;
        // A pass still drawing into this texture is closed before its image is given up.
        if (state.rendering && !state.currentTarget.isDefault && state.currentTarget.texture == number) endRendering();
        destroyTextureImage(*texture);
        // The number is removed from each framebuffer and each unit, not just the bound ones, so
        // no reference to the deleted texture stays behind.
        for (GlFramebuffer& framebuffer : state.framebuffers) {
            if (framebuffer.colourTexture == number) framebuffer.colourTexture = 0;
        }
        for (auto& unit : state.textureBindings) {
            for (uint32_t& binding : unit) {
                if (binding == number) binding = 0;
            }
        }
        *texture = GlTexture{};
        // A fresh GlTexture counts as in use, which GenTextures relies on, so the emptied slot has
        // to be marked free explicitly.
        texture->inUse = false;
    }
}

void BindTexture(GLenum target, GLuint number) {
    const int kind = kindOfTarget(target);
    if (kind < 0) return;
    GlState& state = glState();
    uint32_t& binding = state.textureBindings[state.activeUnit][static_cast<size_t>(kind)];
    if (number == 0) {
        binding = 0;
        return;
    }
    GlTexture* texture = findTexture(number);
    if (texture == nullptr) return;
    binding = number;
    // The first binding decides the kind, and ensureImage refuses a texture that never had one.
    // Later bindings leave the kind alone.
    if (!texture->targeted) {
        texture->kind = static_cast<uint32_t>(kind);
        texture->targeted = true;
    }
}

void ActiveTexture(GLenum texture) {
    // Keeps activeUnit within 0 to 15, which the indexing of textureBindings depends on; 0x84C3
    // selects unit 3, and values outside the range change nothing.
    if (texture >= 0x84C0 && texture - 0x84C0 < 16) glState().activeUnit = texture - 0x84C0;
}

void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint,
                GLenum format, GLenum type, const void* pixels) {
    specifyTexture(target, level, internalFormat, width, height, 1, format, type, pixels);
}

void TexImage3D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLsizei depth, GLint,
                GLenum format, GLenum type, const void* pixels) {
    specifyTexture(target, level, internalFormat, width, height, depth, format, type, pixels);
}

void TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                   GLenum type, const void* pixels) {
    const uint32_t number = boundTextureNumber(target);
    if (number == 0) return;
    // For a cube the face becomes the layer to write to; for the other kinds TexSubImage2D writes
    // to layer or slice 0.
    const int32_t layer = kindOfTarget(target) == kTextureCube ? static_cast<int32_t>(faceOfTarget(target)) : 0;
    uploadTexture(number, level, x, y, layer, width, height, 1, format, type, pixels);
}

void TexSubImage3D(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height,
                   GLsizei depth, GLenum format, GLenum type, const void* pixels) {
    const uint32_t number = boundTextureNumber(target);
    if (number != 0) uploadTexture(number, level, x, y, z, width, height, depth, format, type, pixels);
}

// Only records the value. Filters and wrapping act when the next sampler is looked up, but
// maxLevel also limits the number of levels when the image is made, so raising it afterwards adds
// no levels.
void TexParameteri(GLenum target, GLenum pname, GLint value) {
    GlTexture* texture = boundTexture(target);
    if (texture == nullptr) return;
    const uint32_t v = static_cast<uint32_t>(value);
    switch (pname) {
        case 0x2800: texture->magFilter = v; break;
        case 0x2801: texture->minFilter = v; break;
        case 0x2802: texture->wrapS = v; break;
        case 0x2803: texture->wrapT = v; break;
        case 0x8072: texture->wrapR = v; break;
        case 0x813D: texture->maxLevel = value; break;
        default: break;
    }
}

// Fills level 1 and up by blitting each level from the one above it. The levels must have been
// declared before the image was made: a texture with only level 0 has a levelCount of 1 and is
// left unchanged.
void GenerateMipmap(GLenum target) {
    GlTexture* texture = boundTexture(target);
    if (texture == nullptr || !ensureImage(*texture) || texture->levelCount <= 1) return;
    barrierBeforeTransfer();
    VkCommandBuffer commands = commandBuffer();
    const VkImage image = texture->image.image;
    const uint32_t levels = texture->levelCount, layers = texture->layerCount;
    if (texture->layout != VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL)
        imageBarrier(commands, image, texture->layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, levels, layers);
    const bool volume = texture->kind == kTexture3D;
    int32_t w = texture->width, h = texture->height, d = volume ? texture->depth : 1;
    for (uint32_t i = 1; i < levels; ++i) {
        // The level just written becomes the source of the next blit. The barrier also makes the
        // blit wait until the previous write is finished.
        imageBarrier(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, i - 1,
                     1, layers);
        // Each side stops at 1 on its own, so 8x2 goes to 4x1, 2x1 and 1x1. For kinds other than
        // 3D the depth stays 1, and all layers are blitted together.
        const int32_t nw = std::max(w / 2, 1), nh = std::max(h / 2, 1), nd = std::max(d / 2, 1);
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, i - 1, 0, layers};
        blit.srcOffsets[1] = {w, h, d};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, i, 0, layers};
        blit.dstOffsets[1] = {nw, nh, nd};
        vkCmdBlitImage(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
        w = nw, h = nh, d = nd;
    }
    // After the loop each level except the last has served as a source, while the last was only
    // written to. The two groups are in different layouts and need separate barriers before one
    // layout field can describe the image again.
    imageBarrier(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 0,
                 levels - 1, layers);
    imageBarrier(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                 levels - 1, 1, layers);
    texture->layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    // Makes the next flushTextureUploads record a full memory barrier.
    glState().transferSinceDraw = true;
}

void PixelStorei(GLenum pname, GLint value) {
    if (pname == 0x0CF5) glState().unpackAlignment = value;
    else if (pname == 0x0D05) glState().packAlignment = value;
}

// Copies RGBA bytes from the current framebuffer to the client: pending work is settled, the
// rectangle clipped, the image copied to a mapped buffer, the commands flushed and the rows
// written out. Other formats are ignored. Rows come in image order, with no vertical flip.
void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels) {
    if (format != kRgba || type != kUnsignedByte || width <= 0 || height <= 0 || pixels == nullptr) return;
    syncFrameState();
    GlState& state = glState();
    RenderTarget target;
    if (!describeFramebuffer(state.framebuffer, target)) return;
    const bool passOnTarget = state.rendering && state.currentTarget.colourImage == target.colourImage;
    TargetOwner owner = targetOwner(target);
    const bool pending = owner.pendingClear->colour || owner.pendingClear->depth;
    // With a clear still pending, or contents never written, the copy would miss what GL says is
    // there, so a pass is opened on the target first. If one is already open on it, that step is
    // not needed.
    if (!passOnTarget && (pending || !*owner.colourInitialised)) {
        if (!beginRendering()) return;
    }
    // The copy and the barriers below cannot be recorded inside a rendering pass, including one
    // that was opened just above.
    endRendering();
    flushTextureUploads();
    // Only the part of the rectangle inside the target is read; the caller's other bytes stay.
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    // Computed in 64 bits so that x plus width cannot overflow. With x -2, width 10 and a target 6
    // wide, the columns 0 to 5 are read.
    const int64_t x1 = std::min<int64_t>(int64_t{x} + width, target.width);
    const int64_t y1 = std::min<int64_t>(int64_t{y} + height, target.height);
    if (x1 <= x0 || y1 <= y0) return;
    const uint32_t columns = static_cast<uint32_t>(x1 - x0), rows = static_cast<uint32_t>(y1 - y0);

    // The state is looked up again, since opening and closing the pass may have changed the layout
    // that the barrier has to start from.
    owner = targetOwner(target);
    VkCommandBuffer commands = commandBuffer();
    imageLayoutBarrier(commands, target.colourImage, VK_IMAGE_ASPECT_COLOR_BIT, *owner.colourLayout,
                       VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 1, 1);
    *owner.colourLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    GpuBuffer readBack;
    if (!createGpuBuffer(uint64_t{columns} * rows * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true, readBack))
        throw std::runtime_error("Vulkan: no memory to read the picture back");
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), 0};
    region.imageExtent = {columns, rows, 1};
    vkCmdCopyImageToBuffer(commands, target.colourImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readBack.buffer, 1,
                           &region);
    // The buffer is released by hand on both ways out, so an exception has to be caught here and
    // passed on. The mapped bytes are meaningful only after the flush.
    try {
        flushCommands();
    } catch (...) {
        readBack.destroy();
        throw;
    }
    const uint64_t align = state.packAlignment > 0 ? static_cast<uint64_t>(state.packAlignment) : 1;
    // Rows in the client's memory are spaced by the full requested width, not the clipped one, and
    // rounded up to the pack alignment: 3 pixels with alignment 8 take 16 bytes per row.
    const uint64_t pitch = (uint64_t(width) * 4 + align - 1) / align * align;
    // Skips the rows and pixels that were clipped at the lower edges. With x -2 the first 8 bytes
    // of each row stay as they were.
    uint8_t* out = static_cast<uint8_t*>(pixels) + uint64_t(y0 - y) * pitch + uint64_t(x0 - x) * 4;
    const uint8_t* source = static_cast<const uint8_t*>(readBack.mapped);
    for (uint32_t r = 0; r < rows; ++r) std::memcpy(out + r * pitch, source + uint64_t{r} * columns * 4, columns * 4);
    readBack.destroy();
}

// Like textures, framebuffers are numbered by position, and slot 0 is reserved because number 0
// means the backbuffer.
void GenFramebuffers(GLsizei n, GLuint* ids) {
    if (n <= 0 || ids == nullptr) return;
    GlState& state = glState();
    for (GLsizei i = 0; i < n; ++i) {
        ids[i] = static_cast<GLuint>(state.framebuffers.size());
        state.framebuffers.push_back(GlFramebuffer{true, 0});
    }
}

void DeleteFramebuffers(GLsizei n, const GLuint* ids) {
    if (n <= 0 || ids == nullptr) return;
    GlState& state = glState();
    for (GLsizei i = 0; i < n; ++i) {
        if (ids[i] == 0 || ids[i] >= state.framebuffers.size()) continue;
        state.framebuffers[ids[i]] = GlFramebuffer{};
        // Deleting the bound framebuffer falls back to the backbuffer, so state.framebuffer does
        // not name a freed slot. The attached texture is not touched.
        if (state.framebuffer == ids[i]) state.framebuffer = 0;
    }
}

void BindFramebuffer(GLenum, GLuint framebuffer) {
    GlState& state = glState();
    if (framebuffer != 0 && (framebuffer >= state.framebuffers.size() || !state.framebuffers[framebuffer].inUse))
        return;
    // An open pass belongs to the old target and has to end before drawing goes elsewhere; binding
    // the same framebuffer again lets it run on. The target argument is ignored, so reading and
    // drawing share one binding.
    if (framebuffer != state.framebuffer) endRendering();
    state.framebuffer = framebuffer;
    state.viewportCached = false;
    state.scissorCached = false;
}

// The texture number is stored even if it is 0 or unsuitable: 0 detaches, and describeFramebuffer
// judges the rest later. Only the one attachment point accepted below is handled, and the
// backbuffer cannot be changed.
void FramebufferTexture2D(GLenum, GLenum attachment, GLenum, GLuint texture, GLint) {
    GlState& state = glState();
    if (attachment != 0x8CE0 || state.framebuffer == 0) return;
    state.framebuffers[state.framebuffer].colourTexture = texture;
    GlTexture* record = findTexture(texture);
    // As in GL, only a 2D texture is attached; another kind leaves the framebuffer incomplete.
    if (record == nullptr || !record->targeted || record->kind != kTexture2D) return;
    // Set before ensureImage, so that an image made now gets the attachment usage.
    record->renderTarget = true;
    ensureImage(*record);
}

// The backbuffer is reported complete without a look. For other numbers the check is the same one
// drawing and reading depend on, and it may create the texture's image as a side effect.
GLenum CheckFramebufferStatus(GLenum) {
    const uint32_t number = glState().framebuffer;
    RenderTarget target;
    if (number == 0 || describeFramebuffer(number, target)) return 0x8CD5;
    return 0x8CD6;
}

}  // namespace glemu

}  // namespace drovik::vulkan

#pragma once
// Owners of GL objects shared by every renderer: the 2D texture, the texture array of the block
// textures, the cube map of the menu panorama, the off-screen colour target of the blur and the
// ring of frame fences. Each owns its GL names: movable, not copyable; a moved-from owner holds
// id 0, move assignment deletes the target's object first, and the destructor deletes what is
// left. All calls go through the GL function table and need the context current (main thread).
//
// Pixels always come as an Image: row 0 of the image becomes row 0 of the texture, so v = 0 is
// the image's top edge. An image whose buffer holds fewer than width x height x 4 bytes is
// refused like one of the wrong size, so GL never reads past it. GL errors are not polled.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "client/app/core/image.h"
#include "client/render/gl/gl_functions.h"

namespace drovik {

// Filters (GL_LINEAR or GL_NEAREST, min then mag) and clamp-to-edge wrapping on S and T, and on R
// as well when wrapR is true, for the texture bound to `target`.
void setTextureParams(GLenum target, bool linear, bool wrapR);

class Texture {
public:
    Texture() = default;
    // A texture of the image's size with its pixels. Throws std::runtime_error "cannot create a
    // texture from an empty image" for an image below 1 x 1 or with too few bytes.
    Texture(const Image& image, bool linear);
    // A width x height texture of zero bytes. Throws std::runtime_error "cannot create an empty
    // texture of size 0" when either is below 1.
    Texture(int width, int height, bool linear);
    ~Texture();
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Replaces the rectangle at (x, y) of the image's size. Throws std::logic_error "texture
    // upload outside the texture" when the image is empty (or short of bytes) or the rectangle
    // leaves the texture.
    void upload(int x, int y, const Image& image);
    // Active unit GL_TEXTURE0 + unit, bound to GL_TEXTURE_2D.
    void bind(int unit) const;
    // Deletes the GL texture; width and height stay.
    void release();
    // Exchanges id, width and height (how a reload replaces pixels without changing the owner).
    void swap(Texture& other) noexcept;

    GLuint id() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    GLuint id_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// A 2D texture array of square layers with up to 5 mip levels, fixed at construction.
class TextureArray {
public:
    static constexpr int kMaxLevels = 5;

    TextureArray() = default;
    // Allocates every level of every layer (contents undefined); nearest filtering with linear
    // blending between levels, repeat wrapping. Throws std::runtime_error "empty texture array"
    // when size or layers is below 1.
    TextureArray(int size, int layers);
    ~TextureArray();
    TextureArray(TextureArray&& other) noexcept;
    TextureArray& operator=(TextureArray&& other) noexcept;
    TextureArray(const TextureArray&) = delete;
    TextureArray& operator=(const TextureArray&) = delete;

    // Level 0 of one layer. Throws std::runtime_error "texture array layer has the wrong size"
    // when the image is not size x size or the layer is outside 0 to layers - 1.
    void setLayer(int layer, const Image& image);
    // Levels 1 and up of one layer from levels[1], levels[2], ...; levels[0] is not read, and
    // images beyond the last level are ignored. Throws std::runtime_error "texture array layer
    // out of range" for a bad layer and "texture array mip level has the wrong size" at the first
    // level that is not s x s (s = max(size >> i, 1)); the levels before it stay written.
    void setLayerMips(int layer, const std::vector<Image>& levels);
    // glGenerateMipmap on the array, bound to the active unit.
    void generateMipmaps();
    void bind(int unit) const;
    void release();

    // Mip levels of an array of this size: 1 for size 1, else min(5, floor(log2(size)) + 1).
    static int levelCount(int size);

    GLuint id() const { return id_; }
    int size() const { return size_; }
    int layers() const { return layers_; }
    int levels() const { return levels_; }

private:
    GLuint id_ = 0;
    int size_ = 0;
    int layers_ = 0;
    int levels_ = 0;
};

// A cube map; faces are numbered as in GL: +X, -X, +Y, -Y, +Z, -Z.
class CubeMapTexture {
public:
    CubeMapTexture() = default;
    // Creates the cube map and fills faces 0 to 5 from loadFace, in order. When the loader or a
    // face throws, the texture is deleted before the error goes on.
    CubeMapTexture(const std::function<Image(int face)>& loadFace, bool linear);
    ~CubeMapTexture();
    CubeMapTexture(CubeMapTexture&& other) noexcept;
    CubeMapTexture& operator=(CubeMapTexture&& other) noexcept;
    CubeMapTexture(const CubeMapTexture&) = delete;
    CubeMapTexture& operator=(const CubeMapTexture&) = delete;

    // Deletes any texture held and makes a fresh cube map without faces.
    void allocate(bool linear);
    // Each face has its own storage, so a face may be replaced by one of another size. Throws
    // std::logic_error "cube map face set before allocate()" for a face outside 0 to 5 or no
    // texture, std::runtime_error "cube map faces must be non-empty squares" for an empty,
    // non-square or short image.
    void setFace(int face, const Image& image);
    void release();

    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

// An off-screen RGBA8 colour target (no depth or stencil), made by the first resize.
class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget();
    RenderTarget(RenderTarget&& other) noexcept;
    RenderTarget& operator=(RenderTarget&& other) noexcept;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Makes sure the target exists at this size: nothing at the current size, else both objects
    // are made anew. Throws std::runtime_error "could not create an off-screen framebuffer" when
    // the framebuffer is incomplete; the size is kept but the ids are 0, so the next call with
    // the same size tries again.
    void resize(int width, int height);
    // Binds the framebuffer and sets the viewport to its size.
    void bind() const;
    // Active unit GL_TEXTURE0 + unit, colour texture bound to GL_TEXTURE_2D.
    void bindTexture(int unit) const;
    void release();

    GLuint framebuffer() const { return framebuffer_; }
    GLuint texture() const { return texture_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    GLuint framebuffer_ = 0;
    GLuint texture_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// The ring of four GPU fences that bounds how many frames the CPU runs ahead of the GPU.
class FrameFences {
public:
    static constexpr int kSize = 4;

    FrameFences() = default;
    ~FrameFences();
    FrameFences(const FrameFences&) = delete;
    FrameFences& operator=(const FrameFences&) = delete;

    // After the frame's present: with limit N (1 to 4), waits (100 ms at most) for the fence of
    // the frame N frames back, then fences this frame in its slot. The wait comes before the
    // slot is reused, so a limit of 4 waits for the fence that the new one replaces. A limit of
    // 0 clears the ring.
    void afterPresent(int limit);
    // Deletes every fence (shutdown, or fencing switched off); fencing then starts afresh.
    void clear();
    // Fences that the GPU has not passed yet (for measurements).
    int unfinished() const;

private:
    std::array<GLsync, kSize> fences_{};
    std::array<uint64_t, kSize> frames_{};  // the frame number each slot's fence belongs to
    int next_ = 0;
    uint64_t frame_ = 0;  // frames fenced since the last clear
};

}  // namespace drovik

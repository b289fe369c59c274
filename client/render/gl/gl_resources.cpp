/*
 * Creates, fills, binds and deletes GL textures, framebuffers and fences. The 2D texture and the
 * array check their sizes before generating a name, so a refused size leaves nothing to delete.
 * Uploads bind their object to whichever unit is active and leave it bound, while bind(unit) also
 * changes the active unit, so the order of binds and uploads decides what each unit holds.
 * Destructors and move assignments of the texture owners go through release(), which zeroes the
 * ids and can therefore run twice.
 */
#include "client/render/gl/gl_resources.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace drovik {
namespace {

// An upper bound for one wait in afterPresent, so a GPU that falls far behind slows the frame loop
// but does not stop it.
constexpr GLuint64 kFenceTimeoutNs = 100'000'000;  // 100 ms

// Whether the image is at least 1 x 1 and its buffer holds all of its pixels (an Image is a plain
// record, so nothing else guarantees that GL does not read past the buffer).
bool holdsPixels(const Image& image) {
    // Must come before the multiplication: as unsigned values, -1 x -1 would multiply to 1 and ask
    // for only 4 bytes.
    if (image.width < 1 || image.height < 1) return false;
    // Both are below 2^31, so the product of the two and 4 stays below 2^64.
    uint64_t needed = static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height) * 4u;
    // A larger buffer is accepted and its tail is not read. A 2 x 2 image needs 16 bytes.
    return image.pixels.size() >= needed;
}

bool isSquareOf(const Image& image, int size) {
    return image.width == size && image.height == size && holdsPixels(image);
}

GLuint genTexture() {
    GLuint id = 0;
    glGenTextures(1, &id);
    return id;
}

// Takes the id by reference and zeroes it, so a second call does nothing. Skipping id 0 also means
// that an empty or moved-from owner makes no GL call, which matters once the function table has
// been cleared.
void deleteTexture(GLuint& id) {
    if (id != 0) glDeleteTextures(1, &id);
    id = 0;
}

}  // namespace

// The minifying filter uses no mipmaps because the textures set up here get level 0 only. GL's
// default minifying filter expects a mip chain and would leave them incomplete.
void setTextureParams(GLenum target, bool linear, bool wrapR) {
    GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (wrapR) glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}

// ---- Texture ----

Texture::Texture(const Image& image, bool linear) {
    if (!holdsPixels(image)) throw std::runtime_error("cannot create a texture from an empty image");
    id_ = genTexture();
    width_ = image.width;
    height_ = image.height;
    glBindTexture(GL_TEXTURE_2D, id_);
    setTextureParams(GL_TEXTURE_2D, linear, false);
    // Unpack alignment is context-wide state, so it is set before the upload instead of relying on
    // what earlier code left. With 1, rows are read tightly packed: a row of 3 pixels takes 12
    // bytes, where an alignment of 8 would step 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
}

Texture::Texture(int width, int height, bool linear) {
    if (width < 1 || height < 1) throw std::runtime_error("cannot create an empty texture of size 0");
    // The zero bytes are allocated before the texture exists, so a failed allocation leaves
    // nothing behind; they live only for the upload.
    std::vector<uint8_t> zeros(static_cast<size_t>(static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u));
    id_ = genTexture();
    width_ = width;
    height_ = height;
    glBindTexture(GL_TEXTURE_2D, id_);
    setTextureParams(GL_TEXTURE_2D, linear, false);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
}

Texture::~Texture() { release(); }

Texture::Texture(Texture&& other) noexcept
    : id_(std::exchange(other.id_, 0)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)) {}

// The self-check keeps an object assigned to itself from deleting its own texture. The source ends
// at size 0 x 0, so a later upload to it fails the bounds check.
Texture& Texture::operator=(Texture&& other) noexcept {
    if (this == &other) return *this;
    release();
    id_ = std::exchange(other.id_, 0);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    return *this;
}

void Texture::upload(int x, int y, const Image& image) {
    // The sums are 64-bit because x near the int limit plus the image width would overflow an int.
    // An image that ends exactly at the edge fits: x = 12 with width 4 in a texture 16 wide.
    if (!holdsPixels(image) || x < 0 || y < 0 || int64_t{x} + image.width > width_ ||
        int64_t{y} + image.height > height_)
        throw std::logic_error("texture upload outside the texture");
    glBindTexture(GL_TEXTURE_2D, id_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    image.pixels.data());
}

void Texture::bind(int unit) const {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, id_);
}

void Texture::release() { deleteTexture(id_); }

// No GL object is created or deleted. Each id moves together with its size, so upload keeps
// checking against the right bounds.
void Texture::swap(Texture& other) noexcept {
    std::swap(id_, other.id_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
}

// ---- TextureArray ----

int TextureArray::levelCount(int size) {
    // A negative size never shifts down to 0, so this also keeps it out of the loop below.
    if (size <= 1) return 1;
    int log2 = 0;
    while ((size >> (log2 + 1)) != 0) ++log2;
    // The loop leaves floor(log2(size)) in log2. Size 16 gives 4, hence 5 levels from 16 down to
    // 1; size 64 gives 6, and the cap keeps 5 levels from 64 down to 4; size 3 gives 1, hence 2
    // levels.
    return std::min(kMaxLevels, log2 + 1);
}

TextureArray::TextureArray(int size, int layers) {
    if (size < 1 || layers < 1) throw std::runtime_error("empty texture array");
    size_ = size;
    layers_ = layers;
    levels_ = levelCount(size);
    id_ = genTexture();
    glBindTexture(GL_TEXTURE_2D_ARRAY, id_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < levels_; ++i) {
        int s = std::max(size >> i, 1);
        // The null pointer only reserves storage; setLayer, setLayerMips or generateMipmaps supply
        // the pixels later.
        glTexImage3D(GL_TEXTURE_2D_ARRAY, i, GL_RGBA8, s, s, layers, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
    // Tells GL where the chain ends. Size 64 stops at 4 x 4, and without this limit GL would
    // expect levels down to 1 x 1 and treat the array as incomplete.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, levels_ - 1);
}

TextureArray::~TextureArray() { release(); }

TextureArray::TextureArray(TextureArray&& other) noexcept
    : id_(std::exchange(other.id_, 0)),
      size_(std::exchange(other.size_, 0)),
      layers_(std::exchange(other.layers_, 0)),
      levels_(std::exchange(other.levels_, 0)) {}

TextureArray& TextureArray::operator=(TextureArray&& other) noexcept {
    if (this == &other) return *this;
    release();
    id_ = std::exchange(other.id_, 0);
    size_ = std::exchange(other.size_, 0);
    layers_ = std::exchange(other.layers_, 0);
    levels_ = std::exchange(other.levels_, 0);
    return *this;
}

void TextureArray::setLayer(int layer, const Image& image) {
    // A moved-from or default array has no layers, so every call on it ends here.
    if (!isSquareOf(image, size_) || layer < 0 || layer >= layers_)
        throw std::runtime_error("texture array layer has the wrong size");
    glBindTexture(GL_TEXTURE_2D_ARRAY, id_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, size_, size_, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                    image.pixels.data());
}

void TextureArray::setLayerMips(int layer, const std::vector<Image>& levels) {
    if (layer < 0 || layer >= layers_) throw std::runtime_error("texture array layer out of range");
    glBindTexture(GL_TEXTURE_2D_ARRAY, id_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Starts at 1 because setLayer writes level 0. A shorter list is no error: the levels it does
    // not reach keep their contents. For size 16, levels[1] must be 8 x 8 and levels[4] 1 x 1.
    for (size_t i = 1; i < levels.size() && i < static_cast<size_t>(levels_); ++i) {
        int s = std::max(size_ >> i, 1);
        if (!isSquareOf(levels[i], s)) throw std::runtime_error("texture array mip level has the wrong size");
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(i), 0, 0, layer, s, s, 1, GL_RGBA,
                        GL_UNSIGNED_BYTE, levels[i].pixels.data());
    }
}

// Computes the smaller levels of every layer from level 0, so it belongs after the setLayer calls.
// It overwrites whatever setLayerMips wrote.
void TextureArray::generateMipmaps() {
    glBindTexture(GL_TEXTURE_2D_ARRAY, id_);
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
}

void TextureArray::bind(int unit) const {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D_ARRAY, id_);
}

void TextureArray::release() { deleteTexture(id_); }

// ---- CubeMapTexture ----

CubeMapTexture::CubeMapTexture(const std::function<Image(int face)>& loadFace, bool linear) {
    allocate(linear);
    // The destructor does not run for an object whose constructor throws, so the texture must be
    // deleted here or its name would leak.
    try {
        for (int face = 0; face < 6; ++face) setFace(face, loadFace(face));
    } catch (...) {
        release();
        throw;
    }
}

CubeMapTexture::~CubeMapTexture() { release(); }

CubeMapTexture::CubeMapTexture(CubeMapTexture&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

CubeMapTexture& CubeMapTexture::operator=(CubeMapTexture&& other) noexcept {
    if (this == &other) return *this;
    release();
    id_ = std::exchange(other.id_, 0);
    return *this;
}

// Until all six faces are set with equal sizes the cube map is incomplete and cannot be sampled
// properly.
void CubeMapTexture::allocate(bool linear) {
    release();
    id_ = genTexture();
    glBindTexture(GL_TEXTURE_CUBE_MAP, id_);
    setTextureParams(GL_TEXTURE_CUBE_MAP, linear, true);
}

void CubeMapTexture::setFace(int face, const Image& image) {
    if (face < 0 || face > 5 || id_ == 0) throw std::logic_error("cube map face set before allocate()");
    if (image.width != image.height || !holdsPixels(image))
        throw std::runtime_error("cube map faces must be non-empty squares");
    glBindTexture(GL_TEXTURE_CUBE_MAP, id_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The six face targets are consecutive GL constants, so adding the face number selects one: 0
    // is +X and 5 is -Z.
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), 0, GL_RGBA8, image.width, image.height,
                 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
}

void CubeMapTexture::release() { deleteTexture(id_); }

// ---- RenderTarget ----

RenderTarget::~RenderTarget() { release(); }

RenderTarget::RenderTarget(RenderTarget&& other) noexcept
    : framebuffer_(std::exchange(other.framebuffer_, 0)),
      texture_(std::exchange(other.texture_, 0)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)) {}

RenderTarget& RenderTarget::operator=(RenderTarget&& other) noexcept {
    if (this == &other) return *this;
    release();
    framebuffer_ = std::exchange(other.framebuffer_, 0);
    texture_ = std::exchange(other.texture_, 0);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    return *this;
}

void RenderTarget::resize(int width, int height) {
    // The framebuffer test is what makes a retry possible after a failure or a release, when the
    // size still matches but nothing exists.
    if (width == width_ && height == height_ && framebuffer_ != 0) return;
    release();
    width_ = width;
    height_ = height;

    texture_ = genTexture();
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The status is read first, since it concerns the framebuffer bound at that moment. Binding 0
    // afterwards means a caller that was drawing elsewhere must bind its target again; the early
    // return above leaves the binding alone.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        release();
        throw std::runtime_error("could not create an off-screen framebuffer");
    }
}

// The viewport is not part of the framebuffer, so whoever goes back to another target must set it
// again.
void RenderTarget::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
}

void RenderTarget::bindTexture(int unit) const {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture_);
}

void RenderTarget::release() {
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
    deleteTexture(texture_);
}

// ---- FrameFences ----

FrameFences::~FrameFences() { clear(); }

void FrameFences::afterPresent(int limit) {
    if (limit <= 0) {
        clear();
        return;
    }
    // Larger limits would reach back past the ring, where the fences are already gone.
    limit = std::min(limit, kSize);
    // The fence of frame (frame_ - limit) sits `limit` slots back; for a limit of 4 that is the
    // slot about to be reused, so the wait must come before the fence there is deleted.
    if (frame_ >= static_cast<uint64_t>(limit)) {
        // Adding kSize keeps the index from going negative: with next_ = 0 and a limit of 1 the
        // slot is 3. The test above keeps frame_ - limit, which is unsigned, from wrapping during
        // the first frames.
        int slot = (next_ - limit + kSize) % kSize;
        if (fences_[slot] && frames_[slot] == frame_ - limit)
            glClientWaitSync(fences_[slot], GL_SYNC_FLUSH_COMMANDS_BIT, kFenceTimeoutNs);
    }
    if (fences_[next_]) glDeleteSync(fences_[next_]);
    fences_[next_] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    frames_[next_] = frame_;
    // The slot and the frame number advance together, so next_ stays equal to frame_ % kSize;
    // clear() resets both for the same reason.
    next_ = (next_ + 1) % kSize;
    ++frame_;
}

void FrameFences::clear() {
    for (auto& fence : fences_) {
        if (fence) glDeleteSync(fence);
        fence = nullptr;
    }
    // Fencing starts afresh: no stale frame may be waited for after a pause.
    frame_ = 0;
    next_ = 0;
}

int FrameFences::unfinished() const {
    int count = 0;
    for (GLsync fence : fences_) {
        if (!fence) continue;
        // A timeout of 0 only polls, and without the flush flag it does not push pending commands
        // to the GPU. A failed wait is not counted.
        if (glClientWaitSync(fence, 0, 0) == GL_TIMEOUT_EXPIRED) ++count;
    }
    return count;
}

}  // namespace drovik

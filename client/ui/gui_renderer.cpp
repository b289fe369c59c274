/*
 * Turns rectangles into transformed, coloured vertices and hands them to OpenGL in as few draws as
 * their textures and order allow. A quad passes through the current pose, gets a batch from
 * batchFor, and waits there until flush uploads the queue and issues the draws. Scissor changes
 * flush first, because GL state applies to a whole draw and not to the quads queued before the
 * change. beginFrame has to come before the frame's first quad, since it sets the projection and
 * scale that later calls rely on; endFrame sends out what remains.
 */
#include "client/ui/gui_renderer.h"

#include <algorithm>
#include <cstddef>

#include "client/render/gl/shader_sources.h"

namespace drovik {
namespace {

// Sizes two things: the first batch's vertex storage and the smallest index buffer, 4096 / 4 =
// 1024 quads.
constexpr size_t kReservedVertices = 4096;
constexpr float kTextCutoff = 0.1f;

// a clamped to [low, high], in 64 bits so that a GUI coordinate times the scale cannot overflow.
int clampTo(int64_t a, int64_t low, int64_t high) { return static_cast<int>(std::clamp(a, low, high)); }

}  // namespace

GuiRenderer::GuiRenderer() {
    program_ = ShaderProgram("gui", shaderSource("gui", GL_VERTEX_SHADER), shaderSource("gui", GL_FRAGMENT_SHADER));

    Image white;
    white.width = 1;
    white.height = 1;
    white.pixels = {0xFF, 0xFF, 0xFF, 0xFF};
    white_ = Texture(white, false);

    projectionLocation_ = program_.uniformLocation("uProjection");
    textureLocation_ = program_.uniformLocation("uTexture");
    cutoffLocation_ = program_.uniformLocation("uCutoff");

    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    const GLsizei stride = sizeof(GuiVertex);
    glEnableVertexAttribArray(0);
    // The attribute pointer records the buffer bound to GL_ARRAY_BUFFER at this moment, so
    // vertexBuffer_ has to be bound before these calls.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(GuiVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(GuiVertex, u)));
    glEnableVertexAttribArray(2);
    // Normalized, so a colour byte of 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(offsetof(GuiVertex, r)));
    glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);  // part of the vertex array's state
    glBindVertexArray(0);

    batches_.resize(1);
    batches_[0].vertices.reserve(kReservedVertices);
}

GuiRenderer::~GuiRenderer() {
    if (indexBuffer_ != 0) glDeleteBuffers(1, &indexBuffer_);
    if (vertexBuffer_ != 0) glDeleteBuffers(1, &vertexBuffer_);
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
}

void GuiRenderer::beginFrame(int framebufferWidth, int framebufferHeight, int guiScale) {
    framebufferWidth_ = framebufferWidth;
    framebufferHeight_ = framebufferHeight;
    guiScale_ = guiScale;
    const float scale = static_cast<float>(guiScale);
    // Passing the height as bottom and 0 as top makes y grow downwards. A 1920 x 1080 framebuffer
    // at scale 3 gives 640 x 360 units. The scale is a divisor, so it must not be zero.
    projection_ = Matrix4f::orthographic(0.0f, static_cast<float>(framebufferWidth) / scale,
                                         static_cast<float>(framebufferHeight) / scale, 0.0f, -1.0f, 1.0f);
    pose = Matrix{};
    poseStack_.clear();
    cutoff_ = false;
    setupGlState();
    // Reset after setupGlState, whose flush may draw leftover quads and add them to the count.
    batchesDrawn_ = 0;
}

void GuiRenderer::setupGlState() {
    glViewport(0, 0, framebufferWidth_, framebufferHeight_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up: 0.5 drawn over 0.5 leaves 0.5 + 0.5 * (1
    // - 0.5) = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Quads still queued are drawn now, with their own textures; each draw binds its texture.
    flush();
}

bool GuiRenderer::Batch::overlaps(const Box& box) const {
    // The joint bounds reject distant quads without a walk through the boxes. Boxes that merely
    // touch count as overlapping, which can cost an extra batch but not the drawing order.
    if (!bounds.overlaps(box)) return false;
    for (const Box& b : boxes)
        if (b.overlaps(box)) return true;
    return false;
}

void GuiRenderer::Batch::cover(const Box& box) {
    constexpr size_t kMaxBoxes = 48;
    constexpr float kGap = 8.0f;  // the gap between two words of a line
    if (boxes.empty()) {
        bounds = box;
    } else {
        bounds = {std::min(bounds.x0, box.x0), std::min(bounds.y0, box.y0), std::max(bounds.x1, box.x1),
                  std::max(bounds.y1, box.y1)};
        // Only the newest box is tried, as text arrives glyph by glyph. With a last box ending at
        // x = 6, a glyph on the same line starting at 12 merges (12 <= 6 + 8), while one starting
        // at 15 gets its own box. The merged box also covers the gap, so it errs towards reporting
        // an overlap.
        Box& last = boxes.back();
        // Along one line (the glyphs of a string and its shadow) the boxes become one.
        if (box.y0 < last.y1 && last.y0 < box.y1 && box.x0 <= last.x1 + kGap && last.x0 <= box.x1 + kGap) {
            last = {std::min(last.x0, box.x0), std::min(last.y0, box.y0), std::max(last.x1, box.x1),
                    std::max(last.y1, box.y1)};
            return;
        }
        // The bounds already include the new box, so the single box that replaces the list needs
        // nothing pushed after it.
        if (boxes.size() >= kMaxBoxes) {
            boxes.assign(1, bounds);
            return;
        }
    }
    boxes.push_back(box);
}

// The returned reference lasts only until the next call, because emplace_back may move the
// batches.
GuiRenderer::Batch& GuiRenderer::batchFor(GLuint texture, const Box& box) {
    if (reorder_) {
        // The nearest batch of this texture and cutoff, when nothing queued after it lies under
        // the quad; a few dozen batches back at most.
        constexpr size_t kLookBack = 32;
        for (size_t i = batchCount_; i > 0 && batchCount_ - i < kLookBack; --i) {
            Batch& b = batches_[i - 1];
            // Tested before the overlap, since quads inside one batch are drawn in the order they
            // were added and may cover each other.
            if (b.texture == texture && b.cutoff == cutoff_) {
                b.cover(box);
                return b;
            }
            // Going further back would draw this quad beneath one it should cover. With batches A
            // then B queued, an A quad that overlaps B opens a third batch.
            if (b.overlaps(box)) break;
        }
    } else if (batchCount_ > 0) {
        Batch& last = batches_[batchCount_ - 1];
        if (last.texture == texture && last.cutoff == cutoff_) return last;
        flush();
    }
    // Entries beyond batchCount_ are left from earlier flushes and are reused, so their vectors
    // keep their capacity; the clears below drop the old contents.
    if (batchCount_ == batches_.size()) batches_.emplace_back();
    Batch& b = batches_[batchCount_++];
    b.texture = texture;
    b.cutoff = cutoff_;
    b.vertices.clear();
    b.boxes.clear();
    if (reorder_) b.cover(box);
    return b;
}

void GuiRenderer::addQuad(const Texture& texture, float x0, float y0, float x1, float y1, float uMin, float vMin,
                          float uMax, float vMax, uint32_t argb) {
    // The corners after the pose, once: the pose may rotate or mirror, so the box holds all four.
    const auto a = pose.apply(x0, y0), b = pose.apply(x1, y0), c = pose.apply(x1, y1), d = pose.apply(x0, y1);
    // Stays zero without reordering, where batchFor does not read it.
    Box box{0, 0, 0, 0};
    if (reorder_)
        box = {std::min({a.first, b.first, c.first, d.first}), std::min({a.second, b.second, c.second, d.second}),
               std::max({a.first, b.first, c.first, d.first}), std::max({a.second, b.second, c.second, d.second})};
    Batch& batch = batchFor(texture.id(), box);
    // Four corners a quad; the shared index buffer makes its two triangles (a, b, c) and (a, c, d).
    addVertex(batch, a.first, a.second, uMin, vMin, argb);
    addVertex(batch, b.first, b.second, uMax, vMin, argb);
    addVertex(batch, c.first, c.second, uMax, vMax, argb);
    addVertex(batch, d.first, d.second, uMin, vMax, argb);
}

void GuiRenderer::fillRect(float x0, float y0, float x1, float y1, uint32_t argb) {
    // All four corners carry the same texture coordinate, so a fill of any size samples that one
    // point and not the neighbouring sprites.
    if (whitePage_) addQuad(*whitePage_, x0, y0, x1, y1, whiteU_, whiteV_, whiteU_, whiteV_, argb);
    else addQuad(white_, x0, y0, x1, y1, 0.0f, 0.0f, 1.0f, 1.0f, argb);
}

void GuiRenderer::setWhiteTexel(const Texture* texture, float u, float v) {
    whitePage_ = texture;
    whiteU_ = u;
    whiteV_ = v;
}

void GuiRenderer::addVertex(Batch& batch, float x, float y, float u, float v, uint32_t argb) {
    GuiVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.u = u;
    vertex.v = v;
    // 0x80FF4020 splits into r = 0xFF, g = 0x40, b = 0x20 and a = 0x80; each cast keeps the low
    // eight bits.
    vertex.r = static_cast<uint8_t>(argb >> 16);
    vertex.g = static_cast<uint8_t>(argb >> 8);
    vertex.b = static_cast<uint8_t>(argb);
    vertex.a = static_cast<uint8_t>(argb >> 24);
    batch.vertices.push_back(vertex);
}

void GuiRenderer::setCutoff(bool on) {
    // Repeating the current setting returns before the flush, so it does not split a batch.
    if (on == cutoff_) return;
    if (!reorder_) flush();
    cutoff_ = on;
}

bool GuiRenderer::setBatchReordering(bool on) {
    const bool was = reorder_;
    reorder_ = on;
    return was;
}

size_t GuiRenderer::queuedVertices() const {
    size_t n = 0;
    for (size_t i = 0; i < batchCount_; ++i) n += batches_[i].vertices.size();
    return n;
}

void GuiRenderer::enableScissor(int x0, int y0, int x1, int y1) {
    flush();
    const int64_t s = guiScale_;
    const int64_t w = framebufferWidth_;
    const int64_t h = framebufferHeight_;
    const int X0 = clampTo(x0 * s, 0, w);
    // The lower limit X0 turns a reversed rectangle into an empty one; glScissor rejects a
    // negative width.
    const int X1 = clampTo(x1 * s, X0, std::max<int64_t>(X0, w));
    const int Y0 = clampTo(y0 * s, 0, h);
    const int Y1 = clampTo(y1 * s, Y0, std::max<int64_t>(Y0, h));
    glEnable(GL_SCISSOR_TEST);
    // At scale 2 in a framebuffer 480 high, y from 10 to 50 becomes 20 to 100, so the GL rectangle
    // starts at 480 - 100 = 380 and is 80 high.
    glScissor(X0, framebufferHeight_ - Y1, X1 - X0, Y1 - Y0);
}

void GuiRenderer::disableScissor() {
    // Quads queued under the scissor must be drawn while it is still enabled.
    flush();
    glDisable(GL_SCISSOR_TEST);
}

void GuiRenderer::flush() {
    if (queuedVertices() > 0) drawBatches();
    batchCount_ = 0;
}

void GuiRenderer::endFrame() { flush(); }

void GuiRenderer::drawBatches() {
    ++flushCount_;
    program_.use();
    glUniform1i(textureLocation_, 0);
    glUniformMatrix4fv(projectionLocation_, 1, GL_FALSE, projection_.data());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, batches_[0].texture);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // One upload for every batch of the queue.
    const std::vector<GuiVertex>* all = &batches_[0].vertices;
    // A lone batch is uploaded straight from its own vector; several are joined in drawing order,
    // which the running quad offset below depends on.
    if (batchCount_ > 1) {
        upload_.clear();
        for (size_t i = 0; i < batchCount_; ++i)
            upload_.insert(upload_.end(), batches_[i].vertices.begin(), batches_[i].vertices.end());
        all = &upload_;
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(all->size() * sizeof(GuiVertex)), all->data(),
                 GL_STREAM_DRAW);
    // Needs the vertex array bound, because the GL_ELEMENT_ARRAY_BUFFER binding it may refill
    // belongs to that array.
    ensureQuadIndices(all->size() / 4);
    size_t first = 0;  // in quads
    for (size_t i = 0; i < batchCount_; ++i) {
        const Batch& b = batches_[i];
        // The first batch sets the uniform unconditionally, as the value left by the previous
        // flush may differ.
        if (i == 0 || b.cutoff != batches_[i - 1].cutoff) glUniform1f(cutoffLocation_, b.cutoff ? kTextCutoff : 0.0f);
        if (i > 0 && b.texture != batches_[i - 1].texture) glBindTexture(GL_TEXTURE_2D, b.texture);
        const size_t quads = b.vertices.size() / 4;
        // The last argument is a byte offset into the index buffer. After a batch of 3 quads, one
        // of 2 draws 12 indices from byte 3 * 6 * 4 = 72, and those indices begin at vertex 12,
        // where its vertices were uploaded.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(first * 6 * sizeof(uint32_t)));
        first += quads;
    }
    glBindVertexArray(0);
    batchesDrawn_ += batchCount_;
}

void GuiRenderer::ensureQuadIndices(size_t quads) {
    if (quads <= indexedQuads_) return;
    // Grown by doubling, made once: quad k's triangles are (4k, 4k+1, 4k+2) and (4k, 4k+2, 4k+3).
    size_t n = std::max<size_t>(indexedQuads_ * 2, kReservedVertices / 4);
    while (n < quads) n *= 2;
    std::vector<uint32_t> indices;
    indices.reserve(n * 6);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t v = k * 4;
        indices.insert(indices.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    indexedQuads_ = n;
}

void GuiRenderer::pushPose() { poseStack_.push_back(pose); }

void GuiRenderer::popPose() {
    if (poseStack_.empty()) return;
    pose = poseStack_.back();
    poseStack_.pop_back();
}

}  // namespace drovik

#pragma once
// The batched quad renderer of everything 2D: screens, widgets, text, the HUD, toasts and
// tooltips. Quads queue as four corners each in batches of one texture and alpha-cutoff mode; the
// queue goes to GL in one upload, one indexed draw a batch through a shared index buffer, when the
// scissor changes, when another drawer needs the GL state (flush) and at the end of the frame.
// Without batch reordering, a quad of another texture or cutoff than the last draws the queue
// first. With it on (screens of many small pictures), a quad that overlaps nothing queued after
// the last batch of its texture and cutoff joins that batch instead; quads that overlap keep
// their order, so the pixels are those of the order of the calls. Positions are GUI units
// (framebuffer pixels divided by the whole-number GUI scale), origin top left, y down; colours
// are ARGB in one 32-bit value (0xAARRGGBB). A 2D pose with a save/restore stack transforms
// every corner at the moment it is queued.
//
// Main thread only; the constructor needs the GL context.
#include <cstdint>
#include <vector>

#include "client/render/gl/gl_resources.h"
#include "client/render/gl/matrices.h"
#include "client/render/gl/shader_program.h"

namespace drovik {

// One vertex as the GPU reads it: position (already transformed by the pose), texture
// coordinate, and the colour as the bytes R, G, B, A.
struct GuiVertex {
    float x = 0;
    float y = 0;
    float u = 0;
    float v = 0;
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
};
static_assert(sizeof(GuiVertex) == 20, "the vertex layout of the gui program is 20 bytes");

class GuiRenderer {
public:
    // Builds the "gui" program, the white texture, the vertex array and buffer. A program that
    // fails to build throws its error and nothing else is made.
    GuiRenderer();
    ~GuiRenderer();
    GuiRenderer(const GuiRenderer&) = delete;
    GuiRenderer& operator=(const GuiRenderer&) = delete;

    // Once per frame before the GUI pass: stores the sizes, sets the projection to a GUI of
    // (width / scale) x (height / scale) units, resets the pose, empties the pose stack, turns
    // the cutoff off and puts the GUI's GL state back.
    void beginFrame(int framebufferWidth, int framebufferHeight, int guiScale);
    // The GUI's GL state: viewport over the framebuffer, no depth test, no culling, no scissor,
    // blending by source alpha (destination alpha accumulating coverage); the next quad binds its
    // texture again. For drawers that did their own GL drawing inside the GUI pass. Quads still
    // queued are drawn first, under the restored state and with their own texture.
    void setupGlState();

    // One quad; (uMin, vMin) is the texture coordinate at (x0, y0), (uMax, vMax) the one at
    // (x1, y1), so swapping them mirrors the quad.
    void addQuad(const Texture& texture, float x0, float y0, float x1, float y1, float uMin, float vMin, float uMax,
                 float vMax, uint32_t argb);
    // A solid rectangle: a quad of the white texture, or of the white texel setWhiteTexel named.
    void fillRect(float x0, float y0, float x1, float y1, uint32_t argb);
    // Solid rectangles sample `texture` at (u, v), which must be white (the white block of a
    // sprite atlas page, so that fills and sprites share their draws); null: the white texture
    // again. The texture must outlive its use here.
    void setWhiteTexel(const Texture* texture, float u, float v);
    // The alpha cutoff (0.1 while text is drawn, else 0); a change draws what is queued first
    // unless batches are reordered (the cutoff is then part of a batch).
    void setCutoff(bool on);
    // Turns batch reordering on or off and answers the setting it replaces. Off (the start), a
    // quad of another texture or cutoff than the last draws what is queued first.
    bool setBatchReordering(bool on);
    // Scissor in GUI units, clamped to the framebuffer; GL counts y from the bottom.
    void enableScissor(int x0, int y0, int x1, int y1);
    void disableScissor();

    // Draws the queued vertices now (before any other GL drawing inside the GUI pass).
    void flush();
    // Draws what is still queued; once at the end of the GUI pass.
    void endFrame();

    void pushPose();
    // Makes the last saved pose current; nothing with an empty stack.
    void popPose();

    // The current pose; callers change it directly.
    Matrix pose;

    int framebufferWidth() const { return framebufferWidth_; }
    int framebufferHeight() const { return framebufferHeight_; }
    int guiScale() const { return guiScale_; }
    const Matrix4f& projection() const { return projection_; }
    bool cutoff() const { return cutoff_; }
    // Vertices queued and not yet drawn, and the batches (GL draws) they make.
    size_t queuedVertices() const;
    size_t queuedBatches() const { return batchCount_; }
    // The batches drawn since beginFrame (each one GL draw call).
    size_t batchesDrawn() const { return batchesDrawn_; }
    const Texture& whiteTexture() const { return white_; }
    // The draws of queued quads since construction (each flush that drew anything counts one):
    // a texture written while this stays the same has not been drawn from since.
    uint64_t flushCount() const { return flushCount_; }

private:
    // A quad's extent after the pose, in GUI units.
    struct Box {
        float x0, y0, x1, y1;
        bool overlaps(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
    };
    // Quads of one texture and cutoff drawn by one GL draw; with reordering, the boxes that cover
    // them (merged along a line of text, all merged into one past a few dozen).
    struct Batch {
        GLuint texture = 0;
        bool cutoff = false;
        std::vector<GuiVertex> vertices;
        std::vector<Box> boxes;
        Box bounds{};
        bool overlaps(const Box& box) const;
        void cover(const Box& box);
    };
    // The batch the next quad of this texture and extent goes to.
    Batch& batchFor(GLuint texture, const Box& box);
    // One corner, already through the pose.
    void addVertex(Batch& batch, float x, float y, float u, float v, uint32_t argb);
    void drawBatches();
    // The index buffer (bound in the vertex array) holds the triangles of at least this many quads.
    void ensureQuadIndices(size_t quads);

    ShaderProgram program_;
    GLint projectionLocation_ = -1;
    GLint textureLocation_ = -1;
    GLint cutoffLocation_ = -1;
    Texture white_;
    const Texture* whitePage_ = nullptr;
    float whiteU_ = 0;
    float whiteV_ = 0;
    GLuint vertexArray_ = 0;
    GLuint vertexBuffer_ = 0;
    GLuint indexBuffer_ = 0;
    size_t indexedQuads_ = 0;
    // The queue: batches_[0, batchCount_) in drawing order (the others keep their storage).
    std::vector<Batch> batches_;
    size_t batchCount_ = 0;
    std::vector<GuiVertex> upload_;
    bool reorder_ = false;
    bool cutoff_ = false;
    Matrix4f projection_ = Matrix4f::identity();
    std::vector<Matrix> poseStack_;
    int framebufferWidth_ = 0;
    int framebufferHeight_ = 0;
    int guiScale_ = 1;
    size_t batchesDrawn_ = 0;
    uint64_t flushCount_ = 0;
};

// Batch reordering on for a scope: quads of one texture and cutoff side by side share their GL
// draw; the setting before it comes back at the end of the scope.
class ScopedBatchReordering {
public:
    explicit ScopedBatchReordering(GuiRenderer& renderer) : renderer_(renderer), was_(renderer.setBatchReordering(true)) {}
    ~ScopedBatchReordering() { renderer_.setBatchReordering(was_); }
    ScopedBatchReordering(const ScopedBatchReordering&) = delete;
    ScopedBatchReordering& operator=(const ScopedBatchReordering&) = delete;

private:
    GuiRenderer& renderer_;
    bool was_;
};

}  // namespace drovik

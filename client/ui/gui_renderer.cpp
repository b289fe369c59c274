#include "client/ui/gui_renderer.h"

#include <algorithm>
#include <cstddef>

#include "client/render/gl/shader_sources.h"

namespace drovik {
namespace {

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
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(GuiVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(GuiVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(offsetof(GuiVertex, r)));
    glBindVertexArray(0);

    vertices_.reserve(kReservedVertices);
}

GuiRenderer::~GuiRenderer() {
    if (vertexBuffer_ != 0) glDeleteBuffers(1, &vertexBuffer_);
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
}

void GuiRenderer::beginFrame(int framebufferWidth, int framebufferHeight, int guiScale) {
    framebufferWidth_ = framebufferWidth;
    framebufferHeight_ = framebufferHeight;
    guiScale_ = guiScale;
    const float scale = static_cast<float>(guiScale);
    projection_ = Matrix4f::orthographic(0.0f, static_cast<float>(framebufferWidth) / scale,
                                         static_cast<float>(framebufferHeight) / scale, 0.0f, -1.0f, 1.0f);
    pose = Matrix{};
    poseStack_.clear();
    cutoff_ = false;
    setupGlState();
    batchesDrawn_ = 0;
}

void GuiRenderer::setupGlState() {
    glViewport(0, 0, framebufferWidth_, framebufferHeight_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Forgetting the batch texture with quads still queued would draw them with the next quad's
    // texture; they are drawn now, with their own.
    flush();
    batchTexture_ = 0;
}

void GuiRenderer::addQuad(const Texture& texture, float x0, float y0, float x1, float y1, float uMin, float vMin,
                          float uMax, float vMax, uint32_t argb) {
    if (texture.id() != batchTexture_) {
        flush();
        batchTexture_ = texture.id();
    }
    addVertex(x0, y0, uMin, vMin, argb);
    addVertex(x1, y0, uMax, vMin, argb);
    addVertex(x1, y1, uMax, vMax, argb);
    addVertex(x0, y0, uMin, vMin, argb);
    addVertex(x1, y1, uMax, vMax, argb);
    addVertex(x0, y1, uMin, vMax, argb);
}

void GuiRenderer::fillRect(float x0, float y0, float x1, float y1, uint32_t argb) {
    addQuad(white_, x0, y0, x1, y1, 0.0f, 0.0f, 1.0f, 1.0f, argb);
}

void GuiRenderer::addVertex(float x, float y, float u, float v, uint32_t argb) {
    auto [px, py] = pose.apply(x, y);
    GuiVertex vertex;
    vertex.x = px;
    vertex.y = py;
    vertex.u = u;
    vertex.v = v;
    vertex.r = static_cast<uint8_t>(argb >> 16);
    vertex.g = static_cast<uint8_t>(argb >> 8);
    vertex.b = static_cast<uint8_t>(argb);
    vertex.a = static_cast<uint8_t>(argb >> 24);
    vertices_.push_back(vertex);
}

void GuiRenderer::setCutoff(bool on) {
    if (on == cutoff_) return;
    flush();
    cutoff_ = on;
}

void GuiRenderer::enableScissor(int x0, int y0, int x1, int y1) {
    flush();
    const int64_t s = guiScale_;
    const int64_t w = framebufferWidth_;
    const int64_t h = framebufferHeight_;
    const int X0 = clampTo(x0 * s, 0, w);
    const int X1 = clampTo(x1 * s, X0, std::max<int64_t>(X0, w));
    const int Y0 = clampTo(y0 * s, 0, h);
    const int Y1 = clampTo(y1 * s, Y0, std::max<int64_t>(Y0, h));
    glEnable(GL_SCISSOR_TEST);
    glScissor(X0, framebufferHeight_ - Y1, X1 - X0, Y1 - Y0);
}

void GuiRenderer::disableScissor() {
    flush();
    glDisable(GL_SCISSOR_TEST);
}

void GuiRenderer::flush() {
    if (!vertices_.empty()) drawBatch();
}

void GuiRenderer::endFrame() { flush(); }

void GuiRenderer::drawBatch() {
    program_.use();
    glUniform1i(textureLocation_, 0);
    glUniform1f(cutoffLocation_, cutoff_ ? kTextCutoff : 0.0f);
    glUniformMatrix4fv(projectionLocation_, 1, GL_FALSE, projection_.data());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, batchTexture_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(GuiVertex)), vertices_.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
    glBindVertexArray(0);
    vertices_.clear();
    ++batchesDrawn_;
}

void GuiRenderer::pushPose() { poseStack_.push_back(pose); }

void GuiRenderer::popPose() {
    if (poseStack_.empty()) return;
    pose = poseStack_.back();
    poseStack_.pop_back();
}

}  // namespace drovik

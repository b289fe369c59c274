#pragma once
// The rules of the world pass that need no GL: the far clipping distance, which facing groups of
// a section face the camera and how they merge into draws, the fade-in of new sections, the
// indirect draw command and how the command buffers grow.
//
// The GL side of the pass (programs, uniforms, the two draw paths) builds on these.
#include <array>
#include <functional>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "client/render/world/visible_sections.h"
#include "client/render/world/world_renderer.h"

namespace drovik {

// The far clipping distance for a view of `distanceChunks` chunks from height `cameraY`: far
// enough for the farthest corner of the loaded columns over the whole build height, and never
// below 256 blocks or one and a half times the view's width.
float farPlane(int distanceChunks, double cameraY);

// The world's camera matrix: the perspective of the camera's fov over width / max(height, 1),
// near 0.05 and far farPlane(distanceChunks, camera.y), times cameraView (rotation only), so
// positions go in relative to the camera. The world pass passes max(render distance, zoom
// reach); the overlays drawn after it max(zoom reach, the last update's view distance).
Matrix4f cameraViewProjection(const Camera& camera, int width, int height, int distanceChunks);

// GL's indirect elements command, 20 bytes.
struct DrawCommand {
    uint32_t count = 0;          // indices
    uint32_t instanceCount = 1;  // always 1
    uint32_t firstIndex = 0;     // always 0
    int32_t baseVertex = 0;
    uint32_t baseInstance = 0;   // the command's own index
};
static_assert(sizeof(DrawCommand) == 20);

// One draw: `indexCount` indices (six per quad) from index 0 at `baseVertex`.
struct FaceRun {
    uint32_t indexCount = 0;
    int32_t baseVertex = 0;
};

// DROVIK_NO_FACING_CULL is set (read once per process): every piece of a section is drawn.
bool facingCullDisabled();

// Which of the seven facing groups (east, west, up, down, south, north, none) a section with its
// lowest corner at (x, y, z) relative to the camera shows; bit g is group g.
uint8_t facingGroupsShown(float x, float y, float z, bool cullDisabled);

// The pieces (section_vertex.h) a section shows: bit s of entry b is slot s in box b.
using PiecesShown = std::array<uint16_t, kPieceBoxes>;

// The pieces of a section with its lowest corner at (x, y, z) relative to the camera that can
// show a face: a box of which every point lies behind the faces of a slot's direction (an axis:
// the face planes, a diagonal: within kDiagonalSlack of it) leaves that slot out, and with
// `planes` a box wholly outside the frustum leaves out every slot; the quads of no area are
// left out only outside the frustum. A quarter or half box is taken 1/64 block larger, the box
// of neither from -1 to 17 blocks. With cullDisabled every piece.
PiecesShown piecesShown(float x, float y, float z, const FrustumPlanes* planes, bool cullDisabled);
// Whether the boxes of a quarter of the section are taken as they are (the default) or as the
// half they lie in, as the pass took them before it had quarters: for the benchmark that
// compares the two. Process-wide.
void setQuarterBoxes(bool on);
// The same for the boxes `mesh`'s pieces (and a layer without pieces) use; every other entry 0.
PiecesShown piecesShown(float x, float y, float z, const FrustumPlanes* planes, bool cullDisabled, const SectionMesh& mesh);
// Every box with the slots of the facing groups `shownGroups` (bit 6: slots 6..10).
PiecesShown piecesOfGroups(uint8_t shownGroups);

// The draws of layer 0 or 1 of `mesh`: consecutive shown pieces form one run; a hidden piece
// ends it. A mesh without pieces has each facing group with vertices as one piece of box
// kAnyBox (group 6 in slot 10). Appends to `runs` and returns the quads they draw.
uint64_t appendFaceRuns(const SectionMesh& mesh, int layer, const PiecesShown& shown, std::vector<FaceRun>& runs);
inline uint64_t appendFaceRuns(const SectionMesh& mesh, int layer, uint8_t shownGroups, std::vector<FaceRun>& runs) {
    return appendFaceRuns(mesh, layer, piecesOfGroups(shownGroups), runs);
}

// The draw of the whole translucent layer of `mesh`.
FaceRun translucentRun(const SectionMesh& mesh);

// Advances the fade of every mesh for a frame at `now` seconds after one at `lastFrameTime` (0
// before the first frame): a mesh seen for the first time starts at 0; others gain the elapsed
// time (at most 0.1 s) over `fadeSeconds` up to 1. With `fadeSeconds` <= 0 nothing changes.
template <class MeshTable>
void advanceChunkFade(MeshTable& meshes, float fadeSeconds, double now, double lastFrameTime) {
    if (!(fadeSeconds > 0.0f)) return;
    double elapsed = lastFrameTime > 0.0 ? now - lastFrameTime : 0.0;
    if (elapsed > 0.1) elapsed = 0.1;
    if (elapsed < 0.0) elapsed = 0.0;
    const float step = static_cast<float>(elapsed / fadeSeconds);
    for (auto& entry : meshes) {
        SectionMesh& mesh = entry.second;
        if (!mesh.fadeStarted) {
            mesh.fadeStarted = true;
            mesh.fade = 0.0f;
        } else if (mesh.fade < 1.0f) {
            mesh.fade = mesh.fade + step < 1.0f ? mesh.fade + step : 1.0f;
        }
    }
}

// Whether some visible section is still fading in.
bool anyFading(const std::vector<VisibleSection>& visible);

// The bytes a command or offset buffer is given when `needed` bytes do not fit in `capacity`:
// half as much again, at least 64 KiB; otherwise the capacity stays.
uint64_t grownDrawBufferCapacity(uint64_t capacity, uint64_t needed);

// Appends {indexCount, 1, 0, baseVertex, index} and the section's corner.
void addDrawCommand(std::vector<DrawCommand>& commands, std::vector<float>& offsets, const VisibleSection& section,
                    uint32_t indexCount, int32_t baseVertex);

// The GPU time of the world drawing: a ring of three GL_TIME_ELAPSED queries, begun at the start
// of a frame's world pass and ended when the session has drawn the rest of the world; results
// are read without waiting, and smoothed. Main thread, GL context current.
struct GpuTimer {
    std::array<GLuint, 3> queries{};  // made by the renderer's construction
    int next = 0;                     // the query to begin next
    int pending = 0;                  // ended but not read, 0..3
    bool active = false;
    double milliseconds = 0;          // 0 until the first result

    // begin: starts the next query when `timing` is set and the ring has room. End: ends the
    // active query, then reads every finished result in order.
    void step(bool begin, bool timing);
};

// The uniform locations the section draws change between draws.
struct SectionDrawUniforms {
    GLint offset = -1;    // uOffset
    GLint fade = -1;      // uFade
    GLint alphaCut = -1;  // uAlphaCut
};

struct SectionDrawCounts {
    uint64_t quads = 0;
    int drawCalls = 0;
};

// The path without multi-draw, with the section vertex array and the world program bound: one
// draw per run of layers 0 (no alpha cut) and 1 (cut at 0.5), sections still fading blended at
// their opacity, then the translucent layer far to near, blended, without depth writes (cut at
// 0.01). Leaves blending on and depth writes off for the caller to restore. The pieces drawn are
// piecesShown's with `planes`. `beforeBlending`, when set, runs once before the first blended
// draw: before the first fading section's draw or else between layer 1 and the translucent layer
// (blending off, depth writes on); it leaves that state, the world program, the texture array on
// unit 0 and the vertex array bound again. With `instanced` the instanced vertex array is bound, uOffset
// is not used, and the offsets buffer holds one corner per entry of `visible` in its order: each
// draw takes its section's corner as its base instance instead of a uniform set before it.
SectionDrawCounts drawSectionsPerRun(const std::vector<VisibleSection>& visible,
                                     const std::vector<const VisibleSection*>& translucentOrder,
                                     const SectionDrawUniforms& uniforms, bool cullDisabled,
                                     const FrustumPlanes* planes = nullptr,
                                     const std::function<void()>& beforeBlending = {}, bool instanced = false);

// The command lists of the multi-draw path: the runs of layer 0 of every visible section that is
// not fading, then those of layer 1, then the translucent layer in `translucentOrder`. Fading
// sections are left to the fading pass. Fills `commands` and `offsets` afresh.
struct DrawCommandLayers {
    size_t opaque = 0, cutout = 0, translucent = 0;  // commands per layer, in this order
    uint64_t quads = 0;
};
DrawCommandLayers buildDrawCommands(const std::vector<VisibleSection>& visible,
                                    const std::vector<const VisibleSection*>& translucentOrder, bool cullDisabled,
                                    std::vector<DrawCommand>& commands, std::vector<float>& offsets,
                                    const FrustumPlanes* planes = nullptr);

// The command and offset buffers of the multi-draw path. Every frame both are orphaned with
// their capacity and refilled; they grow only when too small.
struct MultiDrawBuffers {
    GLuint indirectBuffer = 0, offsetBuffer = 0;  // made by the renderer's construction
    uint64_t indirectCapacity = 0, offsetCapacity = 0;

    // Re-specifies both buffers and writes the lists (leaves the offset buffer bound to
    // GL_ARRAY_BUFFER and the command buffer to GL_DRAW_INDIRECT_BUFFER).
    void upload(const std::vector<DrawCommand>& commands, const std::vector<float>& offsets);
    // The offset buffer alone, the same way (one draw per section with base instances).
    void uploadOffsets(const std::vector<float>& offsets);
};

// The three multi-draw calls of a frame (layers without commands are not drawn), with the
// instanced vertex array and the world program bound and the buffers uploaded. Leaves blending
// on and depth writes off. Returns the calls made. `beforeBlending` as in drawSectionsPerRun, run
// between layer 1 and the translucent layer (it leaves the instanced vertex array bound again).
int drawCommandLayers(const DrawCommandLayers& layers, GLint alphaCutLocation,
                      const std::function<void()>& beforeBlending = {});

// DROVIK_GL_CHECK is set (read once per process): the world pass checks glGetError.
bool glCheckRequested();

// The check after the world pass: when `check` is set and GL reports an error, logs
// "OpenGL error 0x%04X after drawing the world (<path>)" once per process, naming the draw path.
void checkWorldGlError(bool check, bool multiDraw);

// The multi-draw path's fading pass, with the section vertex array and the world program bound:
// every visible section still fading drawn singly at its opacity, all three layers, blended,
// depth writes left off. Counted neither in quads nor in draw calls. Puts uFade back to 1.
void drawFadingSections(const std::vector<VisibleSection>& visible, const SectionDrawUniforms& uniforms,
                        bool cullDisabled, const FrustumPlanes* planes = nullptr);

}  // namespace drovik

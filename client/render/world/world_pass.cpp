// The GL-free rules of the world pass.
#include "client/render/world/world_pass.h"

#include "client/app/core/log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace drovik {

// Decides which parts of each section's mesh need drawing and issues the draws. Section corners
// are relative to the camera, which therefore sits at the origin of the tests. piecesShown tests
// the boxes of a section, appendFaceRuns joins neighbouring shown pieces into runs, and these are
// drawn one by one by drawSectionsPerRun or packed by buildDrawCommands for MultiDrawBuffers and
// drawCommandLayers. That second path leaves out fading sections, which drawFadingSections
// handles. Opaque, cutout and translucent layers keep this order, and depth writes are still off
// when drawSectionsPerRun or drawCommandLayers returns.
float farPlane(int distanceChunks, double cameraY) {
    const float d = static_cast<float>(distanceChunks);
    const float y = static_cast<float>(cameraY);
    // The distance to whichever of the heights 320 and -64 is farther from the camera.
    const float vertical = std::max(std::fabs(y - 320.0f), std::fabs(y + 64.0f));
    // For 10 chunks at height 64 this is hypot(208, 256) + 16, about 346. The other bound is 14 *
    // 16 * 1.5 = 336, so 346 wins; the result is never below 256.
    const float reach = std::hypot((d + 3.0f) * 16.0f, vertical) + 16.0f;
    return std::max(reach, std::max(256.0f, (d + 4.0f) * 16.0f * 1.5f));
}

Matrix4f cameraViewProjection(const Camera& camera, int width, int height, int distanceChunks) {
    const float aspect = float(width) / float(std::max(height, 1));
    const float t = std::tan(camera.fov * 0.5f * 0.017453292f);
    const float nearZ = 0.05f, farZ = farPlane(distanceChunks, camera.y);
    Matrix4f proj;
    proj.m[0] = (1.0f / t) / aspect;
    proj.m[5] = 1.0f / t;
    // Together with the next entry this maps the near plane to depth -1 and the far plane to 1,
    // the OpenGL clip range.
    proj.m[10] = (farZ + nearZ) / (nearZ - farZ);
    proj.m[14] = 2.0f * farZ * nearZ / (nearZ - farZ);
    // Puts the negated view depth into w, so the division by w makes distant things smaller.
    proj.m[11] = -1.0f;
    return proj * cameraView(camera);
}

bool facingCullDisabled() {
    // Read once, on the first call; later changes of the environment have no effect. Any value
    // turns it on, even an empty one.
    static const bool disabled = std::getenv("DROVIK_NO_FACING_CULL") != nullptr;
    return disabled;
}

bool glCheckRequested() {
    static const bool requested = std::getenv("DROVIK_GL_CHECK") != nullptr;
    return requested;
}

void checkWorldGlError(bool check, bool multiDraw) {
    if (!check) return;
    static std::atomic<bool> reported{false};
    const GLenum error = glGetError();
    // The flag is exchanged only when there is an error, so the first one is logged and later ones
    // stay quiet for the rest of the run.
    if (error == GL_NO_ERROR || reported.exchange(true)) return;
    log::logMessage("OpenGL error 0x%04X after drawing the world (%s)\n", unsigned(error),
                    multiDraw ? "multi-draw" : "one draw per section");
}

uint8_t facingGroupsShown(float x, float y, float z, bool cullDisabled) {
    if (cullDisabled) return 0x7F;
    uint8_t shown = 0x40;  // faces of no direction
    // East faces lie at x to x + 16 and show only to a camera beyond them, so x must be below 0,
    // with one block of slack. At x = 5 only the west bit of this pair is set, at x = -8 both are.
    if (x < 1.0f) shown |= 0x01;
    if (x > -17.0f) shown |= 0x02;
    if (y < 1.0f) shown |= 0x04;
    if (y > -17.0f) shown |= 0x08;
    if (z < 1.0f) shown |= 0x10;
    if (z > -17.0f) shown |= 0x20;
    return shown;
}

PiecesShown piecesOfGroups(uint8_t shownGroups) {
    uint16_t slots = uint16_t(shownGroups & 0x3F);
    // Group 6 holds the faces of no direction, which are spread over slots 6 to kRestSlot, so its
    // one bit turns on all of those.
    if (shownGroups & 0x40) slots |= uint16_t(((1u << (kRestSlot + 1)) - 1) & ~0x3Fu);
    PiecesShown shown;
    shown.fill(slots);
    return shown;
}

namespace {

// Read once by each BoxCull, so one section never mixes the two settings. It guards no other data,
// which is why a relaxed load is enough.
std::atomic<bool> quarterBoxes{true};

// What the boxes of a section with its lowest corner at (x, y, z) show, box by box: per axis the
// reach of each span (a quarter or half 1/64 block larger, neither from -1 to 17 blocks; a
// quarter as its half without quarterBoxes).
class BoxCull {
public:
    BoxCull(float x, float y, float z, const FrustumPlanes* planes) : planes_(planes) {
        constexpr float kPad = 1.0f / 64;
        const float corner[3] = {x, y, z};
        const float step = quarterBoxes.load(std::memory_order_relaxed) ? 4.0f : 8.0f;
        for (int a = 0; a < 3; ++a) {
            for (int q = 0; q < 4; ++q) {
                // With a step of 8, quarters 0 and 1 both take the first half and 2 and 3 the
                // second. With a step of 4 and a corner at 20, quarter 1 reaches from 24 to 28,
                // plus the padding.
                const int part = step == 4.0f ? q : q / 2;
                lo_[a][q] = corner[a] + step * float(part) - kPad, hi_[a][q] = corner[a] + step * float(part + 1) + kPad;
            }
            for (int h = 0; h < 2; ++h)
                lo_[a][kFirstHalfSpan + h] = corner[a] + 8.0f * float(h) - kPad, hi_[a][kFirstHalfSpan + h] = corner[a] + 8.0f * float(h + 1) + kPad;
            lo_[a][kAnySpan] = corner[a] - 1, hi_[a][kAnySpan] = corner[a] + 17;
        }
    }

    // Sets the entries of box b (of area, below kNoAreaBoxes) and of its quads of no area.
    void fill(PiecesShown& shown, int box) const {
        constexpr uint16_t kAll = uint16_t((1u << kPieceSlots) - 1);
        // The box number holds one span per axis in base kBoxSpans, with x as the lowest digit,
        // then y, then z.
        const int h[3] = {box % kBoxSpans, box / kBoxSpans % kBoxSpans, box / (kBoxSpans * kBoxSpans)};
        const float x0 = lo_[0][h[0]], x1 = hi_[0][h[0]], y0 = lo_[1][h[1]], y1 = hi_[1][h[1]];
        const float z0 = lo_[2][h[2]], z1 = hi_[2][h[2]];
        // Both entries are cleared, as quads without area lie in the same box. Null planes skip
        // this test.
        if (planes_ != nullptr && boxOutsideFrustum(*planes_, x0, y0, z0, x1 - x0, y1 - y0, z1 - z0)) {
            shown[size_t(box)] = shown[size_t(kNoAreaBoxes + box)] = 0;
            return;
        }
        // A quad without area has no usable normal to cull by, so only the frustum can hide it.
        shown[size_t(kNoAreaBoxes + box)] = kAll;
        // East, west, up, down, south, north: the camera in front of some face plane in the box.
        uint16_t slots = uint16_t(1u << kRestSlot);
        if (x0 < 0) slots |= 0x01;
        if (x1 > 0) slots |= 0x02;
        if (y0 < 0) slots |= 0x04;
        if (y1 > 0) slots |= 0x08;
        if (z0 < 0) slots |= 0x10;
        if (z1 > 0) slots |= 0x20;
        // A diagonal (sx, 0, sz): hidden when every point p of the box has p . d / |d| above the
        // slack times the box's farthest distance, so p . n > 0 for every normal n within the
        // slack of it (the quad's back is turned to the camera).
        constexpr float kPad = 1.0f / 64;
        const float slack = float(kDiagonalSlack);
        // Distance from the camera to the farthest corner, an upper bound for every point of the
        // box.
        const float reach = std::sqrt(std::max(x0 * x0, x1 * x1) + std::max(y0 * y0, y1 * y1) + std::max(z0 * z0, z1 * z1));
        for (int d = 0; d < 4; ++d) {
            const float sx = d < 2 ? 1.0f : -1.0f, sz = d % 2 == 0 ? 1.0f : -1.0f;
            // The smallest value of p . d over the box, found by taking the nearer end of each
            // axis. For x and z both from 4 to 8 it is 8 for direction (1, 1), which scales to
            // 5.66, and -16 for (-1, -1), which is shown.
            const float least = (sx > 0 ? x0 : -x1) + (sz > 0 ? z0 : -z1);
            // Because the comparison is negated, a NaN also keeps the diagonal shown.
            if (!(least * 0.70710678f > slack * reach + kPad)) slots |= uint16_t(1u << (kFirstDiagonalSlot + d));
        }
        shown[size_t(box)] = slots;
    }

private:
    // Borrowed and may be null, which means no frustum test; it must outlive this object.
    const FrustumPlanes* planes_;
    // Indexed by axis, then span: the four quarters, the two halves from kFirstHalfSpan on, and
    // kAnySpan for neither.
    float lo_[3][kBoxSpans], hi_[3][kBoxSpans];
};

}  // namespace

// Affects sections tested from now on. Either setting is correct to draw with; off only culls less
// tightly.
void setQuarterBoxes(bool on) { quarterBoxes.store(on); }

PiecesShown piecesShown(float x, float y, float z, const FrustumPlanes* planes, bool cullDisabled) {
    PiecesShown shown;
    if (cullDisabled) {
        shown.fill(uint16_t((1u << kPieceSlots) - 1));
        return shown;
    }
    const BoxCull cull(x, y, z, planes);
    // Stops at kNoAreaBoxes because each fill also writes the matching entry for quads without
    // area.
    for (int box = 0; box < kNoAreaBoxes; ++box) cull.fill(shown, box);
    return shown;
}

PiecesShown piecesShown(float x, float y, float z, const FrustumPlanes* planes, bool cullDisabled, const SectionMesh& mesh) {
    if (cullDisabled) return piecesShown(x, y, z, planes, true);
    // Only boxes this mesh uses are worked out; the others stay zero, so the result must not be
    // used with another mesh.
    PiecesShown shown{};
    const BoxCull cull(x, y, z, planes);
    // One bit per box, so a box shared by several pieces or layers is tested once.
    uint64_t done[(kNoAreaBoxes + 63) / 64] = {};
    // A layer without pieces draws its facing groups as pieces of the box of neither half.
    cull.fill(shown, kAnyBox);
    done[kAnyBox >> 6] |= uint64_t(1) << (kAnyBox & 63);
    for (const auto& pieces : mesh.pieces)
        for (const SectionPiece& p : pieces) {
            // Folds the number of a no-area box onto its area box, since one fill writes both
            // entries.
            const int box = p.box % kNoAreaBoxes;
            uint64_t& word = done[box >> 6];
            const uint64_t bit = uint64_t(1) << (box & 63);
            if (word & bit) continue;
            word |= bit;
            cull.fill(shown, box);
        }
    return shown;
}

uint64_t appendFaceRuns(const SectionMesh& mesh, int layer, const PiecesShown& shown, std::vector<FaceRun>& runs) {
    // Valid for layers 0 and 1 only: the cutout vertices follow directly after the opaque ones.
    const uint32_t layerStart = mesh.firstVertex + (layer == 1 ? mesh.layerCounts[0] : 0);
    uint64_t quads = 0;
    uint32_t offset = 0;
    uint32_t runStart = 0, runVertices = 0;
    auto close = [&] {
        if (runVertices == 0) return;
        // Four vertices make a quad of six indices. Pieces of 8 and 4 shown, 4 hidden and 12 shown
        // vertices give two runs of 18 indices, starting at vertices 0 and 16 of the layer, and
        // six quads.
        runs.push_back({runVertices / 4 * 6, static_cast<int32_t>(layerStart + runStart)});
        quads += runVertices / 4;
        runVertices = 0;
    };
    auto piece = [&](uint8_t slot, uint16_t box, uint32_t count) {
        // An empty piece must not end a run, even if its slot is hidden.
        if (count == 0) return;
        if (shown[box] & (1u << slot)) {
            if (runVertices == 0) runStart = offset;
            runVertices += count;
        } else {
            close();
        }
        // Hidden pieces still occupy vertices, so the offset moves on either way.
        offset += count;
    };
    const std::vector<SectionPiece>& pieces = mesh.pieces[size_t(layer)];
    if (pieces.empty()) {
        // Without pieces the first six groups use their own slots and the seventh uses kRestSlot,
        // all tested with kAnyBox.
        for (int g = 0; g < 7; ++g) piece(uint8_t(g < 6 ? g : kRestSlot), kAnyBox, mesh.groupCounts[size_t(layer)][size_t(g)]);
    } else {
        for (const SectionPiece& p : pieces) piece(p.slot, p.box, uint32_t(p.quads) * 4);
    }
    // A run that reaches the end of the layer is still open here and would otherwise be lost.
    close();
    return quads;
}

FaceRun translucentRun(const SectionMesh& mesh) {
    // The translucent layer follows the other two in the vertices and is drawn whole, without
    // culling by facing.
    return {mesh.layerCounts[2] / 4 * 6,
            static_cast<int32_t>(mesh.firstVertex + mesh.layerCounts[0] + mesh.layerCounts[1])};
}

bool anyFading(const std::vector<VisibleSection>& visible) {
    return std::any_of(visible.begin(), visible.end(),
                       [](const VisibleSection& v) { return v.mesh != nullptr && v.mesh->fade < 1.0f; });
}

uint64_t grownDrawBufferCapacity(uint64_t capacity, uint64_t needed) {
    if (capacity >= needed) return capacity;
    // Half as much again leaves room for growth: 100000 bytes needed gives 150000, and small needs
    // give 65536. The capacity never shrinks.
    return std::max<uint64_t>(needed + needed / 2, 65536);
}

void addDrawCommand(std::vector<DrawCommand>& commands, std::vector<float>& offsets, const VisibleSection& section,
                    uint32_t indexCount, int32_t baseVertex) {
    // The last field is the index of this command, taken before it is added, and selects its
    // corner in the offsets. The third command gets 2 and reads floats 6 to 8, so both lists must
    // be cleared and filled together.
    commands.push_back({indexCount, 1, 0, baseVertex, static_cast<uint32_t>(commands.size())});
    offsets.push_back(section.x);
    offsets.push_back(section.y);
    offsets.push_back(section.z);
}

void GpuTimer::step(bool begin, bool timing) {
    if (begin) {
        // Three queries are used in turn. With three results outstanding the next query would be
        // one still waiting, so that frame is not timed.
        if (timing && pending <= 2) {
            glBeginQuery(GL_TIME_ELAPSED, queries[size_t(next)]);
            active = true;
        }
        return;
    }
    if (active) {
        glEndQuery(GL_TIME_ELAPSED);
        active = false;
        next = (next + 1) % 3;
        ++pending;
    }
    while (pending > 0) {
        // The oldest waiting query: with next = 1 and pending = 2 it is query 2. Adding 3 keeps
        // the index from going negative.
        const GLuint query = queries[size_t(((next - pending) % 3 + 3) % 3)];
        GLint available = 0;
        glGetQueryObjectiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
        // Asking for a result that is not ready would make the CPU wait for the GPU, so it is left
        // for a later call.
        if (available == 0) break;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &nanoseconds);
        const double ms = double(nanoseconds) / 1e6;
        // The first result is taken as it is, later ones count for a tenth: an average of 10 ms
        // and a new 20 ms give 11 ms.
        milliseconds = milliseconds == 0 ? ms : ms * 0.1 + milliseconds * 0.9;
        --pending;
    }
}

namespace {

void drawRun(const FaceRun& run) {
    // Indices are read from the start of the bound index buffer and baseVertex moves them to the
    // run, so that buffer must be long enough for the longest run.
    glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(run.indexCount), GL_UNSIGNED_INT, nullptr, run.baseVertex);
}

// A run of the section whose corner is the offset buffer's entry `instance`.
void drawRunAt(const FaceRun& run, GLuint instance) {
    glDrawElementsInstancedBaseVertexBaseInstance(GL_TRIANGLES, GLsizei(run.indexCount), GL_UNSIGNED_INT, nullptr, 1,
                                                  run.baseVertex, instance);
}

void blendOn() {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

SectionDrawCounts drawSectionsPerRun(const std::vector<VisibleSection>& visible,
                                     const std::vector<const VisibleSection*>& translucentOrder,
                                     const SectionDrawUniforms& uniforms, bool cullDisabled,
                                     const FrustumPlanes* planes, const std::function<void()>& beforeBlending,
                                     bool instanced) {
    SectionDrawCounts counts;
    bool blendingReached = false;
    // Runs the callback once, before the first fading section or, if there is none, before the
    // translucent layer.
    auto reachBlending = [&] {
        if (blendingReached) return;
        blendingReached = true;
        if (beforeBlending) beforeBlending();
    };
    std::vector<FaceRun> runs;
    // The section's corner: its entry of the offset buffer, or the uniform.
    auto place = [&](const VisibleSection& section) {
        if (!instanced) glUniform3f(uniforms.offset, section.x, section.y, section.z);
        // The index in `visible`. The offset buffer must therefore hold the corners in that order,
        // and the pointers in translucentOrder must point into `visible`.
        return GLuint(&section - visible.data());
    };
    auto draw = [&](const FaceRun& run, GLuint instance) {
        if (instanced) drawRunAt(run, instance);
        else drawRun(run);
    };
    for (int layer = 0; layer < 2; ++layer) {
        glUniform1f(uniforms.alphaCut, layer == 0 ? 0.0f : 0.5f);
        for (const VisibleSection& section : visible) {
            const SectionMesh& mesh = *section.mesh;
            if (mesh.layerCounts[size_t(layer)] == 0) continue;
            const bool fading = mesh.fade < 1.0f;
            if (fading) reachBlending();
            const GLuint instance = place(section);
            if (fading) {
                glUniform1f(uniforms.fade, mesh.fade);
                blendOn();
            }
            runs.clear();
            counts.quads +=
                appendFaceRuns(mesh, layer, piecesShown(section.x, section.y, section.z, planes, cullDisabled, mesh), runs);
            for (const FaceRun& run : runs) draw(run, instance);
            counts.drawCalls += int(runs.size());
            // Back to full opacity without blending, since the next section may not be fading.
            if (fading) {
                glUniform1f(uniforms.fade, 1.0f);
                glDisable(GL_BLEND);
            }
        }
    }
    reachBlending();
    blendOn();
    // Translucent faces are tested against depth but do not write it. This and the blending are
    // left for the caller to reset.
    glDepthMask(GL_FALSE);
    glUniform1f(uniforms.alphaCut, 0.01f);
    for (const VisibleSection* section : translucentOrder) {
        if (section->mesh->layerCounts[2] == 0) continue;
        draw(translucentRun(*section->mesh), place(*section));
        counts.quads += section->mesh->layerCounts[2] / 4;
        ++counts.drawCalls;
    }
    return counts;
}

void MultiDrawBuffers::upload(const std::vector<DrawCommand>& commands, const std::vector<float>& offsets) {
    const uint64_t commandBytes = commands.size() * sizeof(DrawCommand);
    indirectCapacity = grownDrawBufferCapacity(indirectCapacity, commandBytes);
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, indirectBuffer);
    // A new store without data lets draws still in progress keep the old one, so the CPU need not
    // wait before writing.
    glBufferData(GL_DRAW_INDIRECT_BUFFER, GLsizeiptr(indirectCapacity), nullptr, GL_STREAM_DRAW);
    if (commandBytes > 0) glBufferSubData(GL_DRAW_INDIRECT_BUFFER, 0, GLsizeiptr(commandBytes), commands.data());
    uploadOffsets(offsets);
}

void MultiDrawBuffers::uploadOffsets(const std::vector<float>& offsets) {
    const uint64_t offsetBytes = offsets.size() * sizeof(float);
    offsetCapacity = grownDrawBufferCapacity(offsetCapacity, offsetBytes);
    glBindBuffer(GL_ARRAY_BUFFER, offsetBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(offsetCapacity), nullptr, GL_STREAM_DRAW);
    if (offsetBytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(offsetBytes), offsets.data());
}

// Expects the commands in the order of buildDrawCommands, with the indirect buffer bound. A layer
// without commands issues no call and is not counted.
int drawCommandLayers(const DrawCommandLayers& layers, GLint alphaCutLocation,
                      const std::function<void()>& beforeBlending) {
    int calls = 0;
    auto draw = [&](size_t first, size_t count) {
        if (count == 0) return;
        // The pointer argument is a byte offset into the bound indirect buffer, not an address.
        glMultiDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT,
                                    reinterpret_cast<const void*>(first * sizeof(DrawCommand)), GLsizei(count),
                                    sizeof(DrawCommand));
        ++calls;
    };
    glUniform1f(alphaCutLocation, 0.0f);
    draw(0, layers.opaque);
    glUniform1f(alphaCutLocation, 0.5f);
    draw(layers.opaque, layers.cutout);
    if (beforeBlending) beforeBlending();
    blendOn();
    glDepthMask(GL_FALSE);
    glUniform1f(alphaCutLocation, 0.01f);
    draw(layers.opaque + layers.cutout, layers.translucent);
    return calls;
}

void drawFadingSections(const std::vector<VisibleSection>& visible, const SectionDrawUniforms& uniforms,
                        bool cullDisabled, const FrustumPlanes* planes) {
    blendOn();
    std::vector<FaceRun> runs;
    for (const VisibleSection& section : visible) {
        const SectionMesh& mesh = *section.mesh;
        // The exact opposite of the test in buildDrawCommands, so a section is drawn by one of the
        // two and not by both.
        if (!(mesh.fade < 1.0f)) continue;
        glUniform3f(uniforms.offset, section.x, section.y, section.z);
        glUniform1f(uniforms.fade, mesh.fade);
        // Does not depend on the layer, so one result serves both opaque and cutout.
        const PiecesShown shown = piecesShown(section.x, section.y, section.z, planes, cullDisabled, mesh);
        for (int layer = 0; layer < 2; ++layer) {
            glUniform1f(uniforms.alphaCut, layer == 0 ? 0.0f : 0.5f);
            runs.clear();
            appendFaceRuns(mesh, layer, shown, runs);
            for (const FaceRun& run : runs) drawRun(run);
        }
        glUniform1f(uniforms.alphaCut, 0.01f);
        if (mesh.layerCounts[2] >= 1) drawRun(translucentRun(mesh));
    }
    // The uniform keeps its value between draws; without this, whatever uses the program next
    // would be drawn faded.
    glUniform1f(uniforms.fade, 1.0f);
}

DrawCommandLayers buildDrawCommands(const std::vector<VisibleSection>& visible,
                                    const std::vector<const VisibleSection*>& translucentOrder, bool cullDisabled,
                                    std::vector<DrawCommand>& commands, std::vector<float>& offsets,
                                    const FrustumPlanes* planes) {
    commands.clear();
    offsets.clear();
    DrawCommandLayers layers;
    std::vector<FaceRun> runs;
    for (int layer = 0; layer < 2; ++layer) {
        const size_t before = commands.size();
        for (const VisibleSection& section : visible) {
            const SectionMesh& mesh = *section.mesh;
            // Fading sections need their own fade value and blending, which these shared commands
            // do not carry.
            if (mesh.layerCounts[size_t(layer)] == 0 || mesh.fade < 1.0f) continue;
            runs.clear();
            layers.quads +=
                appendFaceRuns(mesh, layer, piecesShown(section.x, section.y, section.z, planes, cullDisabled, mesh), runs);
            for (const FaceRun& run : runs) addDrawCommand(commands, offsets, section, run.indexCount, run.baseVertex);
        }
        (layer == 0 ? layers.opaque : layers.cutout) = commands.size() - before;
    }
    const size_t before = commands.size();
    // Commands are executed in list order, so the order given by the caller is also the blending
    // order.
    for (const VisibleSection* section : translucentOrder) {
        if (section->mesh->fade < 1.0f || section->mesh->layerCounts[2] == 0) continue;
        const FaceRun run = translucentRun(*section->mesh);
        layers.quads += section->mesh->layerCounts[2] / 4;
        addDrawCommand(commands, offsets, *section, run.indexCount, run.baseVertex);
    }
    layers.translucent = commands.size() - before;
    return layers;
}

}  // namespace drovik

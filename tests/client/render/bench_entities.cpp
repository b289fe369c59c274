// The entity renderer's cost per frame: 100 and 500 entities of a synthetic model of 40 parts
// and 200 quads, with posing and baking, the uploads and the draw calls measured apart, then
// whole drawEntity frames with their heap allocations; and loadEntityModel on a 20 MB file.
//
//   bench_entities        (needs a display: Xvfb and Mesa's llvmpipe)
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "client/render/entity_renderer.h"
#include "client/resources/resource_manager.h"
#include "tests/client/render/entity_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit_entity_models.h"
#include "tests/kit/kit_textures.h"

namespace {
// Times the CPU work of drawing many entities and prints the figures; it sets no limits and
// returns 1 only if the model does not load. It writes the model file and a texture to a temporary
// directory, times loading from there, and then creates an EntityRenderer on the same files. For
// each entity count the same poses are drawn in two ways: stage by stage through a buffer of the
// bench's own, then through drawEntity. The replaced operator new below counts heap allocations
// for the second way.
std::atomic<long> gAllocations{0};
}

// Replaces the global operator for the whole program; the default array and nothrow forms call it
// too, so they are counted as well. malloc may return null for size 0, which would look like a
// failure here, so at least one byte is requested.
void* operator new(size_t size) {
    // Relaxed order is enough, as only the total matters and no other data is published through
    // the counter.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Both forms must hand the memory to free, since it came from malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace drovik {
namespace {

// 40 parts of 5 quads: the root's eight children (head, body, legs, arms and two more), each
// with a chain of four descendants.
kit::KitModelPart syntheticModel() {
    kit::KitModelPart root;
    const char* names[8] = {"head", "body", "left_arm", "right_arm", "left_leg", "right_leg", "tail", "wing"};
    for (int i = 0; i < 8; ++i) {
        auto part = [&](const std::string& name, float y) {
            kit::KitModelPart p = kit::kitBox(name, {-2, 0, -2}, {4, 4, 4}, 0, 0, 64, 64, kit::kitPivot(float(i) - 4, y, 0));
            // Eight chains of five parts with five quads each make the 200 quads. The normals run
            // parallel to the quads, so both lists lose their last entry together.
            p.quads.pop_back();  // five quads a part
            p.normals.pop_back();
            return p;
        };
        kit::KitModelPart top = part(names[i], 0);
        // Points at the newest part of the chain. It stays valid because each push goes into that
        // part's own child list, never into the list that holds the part.
        kit::KitModelPart* at = &top;
        for (int d = 0; d < 4; ++d) {
            at->children.push_back(part(std::string(names[i]) + "_" + std::to_string(d), 4));
            at = &at->children.back();
        }
        // The push copies the part, so it has to come after the chain is complete; descendants
        // added to top later would not reach the root.
        root.children.push_back(top);
    }
    return root;
}

}  // namespace
}  // namespace drovik

int main() {
    using namespace drovik;
    drovik::testing::EntityTempDir dir;
    const std::string model = kit::entityModelJson(syntheticModel());
    // The 20 MB file: filler models first, the measured one last.
    std::vector<std::pair<std::string, std::string>> models;
    size_t bytes = 0;
    // The 40 bytes are a rough allowance for each entry's key and punctuation, so both the stop at
    // 20 MB and the size printed below are estimates.
    for (int i = 0; bytes < 20u << 20; ++i) {
        models.emplace_back("zuriredev:filler_" + std::to_string(i) + "#main", model);
        bytes += model.size() + 40;
    }
    models.emplace_back("zuriredev:zombie#main", model);
    kit::writeEntityModels(dir.path(), models);
    kit::TextureFixture(dir.path() / "assets").texture("entity/zombie/zombie", kit::solidImage(64, 64, {90, 170, 110, 255}));
    ResourceManager resources(dir.path() / "assets", {});

    std::string error;
    std::vector<double> loads;
    for (int i = 0; i < 5; ++i)
        loads.push_back(kit::millis([&] { (void)loadEntityModel(dir.path(), "zuriredev:zombie#main", error); }));
    // Once sorted, index 0 is the fastest of the five loads and index 2 their median.
    std::sort(loads.begin(), loads.end());
    std::printf("loadEntityModel on a %.1f MB file, the model last: %.2f ms median (best %.2f)\n",
                double(bytes) / (1 << 20), loads[2], loads[0]);

    // The context has to exist before the renderer is created and before the bench makes its own
    // GL objects.
    gltest::GlContext context(256, 256);
    std::unique_ptr<EntityRenderer> renderer = EntityRenderer::create(resources, dir.path());
    const EntityModelEntry& entry = renderer->entityModel("zombie");
    if (!entry.loaded) {
        std::fprintf(stderr, "bench_entities: the model did not load\n");
        return 1;
    }
    const Matrix4f projection = Matrix4f::perspective(1.2f, 1, 0.05f, 200);
    const std::array<double, 3> camera{0, 0, 0};
    std::printf("a model of 40 parts and 200 quads, 1200 vertices\n");
    for (int count : {100, 500}) {
        std::vector<EntityPose> poses(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            // Rows of twenty, each row one unit farther away: entity 45 stands at x -5 and z -12
            // with a yaw of 315. The differing yaw and swing give the entities different poses.
            poses[size_t(i)].x = (i % 20) - 10;
            poses[size_t(i)].z = -10 - i / 20;
            poses[size_t(i)].bodyYaw = float(i * 7);
            poses[size_t(i)].limbSwing = float(i);
            poses[size_t(i)].limbSwingAmount = 0.5f;
        }
        // The part tree and the vertex list are shared by all entities of this count, so their
        // storage can be reused instead of being allocated for each one.
        ModelPartTree posed;
        std::vector<EntityVertex> vertices;
        vertices.reserve(1024);
        const int frames = 20;
        // The start values are larger than any real time, so the first frame replaces them.
        double bake = 1e300, upload = 1e300, draw = 1e300, whole = 1e300;
        long allocations = 0;
        GLuint vao = 0, buffer = 0;
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &buffer);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        // The renderer's program and vertex layout, so that the draws do the same work.
        for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
        // One vertex is 24 bytes: three floats at 0, two at 12 and one at 20. This must match
        // EntityVertex, and the buffer must already be bound, because each call ties its attribute
        // to the buffer bound at that moment.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(0));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(12));
        glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(20));
        // Uniform calls act on the program in use, so this comes before them.
        glUseProgram(renderer->programId());
        glUniformMatrix4fv(glGetUniformLocation(renderer->programId(), "uProj"), 1, GL_FALSE, projection.data());
        glUniform3f(glGetUniformLocation(renderer->programId(), "uLight"), 1, 1, 1);
        glUniform3f(glGetUniformLocation(renderer->programId(), "uTint"), 1, 1, 1);
        entry.texture->bind(0);
        glEnable(GL_DEPTH_TEST);
        for (int f = 0; f < frames; ++f) {
            // Each entity's bake, upload and draw in turn, as drawEntity does them, timed apart.
            double b = 0, u = 0, d = 0;
            for (const EntityPose& pose : poses) {
                // The two marks take turns: t0 to t1 is posing and baking, t1 to the new t0 the
                // upload, and the rest the draw call.
                double t0 = kit::threadCpuMs();
                poseEntityModel(entry, pose, posed);
                vertices.clear();
                bakeModelPart(posed, PartTransform::identity(), entityPlacement(entry.kind, entry.scale, pose, camera),
                              SkinLayers{}, vertices);
                double t1 = kit::threadCpuMs();
                b += t1 - t0;
                // Each call gives the buffer a new data store, so earlier draws can keep reading
                // the old one.
                glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(EntityVertex)), vertices.data(),
                             GL_STREAM_DRAW);
                t0 = kit::threadCpuMs();
                u += t0 - t1;
                glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
                d += kit::threadCpuMs() - t0;
            }
            // Each stage keeps its own minimum, so the three figures may come from different
            // frames and need not add up to one real frame.
            bake = std::min(bake, b);
            upload = std::min(upload, u);
            draw = std::min(draw, d);
            // Outside the timed spans, so that the rendering still queued from one frame does not
            // weigh on the next.
            gltest::finishGpu();
        }
        glBindVertexArray(0);
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &vao);
        for (int f = 0; f < frames; ++f) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            // The counter is read before the clock starts and after it stops. The time printed is
            // the best frame's, but the allocation count is the last frame's, when storage set up
            // by the earlier frames already exists.
            const long before = gAllocations.load();
            const double t0 = kit::threadCpuMs();
            for (const EntityPose& pose : poses) renderer->drawEntity(projection, camera, "zombie", pose);
            whole = std::min(whole, kit::threadCpuMs() - t0);
            allocations = gAllocations.load() - before;
            gltest::finishGpu();
        }
        std::printf("%3d entities, CPU per frame (best of %d): pose and bake %.0f us, uploads %.0f us, draw calls %.0f us; "
                    "whole drawEntity frame %.0f us, %ld allocations a frame\n",
                    count, frames, bake * 1e3, upload * 1e3, draw * 1e3, whole * 1e3, allocations);
    }
    // Frees the renderer's GL objects while the context is still alive; entry refers into the
    // renderer and must not be used after this.
    renderer.reset();
    return 0;
}

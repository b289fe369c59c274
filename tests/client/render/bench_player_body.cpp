// The player bodies' cost: CPU time per frame of 20 bodies in full armour with a cape drawn by
// PlayerBodyRenderer::render, with the posing (the model copies included), the bakes and the
// uploads of the same work measured apart; and the inventory preview rendered at GUI scale 4
// for a 50 x 70 rectangle.
//
//   bench_player_body        (needs a display: Xvfb and Mesa's llvmpipe)
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "client/render/player_body_renderer.h"
#include "client/render/player_preview.h"
#include "client/resources/resource_manager.h"
#include "tests/client/render/entity_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit_textures.h"
#include "tools/demo/demo_hud.h"

// Times the drawing of 20 posed player bodies twice in each of 50 frames: once through the
// renderer, then as a hand-made split into posing, baking and uploading whose three clocks run
// separately. Both passes read the same poses and camera, so the split can be set beside the
// whole. Each figure keeps its lowest value over the frames. A second part then times 30 preview
// images and reports their median and best. Any setup failure or an unexpected image width ends
// the run with exit code 1.
int main() {
    using namespace drovik;
    drovik::testing::EntityTempDir dir;
    drovik::testing::writeDemoEntities(dir.path());
    for (const auto& [path, bytes] : demo::demoHudFiles())
        if (path.find("/entity/player/") != std::string::npos)
            drovik::testing::writeEntityTestFile(dir.path() / "assets" / path, bytes);
    ResourceManager resources(dir.path() / "assets", {});

    // Made before the renderer, the cape texture and the raw GL calls below, which need a current
    // context. Being declared first, it is also destroyed after them.
    gltest::GlContext context(256, 256);
    std::string error;
    std::unique_ptr<PlayerBodyRenderer> renderer = PlayerBodyRenderer::create(resources, dir.path(), error);
    if (!renderer) {
        std::fprintf(stderr, "bench_player_body: %s\n", error.c_str());
        return 1;
    }
    const Texture cape(kit::solidImage(64, 32, {170, 30, 40, 255}), false);
    const Matrix4f projection = Matrix4f::perspective(1.2f, 1, 0.05f, 200);
    const std::array<double, 3> camera{0, 0, 0};
    std::vector<PlayerBodyPose> poses(20);
    for (size_t i = 0; i < poses.size(); ++i) {
        PlayerBodyPose& p = poses[i];
        // Five columns and four rows, because i / 5 divides as integers before the conversion:
        // body 7 stands at x = 7 % 5 - 2 = 0 and z = -4 - 1 = -5.
        p.position = {double(i % 5) - 2, 0, -4.0 - double(i / 5)};
        p.bodyYaw = float(i * 17);
        p.headYaw = 20, p.headPitch = -10;
        p.limbSwing = float(i), p.limbSwingAmount = 0.6f;
        p.attackTime = 0.3f;
        p.age = 100 + double(i);
        p.equipment = {"iron_helmet", "iron_chestplate", "iron_leggings", "leather_boots"};
        p.rightArmPose = ArmPose::Item;
        // The pose holds only a pointer, so the cape must outlive every render call that uses
        // these poses.
        p.capeTexture = &cape;
        p.capeLift = 6, p.capeForward = 20;
    }

    // The models the renderer copies for each body: the body, the four armour layers, the cape.
    std::vector<ModelPartTree> models;
    // The body has to come first: the posing below poses copies[0] and takes the other models'
    // part poses from it.
    for (const char* key : {"zuriredev:player#main", "zuriredev:player#helmet", "zuriredev:player#chestplate",
                            "zuriredev:player#leggings", "zuriredev:player#boots", "zuriredev:player#cape"}) {
        std::optional<ModelPartTree> m = loadEntityModel(dir.path(), key, error);
        if (!m) {
            std::fprintf(stderr, "bench_player_body: %s\n", error.c_str());
            return 1;
        }
        models.push_back(std::move(*m));
    }

    const int frames = 50;
    // Starting values far above any real time, so the first frame replaces them.
    double whole = 1e300, posing = 1e300, bake = 1e300, upload = 1e300;
    size_t vertexCount = 0;
    std::vector<ModelPartTree> copies(models.size());
    std::vector<EntityVertex> vertices;
    GLuint vao = 0, buffer = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &buffer);
    glEnable(GL_DEPTH_TEST);
    for (int f = 0; f < frames; ++f) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        double t0 = kit::threadCpuMs();
        for (const PlayerBodyPose& pose : poses) renderer->render(projection, camera, pose, nullptr);
        whole = std::min(whole, kit::threadCpuMs() - t0);
        // Waits outside the timed span, so this wait counts neither in the render figure nor in
        // the split that follows.
        gltest::finishGpu();

        // The same work apart: copies and poses, bakes, uploads.
        glBindVertexArray(vao);
        // Bound again every frame, since the array buffer binding is not part of the vertex array
        // and the renderer has run in between.
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        double p = 0, b = 0, u = 0;
        vertexCount = 0;
        for (const PlayerBodyPose& pose : poses) {
            t0 = kit::threadCpuMs();
            for (size_t m = 0; m < models.size(); ++m) copies[m] = models[m];
            posePlayerBody(copies[0], pose);
            // Armour and cape parts follow the body by name, among top-level children only; a part
            // with no namesake in the body keeps its own pose.
            for (size_t m = 1; m < copies.size(); ++m)
                for (ModelPartTree& child : copies[m].children)
                    if (const ModelPartTree* source = copies[0].findChild(child.name)) child.pose = source->pose;
            double t1 = kit::threadCpuMs();
            p += t1 - t0;
            // Computed between two clock readings, so its cost falls into none of the three parts.
            const PartTransform root = bodyRootTransform(pose, camera);
            for (const ModelPartTree& model : copies) {
                t0 = kit::threadCpuMs();
                // Clearing keeps the capacity, so later bakes seldom pay for growing the list.
                vertices.clear();
                bakeModelPart(model, PartTransform::identity(), root, pose.layers, vertices);
                t1 = kit::threadCpuMs();
                b += t1 - t0;
                // One upload for each model of each body, 20 x 6 = 120 a frame.
                glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(EntityVertex)), vertices.data(),
                             GL_STREAM_DRAW);
                u += kit::threadCpuMs() - t1;
                vertexCount += vertices.size();
            }
        }
        glBindVertexArray(0);
        // Each minimum is taken on its own, so the three may come from different frames.
        posing = std::min(posing, p);
        bake = std::min(bake, b);
        upload = std::min(upload, u);
        gltest::finishGpu();
    }
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vao);
    std::printf("20 bodies in full armour with a cape (%zu vertices a frame), CPU per frame (best of %d): "
                "render %.0f us; apart: posing %.0f us, bakes %.0f us, uploads %.0f us\n",
                vertexCount, frames, whole * 1e3, posing * 1e3, bake * 1e3, upload * 1e3);
    renderer.reset();

    std::unique_ptr<PlayerPreviewModel> model = loadPlayerModel(resources, dir.path(), error);
    if (!model) {
        std::fprintf(stderr, "bench_player_body: %s\n", error.c_str());
        return 1;
    }
    PlayerPreviewRequest request;
    // The rectangle is 76 - 26 = 50 wide and 78 - 8 = 70 high; at scale 4 that gives 200 x 280
    // pixels, the width checked after each render.
    request.x0 = 26, request.y0 = 8, request.x1 = 76, request.y1 = 78;
    request.pixelScale = 4;
    request.mouseX = 40, request.mouseY = 30;
    std::vector<double> times;
    for (int i = 0; i < 30; ++i) {
        request.age = double(i);
        const double t0 = kit::threadCpuMs();
        const Image image = renderPlayerPreview(*model, request);
        times.push_back(kit::threadCpuMs() - t0);
        if (image.width != 200) return 1;
    }
    std::sort(times.begin(), times.end());
    // With 30 sorted times, index 15 is the upper of the two middle values and index 0 the
    // fastest.
    std::printf("renderPlayerPreview of 50 x 70 at scale 4 (200 x 280 pixels): %.2f ms median, %.2f ms best\n",
                times[times.size() / 2], times[0]);
    return 0;
}

#pragma once
// Helpers of the world renderer's job tests: a renderer over the demo models whose jobs are
// recorded with their priorities and run on demand, and hand-built chunks and light.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE

#include "client/data/block_registry.h"
#include "client/render/world/world_renderer.h"
#include "tests/client/render/blocks/mesh_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik::jobtest {

struct RecordedJob {
    float priority = 0;
    std::function<void()> run;
};

// A chunk of stone in sections 0..3 (heights -64..-1), sections above empty; with light when asked.
inline std::shared_ptr<Chunk> stoneChunk(bool lit) {
    auto chunk = std::make_shared<Chunk>();
    for (int s = 0; s < 4; ++s) chunk->sections[size_t(s)] = uniformSection(commonBlocks().stone);
    if (lit) {
        auto light = std::make_shared<ChunkLight>();
        light->skyUniform.fill(15);
        chunk->light = light;
    }
    return chunk;
}

class RecordedRenderer : public gltest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        meshtest::demoModels();  // publishes the kit registry before any chunk is made
        renderer = std::make_unique<WorldRenderer>(meshtest::demoModels(), 1, kFallbackFlat, 1);
        renderer->jobSink = [this](float priority, std::function<void()> job) {
            jobs.push_back({priority, std::move(job)});
        };
    }
    void TearDown() override {
        renderer.reset();
        GlTest::TearDown();
    }
    // Runs every recorded job in submission order; jobs they submit are recorded for later.
    void runJobs() {
        std::vector<RecordedJob> now = std::move(jobs);
        jobs.clear();
        for (auto& job : now) job.run();
    }
    std::vector<float> priorities() const {
        std::vector<float> out;
        for (const auto& job : jobs) out.push_back(job.priority);
        return out;
    }
    // Installs hand-built chunks at every position of the square |dx|, |dz| <= radius.
    void installSquare(int radius, bool lit) {
        for (int dz = -radius; dz <= radius; ++dz)
            for (int dx = -radius; dx <= radius; ++dx) renderer->installChunk(ChunkPos{dx, dz}, stoneChunk(lit));
    }

    std::unique_ptr<WorldRenderer> renderer;
    std::vector<RecordedJob> jobs;
};

}  // namespace drovik::jobtest

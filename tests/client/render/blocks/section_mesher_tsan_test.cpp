// Eight threads mesh the same snapshots through one block models provider, whose render records
// are built on first request while the others read them; every thread gets the one-thread result.
#include "client/render/blocks/section_mesher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/client/render/blocks/mesh_test_support.h"

namespace drovik {
namespace {

using namespace meshtest;

// Builds a small world, cuts it into section snapshots and has threads mesh them in differing
// orders through one BlockModels. Each thread fills its own result list, and the main thread
// meshes the same snapshots after the join to get the expected geometry. That order matters:
// meshing the expected results first would build the render records before the threads could race
// for them.
TEST(SectionMesherThreads, EightThreadsMeshSharedSnapshots) {
    const BlockRegistry& registry = kitRegistry();
    kit::MeshScene scene;
    kit::addHillsWithCaves(scene, registry, 0, 0, 1, 1, 7);
    kit::addForest(scene, registry, 2, 0, 3, 1, 3);
    kit::addWaterPool(scene, registry, 0, 2, 1, 3);
    const World world = scene.build();
    std::vector<MeshSnapshot> snaps;
    std::vector<std::array<int, 3>> where;
    for (int cz = 0; cz <= 3; ++cz)
        for (int cx = 0; cx <= 3; ++cx)
            for (int s = sectionOf(32); s <= sectionOf(80); ++s) {
                snaps.push_back(snapshotSections(world, cx, s, cz));
                where.push_back({cx, s, cz});
            }

    // A fresh provider: the threads race to build its records.
    const auto folder = kit::freshFolder("mesher-threads");
    for (const auto& [path, text] : demo::demoModelFiles()) kit::writeTextFile(folder / "assets" / path, text);
    for (const auto& [path, bytes] : demo::demoTextureFiles()) kit::writeTextFile(folder / "assets" / path, bytes);
    ResourceManager resources(folder / "assets", {});
    BlockModels models(resources, registry);

    constexpr int kThreads = 8;
    // The outer vector is sized here and not resized later, so each thread writes only to its own
    // element and needs no lock.
    std::vector<std::vector<SectionGeometry>> results(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // The threads wait for one another so that their first requests to the provider
            // overlap.
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            results[size_t(t)].resize(snaps.size());
            for (size_t i = 0; i < snaps.size(); ++i) {
                // Odd threads walk the list backwards and even ones start t * 5 places in and
                // wrap, so thread 2 begins at snapshot 10. Either way each index comes up once and
                // no result slot stays empty.
                const size_t k = t % 2 ? snaps.size() - 1 - i : (i + size_t(t) * 5) % snaps.size();
                const auto& w = where[k];
                results[size_t(t)][k] = meshSection(snaps[k], models, w[0] * 16, (w[1] - 4) * 16, w[2] * 16,
                                                    MeshOptions{t % 4 != 3, true, false});
            }
        });
    for (auto& t : threads) t.join();

    size_t quads = 0;
    for (size_t k = 0; k < snaps.size(); ++k) {
        const auto& w = where[k];
        const SectionGeometry one = meshSection(snaps[k], models, w[0] * 16, (w[1] - 4) * 16, w[2] * 16, {});
        const SectionGeometry flat = meshSection(snaps[k], models, w[0] * 16, (w[1] - 4) * 16, w[2] * 16, {false, true, false});
        quads += quadCount(one);
        for (int t = 0; t < kThreads; ++t) {
            // Threads 3 and 7 meshed with the first option off, so they are held against flat.
            const SectionGeometry& expected = t % 4 != 3 ? one : flat;
            EXPECT_EQ(results[size_t(t)][k].vertices, expected.vertices) << "thread " << t << " section " << k;
            EXPECT_EQ(results[size_t(t)][k].facings, expected.facings);
            EXPECT_EQ(results[size_t(t)][k].faceConnectivity, expected.faceConnectivity);
        }
    }
    // Without this, empty geometry from every call would compare equal and pass.
    EXPECT_GT(quads, 1000u);
}

}  // namespace
}  // namespace drovik

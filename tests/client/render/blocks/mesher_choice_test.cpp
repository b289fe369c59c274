// Weighted model choices and random offsets against the JDK: a helper beside these tests
// (oracle/WeightedChoice.java, compiled by the build with the other Java oracles and run by
// worldgen's oracle.h) seeds java.util.Random with the position hash and draws from each part's
// weights in turn.
#include "client/render/blocks/section_mesher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "tests/client/render/blocks/mesh_test_support.h"
#include "tests/client/worldgen/oracle.h"

namespace drovik {
namespace {

using namespace meshtest;

// Every state draws nothing except one, whose parts have the given weights; choice i of part p
// is a small up-facing quad of texture layer 100 * p + i.
class ChoiceProvider : public BlockRenderProvider {
public:
    ChoiceProvider(Block state, const std::vector<std::vector<int>>& weights) : state_(state) {
        model_.kind = RenderKind::Model;
        for (size_t p = 0; p < weights.size(); ++p) {
            RenderPart part;
            for (size_t i = 0; i < weights[p].size(); ++i) {
                ModelQuad q;
                const float corners[4][3] = {{0, 0.5f, 0}, {0, 0.5f, 1}, {1, 0.5f, 1}, {1, 0.5f, 0}};
                std::memcpy(q.pos, corners, sizeof corners);
                q.layer = uint16_t(100 * p + i);
                q.facing = Face::Up;
                q.axisAligned = 1;
                q.ambientOcclusion = 0;
                part.choices.push_back({std::make_shared<const std::vector<ModelQuad>>(1, q), weights[p][i]});
                part.totalWeight += weights[p][i];
            }
            model_.parts.push_back(std::move(part));
        }
    }
    const StateRenderInfo& renderInfo(uint16_t state) override { return state == state_ ? model_ : none_; }

private:
    Block state_;
    StateRenderInfo model_, none_;
};

TEST(MesherChoices, WeightedChoicesMatchTheJdk) {
    // Part 1 has one choice (no draw); part 3's bound 2^30 + 1 makes nextInt reject and draw again
    // about half the time; part 2 is a power of two.
    const std::vector<std::vector<int>> weights = {{3, 1, 5, 2}, {7}, {4, 4}, {1 << 30, 1}, {1, 1, 1, 1, 1, 1, 1}};
    const Block state = kitState("stone");
    ChoiceProvider provider(state, weights);

    // Cells of two sections, one of them at negative coordinates.
    struct Placed {
        int chunkX, section, chunkZ;
    };
    const Placed sections[] = {{0, sectionOf(64), 0}, {-3, 1, -2}};
    std::vector<std::string> args;
    std::vector<std::vector<int>> chosen;
    for (const Placed& s : sections) {
        kit::MeshScene scene;
        scene.loadChunk(s.chunkX, s.chunkZ);
        const int baseY = (s.section - 4) * 16;
        std::vector<std::array<int, 3>> cells;
        for (int i = 0; i < 40; ++i) {
            const int x = (i * 7) % 16, y = (i * 5) % 16, z = (i * 11 + i / 16) % 16;
            if (scene.get(s.chunkX * 16 + x, baseY + y, s.chunkZ * 16 + z)) continue;
            scene.set(s.chunkX * 16 + x, baseY + y, s.chunkZ * 16 + z, state);
        }
        const SectionGeometry g = meshAt(scene.build(), s.chunkX, s.section, s.chunkZ, {}, &provider);
        // Each block draws one quad per part, in part order; blocks in y, z, x order.
        std::map<std::array<int, 3>, std::vector<int>> byCell;
        for (const Quad& q : quadsOf(g)) {
            const std::array<int, 3> cell = {s.chunkX * 16 + int(q.lo(0)), baseY + int(q.lo(1)), s.chunkZ * 16 + int(q.lo(2))};
            byCell[cell].push_back(q.v[0].layer);
        }
        for (const auto& [cell, layers] : byCell) {
            ASSERT_EQ(layers.size(), weights.size());
            std::ostringstream line;
            line << cell[0] << ' ' << cell[1] << ' ' << cell[2];
            std::vector<int> picks;
            for (size_t p = 0; p < weights.size(); ++p) {
                line << ' ';
                for (size_t i = 0; i < weights[p].size(); ++i) line << (i ? "," : "") << weights[p][i];
                EXPECT_EQ(layers[p] / 100, int(p));
                picks.push_back(layers[p] % 100);
            }
            args.push_back(line.str());
            chosen.push_back(picks);
        }
    }
    ASSERT_GE(args.size(), 60u);
    DROVIK_JAVA_CLASS_ORACLE(lines, "WeightedChoice", args);
    ASSERT_EQ(lines.size(), args.size());
    std::set<int> seenFirst;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        std::vector<int> expected(weights.size());
        for (int& e : expected) in >> e;
        EXPECT_EQ(chosen[i], expected) << args[i];
        seenFirst.insert(chosen[i][0]);
    }
    EXPECT_EQ(seenFirst.size(), 4u) << "the table reaches every choice of the first part";
}

TEST(MesherChoices, RandomOffsetsMatchTheJdk) {
    const Block poppy = kitState("poppy");
    const ModelQuad& model = demoModels().renderInfo(poppy).parts.at(0).choices.at(0).quads->at(0);
    const std::array<int, 3> positions[] = {{0, 64, 0}, {1, 64, 0}, {-1, 70, -1}, {-30001, 64, 12345}, {17, -60, -900}};
    std::vector<std::string> args;
    for (const auto& p : positions) args.push_back(std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]));
    DROVIK_JAVA_CLASS_ORACLE(lines, "WeightedChoice", args);
    ASSERT_EQ(lines.size(), std::size(positions));
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& p = positions[i];
        SCOPED_TRACE(lines[i]);
        double dx = 0, dz = 0;
        std::istringstream(lines[i]) >> dx >> dz;
        kit::MeshScene scene;
        scene.loadChunk(p[0] >> 4, p[2] >> 4);
        scene.set(p[0], p[1], p[2], poppy);
        const auto quads = quadsOf(meshAt(scene.build(), p[0] >> 4, sectionOf(p[1]), p[2] >> 4));
        ASSERT_FALSE(quads.empty());
        const int lx = p[0] & 15, ly = p[1] & 15, lz = p[2] & 15;
        EXPECT_NEAR(quads[0].pos[0][0], model.pos[0][0] + lx + dx, 0.51 / 1024);
        EXPECT_NEAR(quads[0].pos[0][1], model.pos[0][1] + ly, 0.51 / 1024);
        EXPECT_NEAR(quads[0].pos[0][2], model.pos[0][2] + lz + dz, 0.51 / 1024);
    }
}

}  // namespace
}  // namespace drovik

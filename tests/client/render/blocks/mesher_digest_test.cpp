// The section mesher's whole output on wide scenes, held to digests of the results the mesher
// gave before its inner work was rewritten for speed: every vertex byte, the facing bytes, the
// face connectivity and the leaves flag of each section, under every option. A change that moves
// one vertex, reorders two quads or flips one connectivity bit changes a digest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "client/render/blocks/section_mesher.h"
#include "tests/client/render/blocks/mesh_test_support.h"

namespace drovik {
namespace {

using namespace meshtest;

// The demo tree's models over the kit's registry, a provider of the test's own: texture layers
// are numbered in the order records are first asked for, so the shared one would number them
// by whichever tests ran before.
BlockModels& digestModels() {
    static BlockModels* models = newDemoModels("mesher-digest");
    return *models;
}

// FNV-1a over bytes.
struct Digest {
    uint64_t h = 0xcbf29ce484222325ULL;
    void add(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ULL;
    }
    template <class T>
    void value(const T& v) {
        add(&v, sizeof v);
    }
};

void addGeometry(Digest& d, const SectionGeometry& g) {
    for (size_t layer = 0; layer < 3; ++layer) {
        d.value(g.vertices[layer].size());
        for (const SectionVertex& v : g.vertices[layer]) {
            // Field by field: the struct's bytes are all fields, but say so rather than rely on it.
            const int16_t shorts[6] = {v.x, v.y, v.z, v.layer, v.u, v.v};
            const uint8_t bytes[8] = {v.red, v.green, v.blue, v.shade, v.sky, v.block, v.face, v.zero};
            d.add(shorts, sizeof shorts);
            d.add(bytes, sizeof bytes);
        }
        d.add(g.facings[layer].data(), g.facings[layer].size());
    }
    d.value(g.faceConnectivity);
    d.value(uint8_t(g.leavesDependent));
}

// Random blocks of every kind the mesher draws apart (cubes, cut-out and same-block cubes,
// models with and without random offsets, water, waterlogged models, lava) over the 3 x 3
// chunks around chunk (0, 0) and three sections, some light by hand, the light of one chunk
// left out and one corner chunk not loaded.
void addRandomBlocks(kit::MeshScene& scene, uint32_t seed) {
    static const char* const kNames[] = {"air",         "air",          "air",   "stone",      "stone", "dirt",
                                         "grass_block", "glass",        "oak_leaves", "water", "water[level=5]",
                                         "lava",        "poppy",        "oak_stairs[waterlogged=true]",
                                         "oak_slab[type=bottom]",       "oak_slab[type=top]",  "lava[level=9]"};
    std::vector<Block> palette;
    for (const char* name : kNames) palette.push_back(kitState(name));
    uint64_t s = seed * 0x9E3779B97F4A7C15ULL + 1;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    for (int cz = -1; cz <= 1; ++cz)
        for (int cx = -1; cx <= 1; ++cx) scene.loadChunk(cx, cz);
    for (int y = 44; y < 84; ++y)
        for (int z = -16; z < 32; ++z)
            for (int x = -16; x < 32; ++x) {
                const uint64_t r = next();
                // Denser below, so that full-cube faces merge and cubes hide each other.
                const size_t pick = y < 60 && r % 3 != 0 ? 3 + (r >> 8) % 4 : (r >> 8) % palette.size();
                scene.set(x, y, z, palette[pick]);
                if ((r >> 20) % 5 == 0) scene.setLight(x, y, z, int(r >> 24) & 15, int(r >> 28) & 15);
            }
    scene.dropLight(1, 0);
    scene.unloadChunk(-1, 1);
}

struct Case {
    const char* name;
    std::function<void(kit::MeshScene&)> build;
    int yLow, yHigh;
    // The output as it is, and with the merged faces cut by a fan from corner 0 as before
    // (setMesherCornerFans): the cut changed from that fan, whose triangles along corner 0's own
    // edges had no area and left pinholes beside them, to triangles that all have area; nothing
    // else changed, which the second digest, the mesher's before the change, holds.
    uint64_t digest, cornerFanDigest;
};

// The scenes of the digests, each with its digest.
std::vector<Case> digestCases() {
    return {
        {"hills with caves", [](kit::MeshScene& s) { kit::addHillsWithCaves(s, kitRegistry(), -1, -1, 2, 2, 11); },
         40, 79, 0xf78099c3dd0edf98ULL, 0xf817adcf490ddfd0ULL},
        {"forest", [](kit::MeshScene& s) { kit::addForest(s, kitRegistry(), -1, -1, 2, 2, 5); }, 48, 79,
         0x173642e17006e6eULL, 0x9b49c1d0866d2c2eULL},
        {"water pool", [](kit::MeshScene& s) { kit::addWaterPool(s, kitRegistry(), -1, -1, 2, 2); }, 48, 79,
         0x9b102b52e611e4e5ULL, 0x91094183a5ddf965ULL},
        {"terraces",
         [](kit::MeshScene& s) {
             for (int cz = -1; cz <= 2; ++cz)
                 for (int cx = -1; cx <= 2; ++cx) s.loadChunk(cx, cz);
             kit::addMergeTerraces(s, kitRegistry());
         },
         48, 79, 0xb7b02d9a0024ae67ULL, 0x425f82c8af5aa9c7ULL},
        {"lit spots",
         [](kit::MeshScene& s) {
             for (int cz = -1; cz <= 2; ++cz)
                 for (int cx = -1; cx <= 2; ++cx) s.loadChunk(cx, cz);
             kit::addLitSpotsOnASlab(s, kitRegistry());
         },
         48, 79, 0x7b192a0291708b0fULL, 0x90f84069973a3747ULL},
        {"random blocks 1", [](kit::MeshScene& s) { addRandomBlocks(s, 1); }, 48, 79, 0xe4e3ebc1bf8796f0ULL, 0xab81ff3147e53330ULL},
        {"random blocks 2", [](kit::MeshScene& s) { addRandomBlocks(s, 2); }, 48, 79, 0x8c37c3f72ac89384ULL, 0x3dfdbe51fb1ac544ULL},
    };
}

// The option sets every scene is meshed under: smooth light on and off; leaves opaque, and cut
// out far from the centre.
constexpr MeshOptions kOptionSets[] = {MeshOptions{true, true, false}, MeshOptions{false, true, false},
                                       MeshOptions{true, false, false}, MeshOptions{true, true, true}};

TEST(MesherDigest, TheOutputIsUnchanged) {
    const std::vector<Case> cases = digestCases();
    for (const bool cornerFans : {false, true}) {
        setMesherCornerFans(cornerFans);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (cornerFans ? ", fans from corner 0" : ""));
            kit::MeshScene scene;
            c.build(scene);
            const World world = scene.build();
            Digest d;
            size_t quads = 0;
            for (const MeshOptions options : kOptionSets)
                for (int cz = 0; cz <= 1; ++cz)
                    for (int cx = 0; cx <= 1; ++cx)
                        for (int section = sectionOf(c.yLow); section <= sectionOf(c.yHigh); ++section) {
                            const SectionGeometry g = meshAt(world, cx, section, cz, options, &digestModels());
                            addGeometry(d, g);
                            quads += g.facings[0].size() + g.facings[1].size() + g.facings[2].size();
                        }
            EXPECT_GT(quads, 1000u);
            EXPECT_EQ(d.h, cornerFans ? c.cornerFanDigest : c.digest) << std::hex << "0x" << d.h;
        }
    }
    setMesherCornerFans(false);
}

// The section in storage form `mode` (Index8 or Direct), or as it is when it has more states
// than that form holds.
SectionPtr inForm(const SectionPtr& section, uint8_t mode) {
    if (!section || section->mode == mode || section->mode == SectionData::Direct) return section;
    auto out = std::make_shared<SectionData>();
    out->mode = mode;
    out->data = std::make_unique<uint8_t[]>(SectionData::dataBytes(mode));
    std::vector<Block> palette = section->mode == SectionData::Single ? std::vector<Block>{section->value} : section->palette;
    if (mode == SectionData::Index8) {
        if (palette.size() < 2) palette.push_back(Block(palette[0] + 1));  // an entry met nowhere
        out->palette = palette;
    }
    for (int i = 0; i < kSectionVolume; ++i) {
        const Block b = section->get(i);
        if (mode == SectionData::Index8) {
            out->data[size_t(i)] = uint8_t(std::find(palette.begin(), palette.end(), b) - palette.begin());
        } else {
            out->data[size_t(2 * i)] = uint8_t(b);
            out->data[size_t(2 * i + 1)] = uint8_t(b >> 8);
        }
    }
    out->value = out->mode == SectionData::Index8 ? palette[0] : Block(0);
    return out;
}

// Sections stored in another form mesh to the same bytes: the mesher reads each form apart (and
// the 4-bit rows both by byte shuffles and a cell at a time).
TEST(MesherDigest, EveryStorageFormMeshesTheSame) {
    static BlockModels* models = newDemoModels("mesher-forms");
    const BlockRegistry& registry = kitRegistry();
    const Case cases[] = {
        {"hills with caves", [&](kit::MeshScene& s) { kit::addHillsWithCaves(s, registry, -1, -1, 2, 2, 11); }, 40, 63, 0},
        {"random blocks 1", [](kit::MeshScene& s) { addRandomBlocks(s, 1); }, 48, 79, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::MeshScene scene;
        c.build(scene);
        const World world = scene.build();
        int converted = 0;
        for (int cz = 0; cz <= 1; ++cz)
            for (int cx = 0; cx <= 1; ++cx)
                for (int section = sectionOf(c.yLow); section <= sectionOf(c.yHigh); ++section) {
                    const MeshSnapshot snap = snapshotSections(world, cx, section, cz);
                    const SectionGeometry want = meshSection(snap, *models, cx * 16, (section - 4) * 16, cz * 16, {});
                    // Index4 here: the packed sections as they are, their rows read a cell at a
                    // time instead of by byte shuffles.
                    for (const uint8_t mode : {SectionData::Index4, SectionData::Index8, SectionData::Direct}) {
                        SCOPED_TRACE(int(mode));
                        MeshSnapshot other = snap;
                        if (mode != SectionData::Index4)
                            for (SectionPtr& s : other.sections) {
                                const SectionPtr before = s;
                                s = inForm(s, mode);
                                converted += s != before;
                            }
                        setMesherByteShuffles(mode != SectionData::Index4);
                        const SectionGeometry got = meshSection(other, *models, cx * 16, (section - 4) * 16, cz * 16, {});
                        setMesherByteShuffles(true);
                        for (size_t layer = 0; layer < 3; ++layer) {
                            ASSERT_EQ(got.vertices[layer].size(), want.vertices[layer].size()) << layer;
                            EXPECT_TRUE(want.vertices[layer].empty() ||
                                        std::memcmp(got.vertices[layer].data(), want.vertices[layer].data(),
                                                    want.vertices[layer].size() * sizeof(SectionVertex)) == 0)
                                << layer;
                            EXPECT_EQ(got.facings[layer], want.facings[layer]) << layer;
                        }
                        EXPECT_EQ(got.faceConnectivity, want.faceConnectivity);
                        EXPECT_EQ(got.leavesDependent, want.leavesDependent);
                    }
                }
        EXPECT_GT(converted, 100);
    }
}

// The mesher hands packing each quad's box of layers 0 and 1 (cube faces' from whole blocks,
// fans' and models' from their vertices): every one is what pieceBox finds from the quad, and
// the upload packed with them is the one packed without.
TEST(MesherDigest, TheQuadsBoxesArePieceBoxes) {
    size_t quads = 0;
    for (const Case& c : digestCases()) {
        SCOPED_TRACE(c.name);
        kit::MeshScene scene;
        c.build(scene);
        const World world = scene.build();
        for (const MeshOptions options : kOptionSets)
            for (int cz = 0; cz <= 1; ++cz)
                for (int cx = 0; cx <= 1; ++cx)
                    for (int section = sectionOf(c.yLow); section <= sectionOf(c.yHigh); ++section) {
                        SectionGeometry g = meshAt(world, cx, section, cz, options, &digestModels());
                        for (size_t layer = 0; layer < 2; ++layer) {
                            const std::vector<uint16_t>& boxes = g.boxes[layer];
                            ASSERT_EQ(boxes.size() * 4, g.vertices[layer].size()) << layer;
                            for (size_t q = 0; q < boxes.size(); ++q)
                                ASSERT_EQ(int(boxes[q]), int(pieceBox(&g.vertices[layer][q * 4])))
                                    << "layer " << layer << " quad " << q << " section " << section;
                            quads += boxes.size();
                        }
                        SectionUpload with, without;
                        sectionMeshUpload(with, g);
                        for (auto& boxes : g.boxes) boxes.clear();
                        sectionMeshUpload(without, g);
                        EXPECT_EQ(with.vertices, without.vertices);
                        EXPECT_EQ(with.groupCounts, without.groupCounts);
                        EXPECT_EQ(with.pieces, without.pieces);
                    }
    }
    EXPECT_GT(quads, 10000u);
}

}  // namespace
}  // namespace drovik

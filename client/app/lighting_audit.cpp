/*
 * Finds out which model blocks get uneven corner light from smooth lighting. One small world
 * serves the whole run: each block overwrites the last in the test cell, then the chunk is lit and
 * the section meshed twice, in that order, since the mesh has to show the light of the block now
 * in place. The quads inside the cell are counted for each mesh, and the counts are kept as
 * entries. The report then sorts the entries by those counts and by whether the model asks for
 * ambient occlusion.
 */
#include "client/app/lighting_audit.h"

#include <memory>

#include "client/app/core/shared_tables.h"
#include "client/data/block_registry.h"
#include "client/render/blocks/block_models.h"
#include "client/render/blocks/section_mesher.h"
#include "client/render/world/world_renderer.h"
#include "client/world/chunk_light.h"
#include "client/world/section.h"
#include "client/world/world.h"

namespace drovik {

namespace {

// The cell lies in chunk 0,0, directly on the floor: four layers from y -64 fill -64 to -61, so
// -60 is the first free one.
constexpr int kTestX = 8, kTestY = -60, kTestZ = 8;
constexpr int kBaseY = -64;

// Whether the state's model asks for ambient occlusion: a plain cube does; a model when any of
// its quads does.
bool modelUsesAo(const StateRenderInfo& info) {
    if (info.kind == RenderKind::Cube) return true;
    for (const RenderPart& part : info.parts)
        for (const WeightedQuads& choice : part.choices)
            if (choice.quads)
                for (const ModelQuad& q : *choice.quads)
                    if (q.ambientOcclusion) return true;
    return false;
}

// Counts the quads of the mesh strictly inside the test cell: all of them, and those whose
// corners 1-3 differ from corner 0 in light or shade.
void countCellQuads(const SectionGeometry& mesh, int& quads, int& differing) {
    // Both counts are reset here, so the caller's old values do not matter.
    quads = differing = 0;
    for (const SectionVertexList& layer : mesh.vertices)
        for (size_t q = 0; q + 4 <= layer.size(); q += 4) {
            const SectionVertex* v = &layer[q];
            double x = 0, y = 0, z = 0;
            for (int i = 0; i < 4; ++i) {
                x += v[i].x;
                y += v[i].y;
                z += v[i].z;
            }
            // Vertex positions are in 1/1024 of a block, counted from the section's corner. Four x
            // values adding up to 34816 give 34816 / 4 / 1024 = 8.5, the middle of the cell; y
            // also needs the section's base added.
            x = x / 4 / 1024.0;
            y = y / 4 / 1024.0 + kBaseY;
            z = z / 4 / 1024.0;
            // The quad's centre is tested, not its corners. The margin leaves out faces lying on
            // the cell's border, such as the side of the column at x 7, whose centre has x = 8.0.
            // A full cube's own faces drop out the same way.
            if (!(x > kTestX + 0.001 && x < kTestX + 0.999 && z > kTestZ + 0.001 && z < kTestZ + 0.999 &&
                  y > kTestY + 0.001 && y < kTestY + 0.999))
                continue;
            ++quads;
            bool differ = false;
            // Comparing with corner 0 is enough: if the other three equal it, all four are equal.
            for (int i = 1; i < 4; ++i)
                if (v[i].sky != v[0].sky || v[i].block != v[0].block || v[i].shade != v[0].shade) differ = true;
            if (differ) ++differing;
        }
}

}  // namespace

// Returns 1 only when the block data cannot be read. Blocks that come out flat or vary with smooth
// lighting off do not change the result; they show in the report alone.
int runLightingAudit(const ResourceManager& resources, const std::filesystem::path& dataFolder,
                     const std::filesystem::path& cacheFolder, std::FILE* out) {
    // 1, 2. The block data and models.
    std::string error;
    std::shared_ptr<BlockRegistry> registry = BlockRegistry::loadFromGameData(dataFolder, cacheFolder, error);
    if (!registry) {
        std::fprintf(out, "[audit] cannot read the block data: %s\n", error.c_str());
        return 1;
    }
    setBlockRegistry(registry);
    BlockModels models(resources, *registry);

    // 3, 4. Nine chunks sharing a floor of four stone layers; three stone columns by the test
    // position.
    const Block stone = commonBlocks().stone;
    DenseSection dense;
    fillSectionLayers(dense, 0, 4, stone);
    const SectionPtr floor = DenseSection::pack(dense);
    World world;
    // Chunk 0,0 gets all eight neighbours, and the nine share one packed floor section.
    for (int cz = -1; cz <= 1; ++cz)
        for (int cx = -1; cx <= 1; ++cx) {
            auto chunk = std::make_shared<Chunk>();
            chunk->sections[0] = floor;
            world.chunks[ChunkPos{cx, cz}] = std::move(chunk);
        }
    // The columns stand on the -x side, the +z side and the diagonal between them, two blocks
    // high. The +x and -z sides stay open, so corners near the stone can come out darker than
    // those away from it.
    for (const auto& [x, z] : {std::pair{7, 8}, std::pair{8, 9}, std::pair{7, 9}}) {
        world.setBlock(x, kTestY, z, stone);
        world.setBlock(x, kTestY + 1, z, stone);
    }

    std::vector<LightingAuditEntry> entries;
    LightInput lightInput;
    for (const BlockType& block : registry->blocks) {
        // 1. Blocks drawn by a model, neither air nor liquid.
        const Block state = block.defaultState;
        const uint16_t flags = registry->stateInfo(state).flags;
        if ((flags & (BlockStateFlag::Air | BlockStateFlag::Liquid)) || !(flags & BlockStateFlag::ModelShape)) continue;
        // 2, 3. Placed and lit.
        world.setBlock(kTestX, kTestY, kTestZ, state);
        Chunk* centre = world.findChunk(ChunkPos{0, 0});
        snapshotLightInput(lightInput, world, 0, 0);
        // Computed anew for each block, after it is placed and before the section snapshot below;
        // otherwise the light would still be that of the block before it.
        centre->light = computeChunkLight(lightInput, *registry);
        // 4. The model.
        const StateRenderInfo& info = models.renderInfo(state);
        if (info.kind == RenderKind::None) continue;
        LightingAuditEntry entry;
        entry.name = block.name;
        entry.modelUsesAo = modelUsesAo(info);
        // 5, 6. Meshed with smooth lighting on, then off.
        int offQuads = 0;
        // Both passes mesh the same world and differ only in ambientOcclusion. The entry keeps the
        // quad count of the smooth pass; the other pass's count goes to offQuads and is not used.
        // A block with no quad inside the cell gets no entry.
        for (const bool smooth : {true, false}) {
            MeshOptions options;
            options.ambientOcclusion = smooth;
            options.cutoutLeaves = true;
            options.far = false;
            const SectionGeometry mesh = meshSection(snapshotSections(world, 0, 0, 0), models, 0, kBaseY, 0, options);
            if (smooth)
                countCellQuads(mesh, entry.quads, entry.cornersDiffer);
            else
                countCellQuads(mesh, offQuads, entry.variesWhenOff);
        }
        // 7.
        if (entry.quads > 0) entries.push_back(std::move(entry));
    }
    writeLightingAuditReport(entries, out);
    return 0;
}

// Each entry falls into exactly one of three groups, so the three printed counts add up to the
// number of entries.
void writeLightingAuditReport(const std::vector<LightingAuditEntry>& entries, std::FILE* out) {
    int smooth = 0, flatByModel = 0;
    // These point into `entries`, which stays unchanged throughout the report.
    std::vector<const LightingAuditEntry*> notSmooth, varies;
    std::string flatNames;
    for (const LightingAuditEntry& e : entries) {
        // One uneven quad is enough: a block with 6 quads of which 1 differs counts as smooth.
        if (e.cornersDiffer > 0) {
            ++smooth;
        } else if (!e.modelUsesAo) {
            ++flatByModel;
            // Each name brings its own leading space, so the last line's format has none after the
            // colon.
            flatNames += " " + e.name;
        } else {
            notSmooth.push_back(&e);
        }
        // Tested apart from the grouping above, so a block can be listed here whichever group it
        // is in.
        if (e.variesWhenOff > 0) varies.push_back(&e);
    }
    std::fprintf(out, "[audit] %zu blocks meshed beside two pillars of stone\n", entries.size());
    std::fprintf(out,
                 "[audit] smooth (corners differ): %d; flat because their model says \"ambientocclusion\": false: %d; "
                 "NOT smooth though they should be: %zu\n",
                 smooth, flatByModel, notSmooth.size());
    if (!varies.empty()) {
        std::fprintf(out, "[audit] BUG: these vary with Smooth Lighting OFF:");
        for (const LightingAuditEntry* e : varies) std::fprintf(out, " %s", e->name.c_str());
        std::fprintf(out, "\n");
    }
    for (const LightingAuditEntry* e : notSmooth) std::fprintf(out, "[audit]   not smooth: %s (%d quads)\n", e->name.c_str(), e->quads);
    std::fprintf(out, "[audit] flat by their model:%s\n", flatNames.c_str());
}

}  // namespace drovik

// The lighting audit over the kit's blocks with models of our own (a stone cube, a bottom slab, a
// cross plant and an inner box whose model turns ambient occlusion off), its report's groups and
// lines, an unreadable block registry, and the real program's "--audit-lighting" on the demo
// tree without any display.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "client/app/core/shared_tables.h"
#include "client/app/lighting_audit.h"
#include "client/data/block_registry.h"
#include "client/resources/resource_manager.h"
#include "tests/client/app/client_run.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_models.h"

namespace drovik {
namespace {

// The report written into a memory stream.
struct Report {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* file = open_memstream(&data, &size);
    ~Report() {
        std::fclose(file);
        std::free(data);
    }
    std::string text() {
        std::fflush(file);
        return std::string(data, size);
    }
};

std::string faces(const char* texture, bool cull) {
    std::string out;
    for (const char* face : {"down", "up", "north", "south", "west", "east"}) {
        if (!out.empty()) out += ", ";
        out += std::string("\"") + face + "\": {\"texture\": \"" + texture + "\"" +
               (cull ? std::string(", \"cullface\": \"") + face + "\"" : "") + "}";
    }
    return "{" + out + "}";
}

class LightingAudit : public ::testing::Test {
protected:
    void SetUp() override { savedBlocks_ = sharedBlockRegistry(); }
    void TearDown() override { setBlockRegistry(savedBlocks_); }
    std::shared_ptr<BlockRegistry> savedBlocks_;
};

TEST_F(LightingAudit, TheKitsModelBlocks) {
    const auto data = kit::freshFolder("audit-data");
    kit::writeDataFolder(data);
    const auto assets = kit::freshFolder("audit-assets");
    kit::ModelFixture models(assets);
    models.model("block/stone", R"({"elements": [{"from": [0, 0, 0], "to": [16, 16, 16], "faces": )" +
                                    faces("block/stone", true) + "}]}");
    models.blockstate("stone", R"({"variants": {"": {"model": "block/stone"}}})");
    models.model("block/oak_slab", R"({"elements": [{"from": [0, 0, 0], "to": [16, 8, 16], "faces": )" +
                                       faces("block/oak_planks", false) + "}]}");
    models.blockstate("oak_slab", R"({"variants": {"type=bottom": {"model": "block/oak_slab"}}})");
    models.model("block/dandelion", R"({"elements": [
        {"from": [0.8, 0, 8], "to": [15.2, 16, 8], "rotation": {"origin": [8, 8, 8], "axis": "y", "angle": 45},
         "faces": {"north": {"texture": "block/dandelion"}, "south": {"texture": "block/dandelion"}}},
        {"from": [8, 0, 0.8], "to": [8, 16, 15.2], "rotation": {"origin": [8, 8, 8], "axis": "y", "angle": 45},
         "faces": {"west": {"texture": "block/dandelion"}, "east": {"texture": "block/dandelion"}}}]})");
    models.blockstate("dandelion", R"({"variants": {"": {"model": "block/dandelion"}}})");
    models.model("block/glowstone", R"({"ambientocclusion": false, "elements": [{"from": [2, 2, 2], "to": [14, 14, 14], "faces": )" +
                                        faces("block/glowstone", false) + "}]}");
    models.blockstate("glowstone", R"({"variants": {"": {"model": "block/glowstone"}}})");

    ResourceManager resources(assets, ResourceSourceList{});
    Report report;
    ASSERT_EQ(runLightingAudit(resources, data, kit::freshFolder("audit-cache"), report.file), 0);
    const std::string text = report.text();
    // Stone's quads lie on its cell's faces: the slab (its top at half height), the cross plant
    // (smooth beside the pillars) and the inner box are listed, the box flat by its model.
    EXPECT_EQ(text,
              "[audit] 3 blocks meshed beside two pillars of stone\n"
              "[audit] smooth (corners differ): 2; flat because their model says \"ambientocclusion\": false: 1; NOT "
              "smooth though they should be: 0\n"
              "[audit] flat by their model: glowstone\n");
}

TEST_F(LightingAudit, TheReportsGroupsAndLines) {
    std::vector<LightingAuditEntry> entries = {
        {"slab", 2, 2, 0, true},    {"odd", 4, 0, 3, true},   {"box", 6, 0, 0, false},
        {"cross", 4, 0, 0, true},   {"also_odd", 1, 1, 1, true},
    };
    Report report;
    writeLightingAuditReport(entries, report.file);
    EXPECT_EQ(report.text(),
              "[audit] 5 blocks meshed beside two pillars of stone\n"
              "[audit] smooth (corners differ): 2; flat because their model says \"ambientocclusion\": false: 1; NOT "
              "smooth though they should be: 2\n"
              "[audit] BUG: these vary with Smooth Lighting OFF: odd also_odd\n"
              "[audit]   not smooth: odd (4 quads)\n"
              "[audit]   not smooth: cross (4 quads)\n"
              "[audit] flat by their model: box\n");
    // Nothing to report: no "not smooth" lines, and the flat line is still there.
    Report empty;
    writeLightingAuditReport({}, empty.file);
    EXPECT_EQ(empty.text(),
              "[audit] 0 blocks meshed beside two pillars of stone\n"
              "[audit] smooth (corners differ): 0; flat because their model says \"ambientocclusion\": false: 0; NOT "
              "smooth though they should be: 0\n"
              "[audit] flat by their model:\n");
}

TEST_F(LightingAudit, AnUnreadableRegistryFails) {
    const auto data = kit::freshFolder("audit-empty");
    ResourceManager resources(kit::freshFolder("audit-empty-assets"), ResourceSourceList{});
    Report report;
    EXPECT_EQ(runLightingAudit(resources, data, kit::freshFolder("audit-empty-cache"), report.file), 1);
    EXPECT_EQ(report.text().rfind("[audit] cannot read the block data: ", 0), 0u) << report.text();
}

// The program: on the demo tree, with no display at all, the report and exit status 0.
class LightingAuditRun : public runtest::ClientRun {};

TEST_F(LightingAuditRun, TheProgramReportsWithoutAWindow) {
    const runtest::RunResult r = client("--audit-lighting", "DISPLAY=");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[audit] smooth (corners differ): "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[audit] flat by their model:"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace drovik

// Finished programs recounted by a second implementation (oracle/density_recount.py): from a dump
// of the nodes, the index pool and the roots, python3 derives every node's use count, the cached
// and interpolation flags, the plans and the node-to-plan table on its own, and reports each
// difference. Run on the kit's whole overworld router and on a small program whose counts are
// known by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "client/worldgen/density_compiler.h"
#include "tests/client/worldgen/density_fixtures.h"
#include "tests/client/worldgen/oracle.h"
#include "tests/kit/kit.h"

namespace drovik::worldgen {
namespace {

using namespace density_test;

std::string joined(const std::vector<int32_t>& values) {
    std::string out;
    for (int32_t v : values) oracle::appendItem(out, ' ', std::to_string(v));
    return out;
}

void dump(const DensityProgram& p, const std::vector<int32_t>& roots, const std::filesystem::path& path) {
    std::ofstream out(path);
    for (size_t i = 0; i < p.nodes.size(); ++i) {
        const DensityNode& n = p.nodes[i];
        out << "node " << i << ' ' << int(n.op) << ' ' << n.in0 << ' ' << n.in1 << ' ' << n.in2 << ' ' << n.i0 << ' '
            << n.i1 << ' ' << n.i2 << ' ' << n.i3 << ' ' << int(n.cached) << ' ' << int(n.hasInterpolated) << '\n';
    }
    out << "pool " << joined(p.indexPool) << '\n';
    out << "roots " << joined(roots) << '\n';
    for (const DensityPlan& plan : p.plans)
        out << "plan " << plan.root << " | " << joined(plan.order) << " | " << joined(plan.interpolated) << '\n';
    out << "planof " << joined(p.planOfNode) << '\n';
}

// The recount's use counts; every difference it reports is a failure.
std::vector<std::string> recount(const DensityProgram& p, const std::vector<int32_t>& roots) {
    const auto file = kit::freshFolder("density-dump") / "program.txt";
    dump(p, roots, file);
    std::string why;
    const auto lines = oracle::python("density_recount.py", {file.string()}, why);
    EXPECT_FALSE(lines.empty()) << why;
    for (const std::string& line : lines)
        if (line.rfind("mismatch", 0) == 0) ADD_FAILURE() << line;
    return lines;
}

TEST(DensityRecount, KitRouterProgram) {
    JsonValue settings;
    std::string error;
    ASSERT_TRUE(loadJsonFile(kitWorldgen() / "noise_settings" / "overworld.json", settings, error)) << error;
    const auto c = kitCompiler();
    for (const char* section : {"noise_router", "aquifers"}) {
        const JsonValue* outputs = settings.find(section);
        ASSERT_NE(outputs, nullptr) << section;
        for (const JsonMember& m : outputs->members) ASSERT_GE(addRootValue(*c, m.value), 0) << m.key << ": " << c->error();
    }
    // Extra roots by name, one of them an inner node of the router and one listed twice.
    for (const char* name : {"overworld/offset", "overworld/caves/cheese", "overworld/offset"})
        ASSERT_GE(c->addRootByName(name), 0) << name << ": " << c->error();
    const std::vector<int32_t> roots = c->roots;
    const auto holder = c->finish();
    ASSERT_NE(holder, nullptr) << c->error();
    const DensityProgram& p = *holder->program;
    // The kit's router is meant to exercise every kind of plan: shared inner nodes, interpolated
    // inputs that the walk enters, and roots seen twice.
    size_t cached = 0;
    for (const DensityNode& n : p.nodes) cached += n.cached;
    EXPECT_GT(cached, 5u);
    EXPECT_LT(p.plans.size(), roots.size());
    bool walked = false;
    for (const DensityPlan& plan : p.plans) walked = walked || !plan.interpolated.empty();
    EXPECT_TRUE(walked);
    const auto lines = recount(p, roots);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.size(), 1u) << "the recount found differences";
}

TEST(DensityRecount, HandCountedProgram) {
    const auto c = kitCompiler();
    const char* g = R"({"type": "gradient", "axis": "x", "from_coordinate": 0, "to_coordinate": 8, "from_value": 0, "to_value": 1})";
    const std::string absG = std::string(R"({"type": "abs", "input": )") + g + "}";
    const int32_t sum =
        compileText(*c, R"({"type": "add", "left": )" + absG + R"(, "right": {"type": "square", "input": )" + g + "}}");
    const int32_t doubled = compileText(*c, R"({"type": "mul", "left": 2, "right": )" + absG + "}");
    const int32_t gradient = compileText(*c, g);
    const int32_t select = compileText(
        *c, std::string(R"({"type": "interval_select", "input": )") + g + R"(, "thresholds": [0.5], "functions": [)" + absG + ", 3]}");
    ASSERT_GE(select, 0) << c->error();
    const int32_t abs = nodeAt(*c, sum).in0;
    const int32_t square = nodeAt(*c, sum).in1;
    const int32_t two = compileText(*c, "2");
    const int32_t three = compileText(*c, "3");
    // The constants were added as roots just now only to learn their indices: drop those roots.
    c->roots.resize(4);
    const std::vector<int32_t> roots = c->roots;
    EXPECT_EQ(roots, std::vector<int32_t>({sum, doubled, gradient, select}));
    // By hand: the gradient is read by abs, square and the selection, and is a root; abs by the
    // add, the (folded) multiplication and the selection's candidates; the constant 2 was folded
    // into the multiplication, so nothing reads its node; 3 is a candidate of the selection.
    std::vector<int> uses(c->program->nodes.size(), 0);
    uses[static_cast<size_t>(gradient)] = 4;
    uses[static_cast<size_t>(abs)] = 3;
    uses[static_cast<size_t>(square)] = 1;
    uses[static_cast<size_t>(sum)] = 1;
    uses[static_cast<size_t>(doubled)] = 1;
    uses[static_cast<size_t>(select)] = 1;
    uses[static_cast<size_t>(two)] = 0;
    uses[static_cast<size_t>(three)] = 1;
    EXPECT_EQ(uses.size(), 8u) << "the program holds another node than the eight counted";
    const auto holder = c->finish();
    ASSERT_NE(holder, nullptr);
    const auto lines = recount(*holder->program, roots);
    ASSERT_FALSE(lines.empty());
    std::string line = "uses";
    for (int u : uses) line += " " + std::to_string(u);
    EXPECT_EQ(lines.front(), line);
    const auto& nodes = holder->program->nodes;
    EXPECT_EQ(nodes[static_cast<size_t>(gradient)].cached, 1);
    EXPECT_EQ(nodes[static_cast<size_t>(abs)].cached, 1);
    EXPECT_EQ(nodes[static_cast<size_t>(square)].cached, 0);
    EXPECT_EQ(nodes[static_cast<size_t>(three)].cached, 0);
}

}  // namespace
}  // namespace drovik::worldgen

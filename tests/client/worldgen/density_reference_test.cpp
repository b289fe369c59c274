// References between density files: one compilation per name, cycles, namespaces, unreadable
// files and names that would leave the folder; the nesting bound across objects and references;
// router outputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "client/worldgen/density_compiler.h"
#include "tests/client/worldgen/density_fixtures.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_density.h"

namespace fs = std::filesystem;

namespace drovik::worldgen {
namespace {

using namespace density_test;

// A compiler over a kit tree of its own, whose files the test may change.
struct OwnTree {
    fs::path worldgen;
    std::shared_ptr<const RandomState> state;

    explicit OwnTree(const std::string& name)
        : worldgen(kit::writeWorldgenFolder(kit::freshFolder(name)).worldgenFolder),
          state(std::make_shared<const RandomState>(42, worldgen, false)) {}
    std::unique_ptr<DensityCompiler> compiler() const { return DensityCompiler::create(state); }
    fs::path file(const std::string& name) const { return worldgen / "density_function" / (name + ".json"); }
};

TEST(DensityReferences, CyclesNameTheKeyMetTwice) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"edge/a", "density function 'edge/a' refers to itself"},
        {"zuriredev:edge/b", "density function 'edge/b' refers to itself"},
        {"edge/self", "density function 'edge/self' refers to itself"},
    };
    for (const auto& [name, message] : cases) {
        const auto c = kitCompiler();
        EXPECT_EQ(c->addRootByName(name), -1) << name;
        EXPECT_EQ(c->error(), message) << name;
        EXPECT_TRUE(c->inProgress.empty()) << name;
        EXPECT_TRUE(c->referenceMap.empty()) << name;
        EXPECT_TRUE(c->roots.empty()) << name;
        EXPECT_EQ(c->depth, 0) << name;
    }
    // Inline, the cycle is met the same way.
    const auto c = kitCompiler();
    EXPECT_EQ(compileText(*c, R"({"type": "add", "left": 1, "right": "edge/b"})"), -1);
    EXPECT_EQ(c->error(), "density function 'edge/b' refers to itself");
}

TEST(DensityReferences, NamespacesOfNames) {
    const auto c = kitCompiler();
    EXPECT_EQ(c->addRootByName("other:foo"), -1);
    EXPECT_EQ(c->error(), "density function 'other:foo': only the zuriredev namespace is supported");
    // Inside a file, the name is reported as written there.
    const auto viaFile = kitCompiler();
    EXPECT_EQ(viaFile->addRootByName("edge/foreign"), -1);
    EXPECT_EQ(viaFile->error(), "density function 'other:foo': only the zuriredev namespace is supported");
    EXPECT_TRUE(viaFile->inProgress.empty());
    // A colon after our namespace is part of the key.
    const auto colon = kitCompiler();
    EXPECT_EQ(colon->addRootByName("zuriredev:edge:foo"), -1);
    EXPECT_EQ(colon->error(), "cannot open " + (kitWorldgen() / "density_function" / "edge:foo.json").string());
}

TEST(DensityReferences, ANameIsCompiledOnceAndGivesOneIndex) {
    const OwnTree tree("density-once");
    const auto c = tree.compiler();
    const int32_t a = c->addRootByName("zuriredev:edge/foo");
    ASSERT_GE(a, 0) << c->error();
    const size_t nodes = c->program->nodes.size();
    // The file is not read again: removing it changes nothing.
    fs::remove(tree.file("edge/foo"));
    EXPECT_EQ(c->addRootByName("edge/foo"), a);
    EXPECT_EQ(compileText(*c, R"({"type": "cache", "input": "zuriredev:edge/foo"})"), a);
    EXPECT_EQ(c->program->nodes.size(), nodes);
    EXPECT_EQ(c->roots, std::vector<int32_t>({a, a, a}));
    EXPECT_EQ(c->referenceMap.size(), 1u);
    EXPECT_EQ(c->referenceMap.begin()->first, "edge/foo");
    EXPECT_EQ(c->error(), "");
    // Another compiler reads the folder afresh.
    const auto d = tree.compiler();
    EXPECT_EQ(d->addRootByName("edge/foo"), -1);
    EXPECT_EQ(d->error(), "cannot open " + tree.file("edge/foo").string());
}

TEST(DensityReferences, SharedFilesAreReadOncePerRouter) {
    const auto c = kitCompiler();
    // The offset spline reads continents, erosion and the folded ridges; the shift files are
    // shared by all three noises.
    ASSERT_GE(c->addRootByName("overworld/offset"), 0) << c->error();
    for (const char* key : {"overworld/offset", "overworld/continents", "overworld/erosion", "overworld/ridges",
                            "overworld/ridges_folded", "shift_x", "shift_z"})
        EXPECT_EQ(c->referenceMap.count(key), 1u) << key;
    EXPECT_EQ(c->referenceMap.size(), 7u);
    // continentalness, erosion, ridge and offset (the shifts' noise), each once.
    EXPECT_EQ(c->program->noises.size(), 4u);
    EXPECT_EQ(c->noiseMap.size(), 4u);
}

TEST(DensityReferences, UnreadableFilesAndNamesOutsideTheFolder) {
    const OwnTree tree("density-files");
    kit::writeTextFile(tree.file("broken/trailing"), "{\"type\": \"abs\", \"input\": 1} 2");
    kit::writeTextFile(tree.file("broken/refers_missing"), "{\"type\": \"abs\", \"input\": \"broken/nothing\"}");
    const std::string outside = "': the name leads outside the density_function folder";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"broken/nothing", "cannot open " + tree.file("broken/nothing").string()},
        {"broken/refers_missing", "cannot open " + tree.file("broken/nothing").string()},
        {"../noise/surface", "density function '../noise/surface" + outside},
        {"zuriredev:edge/../../x", "density function 'edge/../../x" + outside},
        {"/etc/passwd", "density function '/etc/passwd" + outside},
        {"edge\\..\\..\\x", "density function 'edge\\..\\..\\x" + outside},
    };
    for (const auto& [name, message] : cases) {
        const auto c = tree.compiler();
        EXPECT_EQ(c->addRootByName(name), -1) << name;
        EXPECT_EQ(c->error(), message) << name;
        EXPECT_TRUE(c->inProgress.empty()) << name;
    }
    // A malformed file: its path, then the parser's message.
    const auto c = tree.compiler();
    EXPECT_EQ(c->addRootByName("broken/trailing"), -1);
    const std::string prefix = tree.file("broken/trailing").string() + ": ";
    EXPECT_EQ(c->error().rfind(prefix, 0), 0u) << c->error();
    EXPECT_GT(c->error().size(), prefix.size());

    // A failed name is not remembered: once the file exists it compiles (the first error stays).
    const auto again = tree.compiler();
    EXPECT_EQ(again->addRootByName("broken/later"), -1);
    kit::writeTextFile(tree.file("broken/later"), "0.25\n");
    EXPECT_GE(again->addRootByName("broken/later"), 0);
    EXPECT_EQ(again->error(), "cannot open " + tree.file("broken/later").string());
    EXPECT_EQ(again->finish(), nullptr);
}

TEST(DensityReferences, NestingCountsObjectsAndReferencesTogether) {
    // A file's value starts at level 1 when it is a root by name, at level 2 behind a reference.
    const std::vector<std::pair<std::string, bool>> byName = {{"edge/deep_96", true}, {"edge/deep_97", false}};
    for (const auto& [name, accepted] : byName) {
        const auto c = kitCompiler();
        EXPECT_EQ(c->addRootByName(name) >= 0, accepted) << name;
        EXPECT_EQ(c->error(), accepted ? "" : "density function nesting too deep") << name;
        EXPECT_EQ(c->depth, 0);
    }
    const std::vector<std::pair<std::string, bool>> inlineValues = {
        {kit::nestedDensity(96), true},
        {kit::nestedDensity(97), false},
        {"\"edge/deep_96\"", false},
        {"{\"type\": \"cache\", \"input\": " + kit::nestedDensity(95) + "}", true},
        {"{\"type\": \"cache\", \"input\": " + kit::nestedDensity(96) + "}", false},
    };
    for (const auto& [text, accepted] : inlineValues) {
        const auto c = kitCompiler();
        EXPECT_EQ(compileText(*c, text) >= 0, accepted) << text.substr(0, 60);
        EXPECT_EQ(c->error(), accepted ? "" : "density function nesting too deep");
        EXPECT_EQ(c->depth, 0);
    }
    // 96 levels: 95 abs nodes over the constant.
    const auto c = kitCompiler();
    const int32_t root = c->addRootByName("edge/deep_96");
    ASSERT_GE(root, 0);
    EXPECT_EQ(c->program->nodes.size(), 96u);
    EXPECT_EQ(root, 95);
}

// A file compiled once is shared by every later reference, at any depth, so the nesting bound
// does not bound the chain evaluation goes down: files that each wrap the one before (in abs
// levels, or in nested splines whose innermost coordinate names it), each reached first from
// wide interval selections, chained 90 levels a file. Past kMaxDensityHeight levels the compile is
// refused (a thousand files overflowed the stack at the first evaluation); below it they evaluate.
TEST(DensityReferences, SharedReferencesChainAtMostTheHeightBound) {
    const OwnTree tree("density_chain");
    const auto absFile = [](const std::string& inner) {
        std::string text;
        for (int i = 0; i < 90; ++i) text += R"({"type": "abs", "input": )";
        return text + '"' + inner + '"' + std::string(90, '}');
    };
    const auto splineFile = [](const std::string& inner) {
        std::string text = R"({"type": "spline", "spline": )";
        for (int i = 1; i < 90; ++i) text += R"({"coordinate": 1, "points": [{"location": 0, "derivative": 0, "value": )";
        text += R"({"coordinate": ")" + inner + R"(", "points": [{"location": 0, "derivative": 1, "value": 0}]})";
        for (int i = 1; i < 90; ++i) text += "}]}";
        return text + "}";
    };
    kit::writeTextFile(tree.file("chain/base"),
                       R"({"type": "gradient", "axis": "x", "from_coordinate": 0, "to_coordinate": 16, "from_value": 0, "to_value": -16})");
    const struct {
        const char* kind;
        int files;
        bool accepted;  // 1 + 90 levels a file: 11 files 991, 12 files 1081
    } cases[] = {{"abs", 11, true}, {"abs", 12, false}, {"abs", 1000, false}, {"spline", 11, true}, {"spline", 12, false},
                 {"spline", 400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " x " + std::to_string(c.files));
        const std::string prefix = std::string("chain/") + c.kind;
        // Selections of at most 100 functions each inside one of them, in file order; the last
        // function of each is chosen (the input is above every threshold).
        const auto selection = [](const std::vector<std::string>& functions) {
            std::string thresholds, list;
            for (size_t k = 0; k < functions.size(); ++k) {
                if (k) thresholds += k > 1 ? ", 0" : "0";
                list += (k ? ", " : "") + functions[k];
            }
            return R"({"type": "interval_select", "input": 1, "thresholds": [)" + thresholds + R"(], "functions": [)" +
                   list + "]}";
        };
        std::vector<std::string> groups, group;
        for (int k = 1; k <= c.files; ++k) {
            const std::string inner = k == 1 ? "chain/base" : prefix + std::to_string(k - 1);
            kit::writeTextFile(tree.file(prefix + std::to_string(k)),
                               *c.kind == 'a' ? absFile(inner) : splineFile(inner));
            group.push_back('"' + prefix + std::to_string(k) + '"');
            if (group.size() == 100 || k == c.files) groups.push_back(selection(std::exchange(group, {})));
        }
        const auto compiler = tree.compiler();
        const int32_t root = compileText(*compiler, selection(groups));
        if (!c.accepted) {
            EXPECT_EQ(root, -1);
            EXPECT_EQ(compiler->error(), "density functions chain more than 1024 levels through their references");
            EXPECT_EQ(compiler->finish(), nullptr);
            continue;
        }
        ASSERT_GE(root, 0) << compiler->error();
        const auto holder = compiler->finish();
        ASSERT_TRUE(holder);
        // abs(x gradient) down the chain; each spline level adds its coordinate (0 beside the
        // innermost one's, whose derivative 1 passes the gradient on).
        EXPECT_EQ(densityHandle(holder.get(), root).evaluateAt(8, 0, 0), *c.kind == 'a' ? 8.0f : -8.0f);
    }
}

TEST(DensityReferences, RouterOutputs) {
    const auto c = kitCompiler();
    std::string loader = "earlier text";
    int32_t out = -1;
    EXPECT_TRUE(compileRouterOutput(loader, *c, nullptr, "noise_router.depth", out) == false);
    EXPECT_EQ(loader, "noise settings: noise_router.depth missing");
    EXPECT_EQ(out, -1);

    const JsonValue good = json(R"("overworld/depth")");
    EXPECT_TRUE(compileRouterOutput(loader, *c, &good, "noise_router.depth", out));
    EXPECT_GE(out, 0);
    EXPECT_EQ(c->roots, std::vector<int32_t>({out}));
    EXPECT_EQ(loader, "noise settings: noise_router.depth missing");  // success leaves it alone

    // A failing output replaces the loader's text with the label and the compiler's first error.
    const JsonValue bad = json(R"({"type": "add", "left": 1})");
    EXPECT_FALSE(compileRouterOutput(loader, *c, &bad, "noise_router.final_density", out));
    EXPECT_EQ(out, -1);
    EXPECT_EQ(loader, "noise_router.final_density: add: 'right' missing");
    const JsonValue worse = json(R"({"type": "nope"})");
    EXPECT_FALSE(compileRouterOutput(loader, *c, &worse, "aquifers.barrier", out));
    EXPECT_EQ(loader, "aquifers.barrier: add: 'right' missing");
}

}  // namespace
}  // namespace drovik::worldgen

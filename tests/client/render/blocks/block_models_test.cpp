// The block models provider's render records: variant and multipart selection, weights, the
// full-cube test, the name rules (tints, same-block culling, leaves), fluids, the redstone
// wire's colours, and the quads and default tints built from them.
#include "client/app/core/json_budget.h"
#include "client/render/blocks/block_models.h"

#include <gtest/gtest.h>

#include "tests/client/render/blocks/provider_test_support.h"

namespace drovik {
namespace {

using modeltest::ProviderPack;
using modeltest::TestBlock;
using modeltest::testRegistry;
using modeltest::testState;

const BlockProperty kFacing{"facing", {"north", "south", "west", "east"}};
// Needed wherever a block below spells out its flags: a state without it draws nothing even with a
// good blockstate file, as FlagsThatDrawNothing checks.
constexpr uint16_t kModel = BlockStateFlag::ModelShape;

// A full block whose faces name the textures block/<prefix>_<face>, every face culled by itself;
// `upExtras` go into the up face, `elementExtras` into the element.
std::string cubeElement(const std::string& prefix, const std::string& upExtras = "", const std::string& elementExtras = "") {
    std::string faces;
    for (const char* face : {"down", "up", "north", "south", "west", "east"}) {
        if (!faces.empty()) faces += ", ";
        // The extras are pasted in as raw JSON. `upExtras` follows the cullface, so it has to
        // begin with a comma; `elementExtras` stands before "from", so it has to end with one.
        faces += std::string("\"") + face + "\": {\"texture\": \"block/" + prefix + "_" + face + "\", \"cullface\": \"" + face +
                 "\"" + (std::string(face) == "up" ? upExtras : "") + "}";
    }
    // Some tests below cut or swap pieces of this text by searching for their exact spelling, such
    // as "[16, 16, 16]", so a change of spacing here breaks those edits.
    return "{" + elementExtras + R"("from": [0, 0, 0], "to": [16, 16, 16], "faces": {)" + faces + "}}";
}

std::string cubeModel(const std::string& prefix, const std::string& upExtras = "") {
    return R"({"elements": [)" + cubeElement(prefix, upExtras) + "]}";
}

TEST(BlockModelsRecords, StateIdsBeyondTheRegistryReadStateZero) {
    auto registry = testRegistry({{"stone"}});
    ProviderPack pack;
    BlockModels& models = pack.provider(*registry);
    const StateRenderInfo& zero = models.renderInfo(0);
    // The registry's size is the first id past its end and 0xFFFF the largest an id can hold.
    // Comparing addresses shows that both get the record of state 0 itself, not an equal copy,
    // which is also why a single record has been built at the end.
    EXPECT_EQ(&models.renderInfo(uint16_t(registry->states.size())), &zero);
    EXPECT_EQ(&models.renderInfo(0xFFFF), &zero);
    EXPECT_EQ(zero.kind, RenderKind::None);  // air
    EXPECT_EQ(models.builtRecordCount(), 1u);
}

TEST(BlockModelsRecords, VariantAndMultipartSelection) {
    auto registry = testRegistry({{"chooser", kModel, {kFacing}},
                                  {"weighted"},
                                  {"parts", kModel, {kFacing}},
                                  {"no_file"},
                                  {"not_object"},
                                  {"no_match", kModel, {kFacing}},
                                  {"lost_model"}});
    ProviderPack pack;
    pack.models.model("block/a", cubeModel("a"));
    pack.models.model("block/b", cubeModel("b"));
    // The post has one face and the side has two, so the number of quads tells which of them was
    // chosen.
    pack.models.model("block/post", R"({"elements": [{"from": [6, 0, 6], "to": [10, 16, 10], "faces": {"up": {"texture": "block/p"}}}]})");
    pack.models.model("block/side", R"({"elements": [{"from": [6, 0, 0], "to": [10, 8, 6], "faces": {"north": {"texture": "block/p"}, "up": {"texture": "block/p"}}}]})");
    // The empty key sorts first and matches every state.
    pack.models.blockstate("chooser", R"({"variants": {"facing=north": {"model": "block/b"}, "": {"model": "block/a"}}})");
    // The first choice names no weight and counts as 1, so the total is 1 + 3 = 4.
    pack.models.blockstate("weighted", R"({"variants": {"": [{"model": "block/a"}, {"model": "block/b", "weight": 3}]}})");
    // The post has no condition and is in each state. North and east add the side, south adds a
    // weighted pair (1 + 2 = 3), and west matches neither condition and keeps the post alone.
    pack.models.blockstate("parts", R"({"multipart": [
        {"apply": {"model": "block/post"}},
        {"when": {"facing": "north|east"}, "apply": {"model": "block/side"}},
        {"when": {"facing": "south"}, "apply": [{"model": "block/side", "y": 180}, {"model": "block/side", "y": 90, "weight": 2}]}]})");
    pack.models.rawFile("zuriredev/blockstates/not_object.json", "[1, 2]");
    // "up" is not among the values of kFacing, so no state of this block can match the only key.
    pack.models.blockstate("no_match", R"({"variants": {"facing=up": {"model": "block/a"}}})");
    pack.models.blockstate("lost_model", R"({"variants": {"": {"model": "block/gone"}}})");
    BlockModels& models = pack.provider(*registry);

    // North fits both keys and so proves that the order decides; east fits the empty key alone.
    for (const char* facing : {"north", "east"}) {
        const StateRenderInfo& r = models.renderInfo(testState(*registry, std::string("chooser[facing=") + facing + "]"));
        ASSERT_EQ(r.parts.size(), 1u);
        // The bakes are shared, so the handle in the record can be compared with a fresh request
        // for the same model and rotation, without going through the quads.
        EXPECT_EQ(r.parts[0].choices[0].quads, models.bakeQuadsLocked("block/a", 0, 0, false)) << facing;
    }

    const StateRenderInfo& weighted = models.renderInfo(testState(*registry, "weighted"));
    ASSERT_EQ(weighted.parts.size(), 1u);
    ASSERT_EQ(weighted.parts[0].choices.size(), 2u);
    EXPECT_EQ(weighted.parts[0].choices[0].weight, 1);
    EXPECT_EQ(weighted.parts[0].choices[1].weight, 3);
    EXPECT_EQ(weighted.parts[0].totalWeight, 4);
    EXPECT_EQ(weighted.parts[0].choices[1].quads, models.bakeQuadsLocked("block/b", 0, 0, false));
    EXPECT_EQ(weighted.kind, RenderKind::Model);  // two choices: never a cube

    struct PartCase {
        const char* facing;
        size_t parts;
        std::vector<int> weights;  // total weight of each part
    };
    // Each case lists the total weight per part in file order: south has the post with 1, then the
    // pair with 3.
    for (const PartCase& c : {PartCase{"north", 2, {1, 1}}, PartCase{"west", 1, {1}}, PartCase{"south", 2, {1, 3}}}) {
        const StateRenderInfo& r = models.renderInfo(testState(*registry, std::string("parts[facing=") + c.facing + "]"));
        SCOPED_TRACE(c.facing);
        EXPECT_EQ(r.kind, RenderKind::Model);
        ASSERT_EQ(r.parts.size(), c.parts);
        for (size_t p = 0; p < c.parts; ++p) EXPECT_EQ(r.parts[p].totalWeight, c.weights[p]);
    }
    const StateRenderInfo& south = models.renderInfo(testState(*registry, "parts[facing=south]"));
    // The order of choices in the file is kept, so index 1 is the one turned by 90; the rotation
    // about y is the third argument of the bake.
    EXPECT_EQ(south.parts[1].choices[1].quads, models.bakeQuadsLocked("block/side", 0, 90, false));

    // No file, a file that holds a list instead of an object, and no matching variant all end the
    // same way: kind None with no parts. This differs from a missing model, checked next, which is
    // drawn.
    for (const char* silent : {"no_file", "not_object", "no_match[facing=west]"}) {
        const StateRenderInfo& r = models.renderInfo(testState(*registry, silent));
        EXPECT_EQ(r.kind, RenderKind::None) << silent;
        EXPECT_TRUE(r.parts.empty()) << silent;
    }
    // A model that cannot be loaded is still a choice: the missing-texture cube.
    const StateRenderInfo& lost = models.renderInfo(testState(*registry, "lost_model"));
    EXPECT_EQ(lost.kind, RenderKind::Cube);
    ASSERT_EQ(lost.parts.size(), 1u);
    EXPECT_EQ(models.stateQuads(testState(*registry, "lost_model")).size(), 6u);
}

TEST(BlockModelsRecords, ModelsThatCannotBeResolvedDrawTheMissingTextureCube) {
    auto registry = testRegistry({{"missing_file"}, {"broken_file"}, {"missing_parent"}, {"cyclic"}, {"chain_65"},
                                  {"chain_66"}, {"empty_on_purpose"}, {"one_choice_lost"}, {"lost_part", kModel, {kFacing}}});
    ProviderPack pack;
    pack.models.model("block/a", cubeModel("a"));
    pack.models.rawFile("zuriredev/models/block/broken.json", "{\"elements\": [");
    pack.models.model("block/orphan", R"({"parent": "block/nowhere", "textures": {"all": "block/a_up"}})");
    pack.models.model("block/loop_a", R"({"parent": "block/loop_b"})");
    // One link is written with the namespace and the other without, so the loop is noticed only if
    // both spellings count as the same model.
    pack.models.model("block/loop_b", R"({"parent": "zuriredev:block/loop_a"})");
    // Chains whose last model holds the cube: 65 models resolve, 66 go beyond the parents read.
    for (int length : {65, 66})
        for (int k = 0; k < length; ++k) {
            // The models are numbered from 0 and each names the next as its parent. chain65_0
            // reaches the cube in chain65_64 through 64 parents; chain66_0 would need 65, one more
            // than is followed.
            const std::string name = "block/chain" + std::to_string(length) + "_" + std::to_string(k);
            if (k + 1 == length) pack.models.model(name, cubeModel("a"));
            else pack.models.model(name, R"({"parent": "block/chain)" + std::to_string(length) + "_" + std::to_string(k + 1) + "\"}");
        }
    pack.models.model("block/nothing", R"({"elements": []})");
    pack.models.model("block/post", R"({"elements": [{"from": [6, 0, 6], "to": [10, 16, 10], "faces": {"up": {"texture": "block/p"}}}]})");
    const std::pair<const char*, const char*> states[] = {
        {"missing_file", "block/gone"}, {"broken_file", "block/broken"}, {"missing_parent", "block/orphan"},
        {"cyclic", "block/loop_a"},     {"chain_65", "block/chain65_0"},  {"chain_66", "block/chain66_0"},
        {"empty_on_purpose", "block/nothing"}};
    for (const auto& [block, model] : states)
        pack.models.blockstate(block, std::string(R"({"variants": {"": {"model": ")") + model + "\"}}}");
    // Neither choice has a weight, so both count 1 and the lost model must keep its place in the
    // list beside the good one.
    pack.models.blockstate("one_choice_lost", R"({"variants": {"": [{"model": "block/a"}, {"model": "block/gone"}]}})");
    pack.models.blockstate("lost_part", R"({"multipart": [{"apply": {"model": "block/post"}},
        {"when": {"facing": "north"}, "apply": {"model": "block/gone"}}]})");
    BlockModels& models = pack.provider(*registry);

    // Layer 0 is the missing texture, so any other layer on the top face shows that the cube at
    // the far end of the chain was reached.
    const uint16_t stoneLayer = models.renderInfo(testState(*registry, "chain_65")).faceLayer[Face::Up];
    EXPECT_NE(stoneLayer, 0);  // the 65-model chain is whole: its own texture
    for (const char* block : {"missing_file", "broken_file", "missing_parent", "cyclic", "chain_66"}) {
        const StateRenderInfo& r = models.renderInfo(testState(*registry, block));
        EXPECT_EQ(r.kind, RenderKind::Cube) << block;
        for (int f = 0; f < 6; ++f) EXPECT_EQ(r.faceLayer[f], 0) << block << " face " << f;  // missingno
        EXPECT_FALSE(drawsNothing(r)) << block;
    }
    // A model read whole that holds no element draws nothing; so it also hides nothing.
    const StateRenderInfo& empty = models.renderInfo(testState(*registry, "empty_on_purpose"));
    // The kind stays Model although there is nothing to draw, so the kind alone does not tell
    // whether a state is visible; drawsNothing does. Air gives the same answer through kind None.
    EXPECT_EQ(empty.kind, RenderKind::Model);
    EXPECT_TRUE(drawsNothing(empty));
    EXPECT_TRUE(drawsNothing(models.renderInfo(0)));  // air
    // Among weighted choices and parts only the lost one stands in.
    const StateRenderInfo& weighted = models.renderInfo(testState(*registry, "one_choice_lost"));
    ASSERT_EQ(weighted.parts.size(), 1u);
    ASSERT_EQ(weighted.parts[0].choices.size(), 2u);
    EXPECT_EQ(weighted.parts[0].choices[0].quads, models.bakeQuadsLocked("block/a", 0, 0, false));
    ASSERT_EQ(weighted.parts[0].choices[1].quads->size(), 6u);
    EXPECT_EQ((*weighted.parts[0].choices[1].quads)[0].layer, 0);
    const StateRenderInfo& parts = models.renderInfo(testState(*registry, "lost_part[facing=north]"));
    // The post comes first and the lost model second, as in the file. With two parts the state
    // cannot be a Cube, even though one of the parts is a full cube.
    EXPECT_EQ(parts.kind, RenderKind::Model);
    ASSERT_EQ(parts.parts.size(), 2u);
    EXPECT_EQ(parts.parts[1].choices[0].quads->size(), 6u);
}

// Each model refused or cut short says which file and why, once for all the bakes that read it.
TEST(BlockModelsRecords, RefusedModelsNameTheFileAndTheReasonOnce) {
    ProviderPack pack;
    pack.models.rawFile("zuriredev/models/block/broken.json", "{\"elements\": [");
    pack.models.rawFile("zuriredev/models/block/listed.json", "[1, 2]");
    pack.models.model("block/orphan", R"({"parent": "block/nowhere"})");
    pack.models.model("block/loop_a", R"({"parent": "block/loop_b"})");
    pack.models.model("block/loop_b", R"({"parent": "zuriredev:block/loop_a"})");
    pack.models.model("block/self", R"({"parent": "block/self"})");
    // deep0 has deep1 to deep64 as its 64 parents. The 65th, deep65, is named by deep64, so the
    // message expected below blames deep64.json and not the model that was asked for.
    for (int k = 0; k < 66; ++k)
        pack.models.model("block/deep" + std::to_string(k),
                          k == 65 ? cubeModel("a") : R"({"parent": "block/deep)" + std::to_string(k + 1) + "\"}");
    pack.models.model("block/numbered_parent", R"({"parent": 5})");
    pack.models.model("block/keyed_elements", R"({"elements": {"a": 1}})");
    pack.models.model("block/listed_textures", R"({"textures": ["block/a"], "elements": []})");
    pack.models.model("block/odd_members", R"({"display": "gui", "gui_light": 3, "ambientocclusion": "no", "elements": []})");
    pack.models.model("block/fine", cubeModel("a"));
    // Past a pack file's JSON budget: a million small values (2 MB of text), or nested too deep.
    std::string huge = R"({"elements": [)";
    // The loop writes as many zeros as the budget allows and the closing text adds one more, so
    // the list is over the limit whatever else is counted.
    for (uint64_t k = 0; k < kPackJsonBudget.values; ++k) huge += "0,";
    pack.models.rawFile("zuriredev/models/block/huge.json", huge + "0]}");
    // 600 nested lists, against a limit of 512 levels. The brackets are balanced, so the depth is
    // the only reason to refuse the file.
    pack.models.rawFile("zuriredev/models/block/deep.json",
                        R"({"elements": )" + std::string(600, '[') + std::string(600, ']') + "}");
    BlockModels& models = pack.provider();
    const std::string file = "block model zuriredev:models/block/";
    // For a loop, the blamed file is the one whose parent closes the ring: starting at loop_a,
    // that is loop_b. Odd members give one line each, so a single model can have several.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"block/broken", {file + "broken.json: not JSON"}},
        {"block/listed", {file + "listed.json: not a JSON object"}},
        {"block/huge", {file + "huge.json: holds more than 1048576 values"}},
        {"block/deep", {file + "deep.json: nests deeper than 512 arrays and objects"}},
        {"block/orphan", {file + "orphan.json: its parent block/nowhere is not found"}},
        {"block/loop_a", {file + "loop_b.json: its parent block/loop_a leads back to it"}},
        {"block/self", {file + "self.json: its parent block/self leads back to it"}},
        {"block/deep0", {file + "deep64.json: more than 64 parents"}},
        {"block/numbered_parent", {file + "numbered_parent.json: \"parent\" is not a text"}},
        {"block/keyed_elements", {file + "keyed_elements.json: \"elements\" is not a list"}},
        {"block/listed_textures", {file + "listed_textures.json: \"textures\" is not an object"}},
        {"block/odd_members",
         {file + "odd_members.json: \"display\" is not an object", file + "odd_members.json: \"gui_light\" is not a text",
          file + "odd_members.json: \"ambientocclusion\" is not true or false"}},
        {"block/fine", {}},
    };
    for (const auto& [model, lines] : cases) {
        // The log is not empty at this point: the test before this one also bakes models named
        // broken and loop_a. So the lines are counted before and after, and only the difference is
        // checked.
        std::vector<size_t> before;
        for (const std::string& line : lines) before.push_back(modeltest::logLinesWith(line));
        // Counts the lines about any block model, which catches a complaint that is not in the
        // list, such as a second message about a parent. For block/fine the count must not move at
        // all.
        const size_t anyBefore = modeltest::logLinesWith(file);
        models.bakeQuadsLocked(model, 0, 0, false);
        // The other rotation is a different bake of the same model, so this one is not simply the
        // first result handed back; the message must still appear just once.
        models.bakeQuadsLocked(model, 90, 0, false);
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(modeltest::logLinesWith(lines[i]), before[i] + 1) << lines[i];
        EXPECT_EQ(modeltest::logLinesWith(file), anyBefore + lines.size()) << model;
    }
}

// The three weights add up to 4294967299, which would wrap to 3 in 32 bits. The total stops at
// 2147483647 instead, the largest 32-bit signed value.
TEST(BlockModelsRecords, WeightsSaturate) {
    auto registry = testRegistry({{"heavy"}});
    ProviderPack pack;
    pack.models.model("block/a", cubeModel("a"));
    pack.models.blockstate("heavy", R"({"variants": {"": [{"model": "block/a", "weight": 2147483647},
        {"model": "block/a", "weight": 2147483647}, {"model": "block/a", "weight": 5}]}})");
    const StateRenderInfo& r = pack.provider(*registry).renderInfo(testState(*registry, "heavy"));
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0].totalWeight, 2147483647);
}

TEST(BlockModelsRecords, FullCubeTest) {
    struct Case {
        const char* name;
        std::string model;
        std::string variant;  // extra members of the variant
        uint8_t kind;
    };
    // East is the side left out. The five others are culled and cover their sides, so the count of
    // faces is all that keeps this from being a cube.
    const std::string culledFive = R"({"elements": [{"from": [0, 0, 0], "to": [16, 16, 16], "faces": {
        "down": {"texture": "block/c", "cullface": "down"}, "up": {"texture": "block/c", "cullface": "up"},
        "north": {"texture": "block/c", "cullface": "north"}, "south": {"texture": "block/c", "cullface": "south"},
        "west": {"texture": "block/c", "cullface": "west"}}}]})";
    std::string noCull = cubeModel("c");
    // If the text is not found, replace gets npos and throws, so a changed spelling in cubeElement
    // stops the test instead of leaving an unedited cube.
    noCull.replace(noCull.find(R"(, "cullface": "east")"), std::string(R"(, "cullface": "east")").size(), "");
    std::string shallow = cubeModel("c");
    // The box now ends at z = 15, so its south face lies inside the block and the faces around it
    // no longer cover their sides. 12 is the length of the text replaced.
    shallow.replace(shallow.find("[16, 16, 16]"), 12, "[16, 16, 15]");
    const std::string twice = R"({"elements": [)" + cubeElement("c") + ", " + cubeElement("c") + "]}";
    // A turn or a tint keeps a cube a cube; each later case breaks one condition. The ambient
    // occlusion case drops the opening brace of cubeModel's text with substr(1) and writes its own
    // brace and member in front.
    const Case cases[] = {
        {"a plain cube", cubeModel("c"), "", RenderKind::Cube},
        {"a turned cube", cubeModel("c"), R"(, "y": 90)", RenderKind::Cube},
        {"a tinted top", cubeModel("c", R"(, "tintindex": 0)"), "", RenderKind::Cube},
        {"a face without its cullface", noCull, "", RenderKind::Model},
        {"five faces", culledFive, "", RenderKind::Model},
        {"twelve faces", twice, "", RenderKind::Model},
        {"a face off the block's side", shallow, "", RenderKind::Model},
        {"part of the texture", cubeModel("c", R"(, "uv": [0, 0, 8, 8])"), "", RenderKind::Model},
        {"a turned texture", cubeModel("c", R"(, "rotation": 90)"), "", RenderKind::Model},
        {"no shading", R"({"elements": [)" + cubeElement("c", "", R"("shade": false, )") + "]}", "", RenderKind::Model},
        {"no ambient occlusion", R"({"ambientocclusion": false, )" + cubeModel("c").substr(1), "", RenderKind::Model},
        {"a shade override", R"({"elements": [)" + cubeElement("c", "", R"("shade_direction_override": "up", )") + "]}", "",
         RenderKind::Model},
    };
    std::vector<TestBlock> blocks;
    // Blocks are named by their index in the table, and the checks at the end use case0, case1 and
    // case2 by name, so the first three rows must keep their places.
    for (size_t i = 0; i < std::size(cases); ++i) blocks.push_back({"case" + std::to_string(i)});
    auto registry = testRegistry(blocks);
    ProviderPack pack;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "case" + std::to_string(i);
        pack.models.model("block/" + name, cases[i].model);
        // The variant text goes in right after the model name, which is why the turned case begins
        // with a comma.
        pack.models.blockstate(name, R"({"variants": {"": {"model": "block/)" + name + "\"" + cases[i].variant + "}}}");
    }
    BlockModels& models = pack.provider(*registry);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const StateRenderInfo& r = models.renderInfo(testState(*registry, "case" + std::to_string(i)));
        EXPECT_EQ(r.kind, cases[i].kind);
        ASSERT_EQ(r.parts.size(), 1u);  // a cube keeps its part
    }

    // Each face's layer and tint sit at its direction; a turned cube moves them.
    const StateRenderInfo& plain = models.renderInfo(testState(*registry, "case0"));
    // The records number their faces from east to north, while cubeElement writes them from down
    // to east; a mix-up of the two orders would show up here.
    const char* faceNames[6] = {"east", "west", "up", "down", "south", "north"};  // Face order
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(plain.faceLayer[f], models.textureLayer(std::string("block/c_") + faceNames[f])) << faceNames[f];
        EXPECT_EQ(plain.faceTint[f], -1);
    }
    const StateRenderInfo& turned = models.renderInfo(testState(*registry, "case1"));
    // Turning by 90 about y brings the north face round to the east side. The top keeps its place
    // and its texture.
    EXPECT_EQ(turned.faceLayer[Face::East], models.textureLayer("block/c_north"));
    EXPECT_EQ(turned.faceLayer[Face::Up], models.textureLayer("block/c_up"));
    const StateRenderInfo& tinted = models.renderInfo(testState(*registry, "case2"));
    // Only the up face was given a tint index. The others read -1, which means no tint, since 0 is
    // an index in use.
    EXPECT_EQ(tinted.faceTint[Face::Up], 0);
    EXPECT_EQ(tinted.faceTint[Face::North], -1);
    EXPECT_EQ(plain.renderLayer, 0);
}

TEST(BlockModelsRecords, CubeRenderLayerIsTheLargestOfItsFaces) {
    auto registry = testRegistry({{"glassy"}});
    ProviderPack pack;
    // An alpha of 100 lies between clear and opaque, which puts the texture in render layer 2.
    pack.textures.texture("block/clear", kit::solidImage(16, 16, {200, 220, 255, 100}));  // translucent
    std::string model = cubeModel("c");
    // Only the west face gets the translucent texture, yet the whole cube is put in layer 2. The
    // faces stay a Cube: textures of different layers do not fail the full-cube test.
    model.replace(model.find("block/c_west"), 12, "block/clear");
    pack.models.model("block/glassy", model);
    pack.models.blockstate("glassy", R"({"variants": {"": {"model": "block/glassy"}}})");
    const StateRenderInfo& r = pack.provider(*registry).renderInfo(testState(*registry, "glassy"));
    EXPECT_EQ(r.kind, RenderKind::Cube);
    EXPECT_EQ(r.renderLayer, 2);
}

TEST(BlockModelsRecords, NameRules) {
    struct Case {
        const char* name;
        uint8_t tintKind;
        uint32_t fixedColour;
        uint8_t cullSame;
        uint8_t isLeaves;
    };
    // Near misses stand beside the names that match: glass_pane and packed_ice contain a listed
    // word but do not cull their own kind. The fixed colour has a meaning only with
    // TintKind::Fixed; the other rows keep white.
    const Case cases[] = {
        {"glass", TintKind::None, 0xFFFFFF, 1, 0},
        {"red_stained_glass", TintKind::None, 0xFFFFFF, 1, 0},
        {"glass_pane", TintKind::None, 0xFFFFFF, 0, 0},
        {"tinted_glass", TintKind::None, 0xFFFFFF, 1, 0},
        {"ice", TintKind::None, 0xFFFFFF, 1, 0},
        {"blue_ice", TintKind::None, 0xFFFFFF, 1, 0},
        {"frosted_ice", TintKind::None, 0xFFFFFF, 1, 0},
        {"packed_ice", TintKind::None, 0xFFFFFF, 0, 0},
        {"slime_block", TintKind::None, 0xFFFFFF, 1, 0},
        {"honey_block", TintKind::None, 0xFFFFFF, 1, 0},
        {"oak_leaves", TintKind::Foliage, 0xFFFFFF, 1, 1},
        {"birch_leaves", TintKind::Fixed, 0x80A755, 1, 1},
        {"spruce_leaves", TintKind::Fixed, 0x619961, 1, 1},
        {"cherry_leaves", TintKind::Foliage, 0xFFFFFF, 1, 1},
        {"lily_pad", TintKind::Fixed, 0x208030, 0, 0},
        {"_leaves", TintKind::None, 0xFFFFFF, 0, 0},  // too short to be leaves
        {"grass_block", TintKind::Grass, 0xFFFFFF, 0, 0},
        {"vine", TintKind::Foliage, 0xFFFFFF, 0, 0},
        {"leaf_litter", TintKind::DryFoliage, 0xFFFFFF, 0, 0},
        {"stone", TintKind::None, 0xFFFFFF, 0, 0},
    };
    std::vector<TestBlock> blocks;
    for (const Case& c : cases) blocks.push_back({c.name});
    auto registry = testRegistry(blocks);
    ProviderPack pack;
    BlockModels& models = pack.provider(*registry);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StateRenderInfo& r = models.renderInfo(testState(*registry, c.name));
        // The name rules fill in the record even when there is no model to draw, so this test can
        // do without blockstates and models.
        EXPECT_EQ(r.kind, RenderKind::None);  // no blockstate files here
        EXPECT_EQ(r.tintKind, c.tintKind);
        EXPECT_EQ(r.fixedColour, c.fixedColour);
        EXPECT_EQ(r.cullSame, c.cullSame);
        EXPECT_EQ(r.isLeaves, c.isLeaves);
    }
}

TEST(BlockModelsRecords, RedstoneWireColours) {
    auto registry = testRegistry({{"redstone_wire", kModel, {{"power", {"0", "1", "7", "15", "x"}}}}});
    ProviderPack pack;
    BlockModels& models = pack.provider(*registry);
    // Red rises with the power, with a jump from 0x4C to 0x70 between 0 and 1, and green appears
    // only at 15 in these samples. "x" is not a number and gets the colour of power 0.
    const std::pair<const char*, uint32_t> cases[] = {
        {"0", 0x4C0000}, {"1", 0x700000}, {"7", 0xAD0000}, {"15", 0xFF3200}, {"x", 0x4C0000}};
    for (const auto& [power, colour] : cases) {
        const StateRenderInfo& r = models.renderInfo(testState(*registry, std::string("redstone_wire[power=") + power + "]"));
        EXPECT_EQ(r.tintKind, TintKind::Fixed) << power;
        EXPECT_EQ(r.fixedColour, colour) << power;
        EXPECT_EQ(models.defaultTint(r), colour) << power;
    }
}

TEST(BlockModelsRecords, FluidRecords) {
    // A fluid needs both the liquid flag and a known name: molten has the flag but an unknown
    // name, and water_like has neither.
    auto registry = testRegistry({{"water", BlockStateFlag::Liquid | kModel, {{"level", {"0", "1"}}}},
                                  {"lava", BlockStateFlag::Liquid | kModel},
                                  {"molten", BlockStateFlag::Liquid | kModel},
                                  {"water_like"}});
    ProviderPack pack;
    BlockModels& models = pack.provider(*registry);
    const StateRenderInfo& water = models.renderInfo(testState(*registry, "water[level=1]"));
    EXPECT_EQ(water.kind, RenderKind::Fluid);
    EXPECT_EQ(water.isLava, 0);
    EXPECT_EQ(water.fluidStill, models.textureLayer("block/water_still"));
    EXPECT_EQ(water.fluidFlow, models.textureLayer("block/water_flow"));
    // Had both textures been missing, both would be layer 0 and the two checks above would still
    // pass; this one shows that they are separate layers.
    EXPECT_NE(water.fluidStill, water.fluidFlow);
    EXPECT_EQ(water.renderLayer, 2);
    // 0 is a tint index and -1 means untinted, as in faceTint. Water takes its colour from the
    // tint, lava from its texture alone.
    EXPECT_EQ(water.fluidTint, 0);
    EXPECT_EQ(water.tintKind, TintKind::Water);
    EXPECT_EQ(models.defaultTint(water), 0x3F76E4u);

    const StateRenderInfo& lava = models.renderInfo(testState(*registry, "lava"));
    EXPECT_EQ(lava.kind, RenderKind::Fluid);
    EXPECT_EQ(lava.isLava, 1);
    EXPECT_EQ(lava.fluidStill, models.textureLayer("block/lava_still"));
    EXPECT_EQ(lava.fluidFlow, models.textureLayer("block/lava_flow"));
    EXPECT_EQ(lava.renderLayer, 0);
    EXPECT_EQ(lava.fluidTint, -1);
    EXPECT_EQ(lava.tintKind, TintKind::None);
    // A fluid flag alone, or a name alone, is no fluid record.
    EXPECT_NE(models.renderInfo(testState(*registry, "molten")).kind, RenderKind::Fluid);
    EXPECT_NE(models.renderInfo(testState(*registry, "water_like")).kind, RenderKind::Fluid);

    // The quad a fluid shows without a position: its full top face.
    const auto quads = models.stateQuads(testState(*registry, "water"));
    ASSERT_EQ(quads.size(), 1u);
    const ModelQuad& top = quads[0];
    // The corners run counter-clockwise seen from above, so the face points up, and each corner's
    // texture coordinates are its x and z. The height is the full 1, not a level's surface.
    const float corners[4][3] = {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}};
    const float uvs[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        for (int a = 0; a < 3; ++a) EXPECT_EQ(top.pos[i][a], corners[i][a]);
        EXPECT_EQ(top.uv[i][0], uvs[i][0]);
        EXPECT_EQ(top.uv[i][1], uvs[i][1]);
    }
    EXPECT_EQ(top.layer, water.fluidStill);
    // With no cullface, a neighbour on top does not hide this quad.
    EXPECT_EQ(top.cullface, Face::None);
    EXPECT_EQ(top.tintIndex, 0);
    EXPECT_EQ(top.facing, Face::Up);
    EXPECT_EQ(top.axisAligned, 0);
    EXPECT_EQ(top.renderLayer, 2);
    EXPECT_EQ(models.stateQuads(testState(*registry, "lava"))[0].tintIndex, -1);
}

TEST(BlockModelsRecords, FlagsThatDrawNothing) {
    // hidden has the model flag but is air as well, and air wins; flat has no flag at all. Both
    // get a blockstate for a full cube, so nothing but the flags can keep them from being drawn.
    auto registry = testRegistry({{"hidden", uint16_t(kModel | BlockStateFlag::Air)}, {"flat", 0}});
    ProviderPack pack;
    pack.models.model("block/a", cubeModel("a"));
    for (const char* block : {"hidden", "flat"})
        pack.models.blockstate(block, R"({"variants": {"": {"model": "block/a"}}})");
    BlockModels& models = pack.provider(*registry);
    EXPECT_EQ(models.renderInfo(testState(*registry, "hidden")).kind, RenderKind::None);
    EXPECT_EQ(models.renderInfo(testState(*registry, "flat")).kind, RenderKind::None);
    // The flags are looked at before any file is opened, so a state that draws nothing costs no
    // read.
    EXPECT_EQ(pack.reads("zuriredev:blockstates/hidden.json"), 0);
}

TEST(BlockModelsRecords, StateQuadsTakeTheFirstChoiceOfEveryPart) {
    auto registry = testRegistry({{"fence", kModel, {kFacing}}});
    ProviderPack pack;
    pack.models.model("block/post", R"({"elements": [{"from": [6, 0, 6], "to": [10, 16, 10], "faces": {"up": {"texture": "block/p"}}}]})");
    pack.models.model("block/side", R"({"elements": [{"from": [6, 0, 0], "to": [10, 8, 6], "faces": {"north": {"texture": "block/p"}, "up": {"texture": "block/p"}}}]})");
    pack.models.blockstate("fence", R"({"multipart": [{"apply": {"model": "block/post"}},
        {"when": {"facing": "north"}, "apply": [{"model": "block/side"}, {"model": "block/post"}]}]})");
    BlockModels& models = pack.provider(*registry);
    // The post gives one quad and the side two, 3 in all. Had the second choice been taken, there
    // would be two posts and only 2 quads.
    const auto quads = models.stateQuads(testState(*registry, "fence[facing=north]"));
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[0].facing, Face::Up);     // the post
    EXPECT_EQ(quads[1].facing, Face::North);  // then the side, not the second choice
    // Facing west fails the condition, which leaves the post's single quad; air has no parts and
    // gives an empty list.
    EXPECT_EQ(models.stateQuads(testState(*registry, "fence[facing=west]")).size(), 1u);
    EXPECT_TRUE(models.stateQuads(0).empty());
}

}  // namespace
}  // namespace drovik

// Model files and their parent chains, texture references, display transforms and the JSON
// readers every model file goes through.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/render/blocks/model_files.h"
#include "tests/client/render/blocks/model_test_support.h"

namespace drovik {
namespace {

using modeltest::ModelPack;
using nlohmann::json;

// Three small files split the merge rules between them: child overrides one texture and one
// display context, flat overrides the elements and both scalar members. Base names its parent
// nowhere, so whatever shows up in child or flat without being written there was inherited.
TEST(ModelFiles, ParentChainsInheritAndOverride) {
    ModelPack pack;
    pack.files.model("block/base", R"({
        "textures": {"particle": "#side", "side": "block/base_side", "top": "block/base_top"},
        "elements": [{"from": [0, 0, 0], "to": [16, 16, 16], "faces": {"up": {"texture": "#top"}}}],
        "display": {"gui": {"rotation": [30, 225, 0]}, "ground": {"scale": [0.25, 0.25, 0.25]}},
        "gui_light": "side",
        "ambientocclusion": false
    })");
    pack.files.model("block/child", R"({
        "parent": "zuriredev:block/base",
        "textures": {"top": "block/child_top"},
        "display": {"gui": {"translation": [1, 2, 3]}}
    })");
    pack.files.model("block/flat", R"({"parent": "block/base", "elements": [], "gui_light": "front",
                                     "ambientocclusion": true})");

    // Base is asked for first, so both children have to find it among the models already read. The
    // read count at the end of the test covers these three calls and the two bakes.
    auto base = pack.raw("block/base");
    auto child = pack.raw("block/child");
    auto flat = pack.raw("block/flat");
    // ASSERT rather than EXPECT, because the lines below dereference all three results.
    ASSERT_TRUE(base && child && flat);
    // One variable set, every other one kept.
    EXPECT_EQ(child->textures, (TextureVariables{{"particle", "#side"}, {"side", "block/base_side"}, {"top", "block/child_top"}}));
    // Without "elements" the parent's array is shared; "elements": [] means none.
    EXPECT_EQ(child->elements, base->elements);
    // An empty array is still present, not null. That difference is what tells "no elements" apart
    // from "inherit the parent's".
    ASSERT_TRUE(flat->elements);
    EXPECT_TRUE(flat->elements->empty());
    EXPECT_TRUE(pack.bake("block/flat")->empty());
    // Child has no elements of its own, so the single quad comes from base's one element, which
    // has only an "up" face.
    EXPECT_EQ(pack.bake("block/child")->size(), 1u);
    // A display context set by the child replaces the inherited one whole; others stay.
    DisplayTransform gui;
    // The rotation is left at its default on purpose: base's [30, 225, 0] must not leak into the
    // context the child replaced.
    gui.translation[0] = 1, gui.translation[1] = 2, gui.translation[2] = 3;
    EXPECT_EQ(child->display.at("gui"), gui);
    EXPECT_EQ(child->display.at("ground").scale[0], 0.25f);
    EXPECT_EQ(child->guiLight, "side");
    EXPECT_FALSE(child->ambientOcclusion);
    EXPECT_EQ(flat->guiLight, "front");
    EXPECT_TRUE(flat->ambientOcclusion);
    // The parent was read once although two children name it.
    EXPECT_EQ(pack.reads("zuriredev:models/block/base.json"), 1);
}

// A parent that is still being read contributes nothing, so a cycle ends at the first name met
// twice, and the result depends on which model is asked for first.
TEST(ModelFiles, CyclesStopAtTheEntryBeingRead) {
    ModelPack pack;
    pack.files.model("block/self", R"({"parent": "block/self", "textures": {"all": "block/self"}})");
    // A sets only gui_light and B only ambientocclusion, so each value seen in the other model
    // shows which way inheritance ran.
    pack.files.model("block/a", R"({"parent": "block/b", "textures": {"a": "A"}, "gui_light": "front"})");
    pack.files.model("block/b", R"({"parent": "block/a", "textures": {"b": "B"}, "ambientocclusion": false})");

    auto self = pack.raw("block/self");
    ASSERT_TRUE(self);
    // The parentheses around the braced map are needed: the preprocessor splits macro arguments at
    // commas inside braces.
    EXPECT_EQ(self->textures, (TextureVariables{{"all", "block/self"}}));
    EXPECT_TRUE(self->unresolved);  // a cycle is a chain that cannot be resolved

    // A is asked first: B is read inside A's read and sees A's empty entry.
    auto a = pack.raw("block/a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->textures, (TextureVariables{{"a", "A"}, {"b", "B"}}));
    EXPECT_EQ(a->guiLight, "front");
    EXPECT_FALSE(a->ambientOcclusion);
    auto b = pack.raw("block/b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->textures, (TextureVariables{{"b", "B"}}));
    // An empty string means that no model in the chain set it. B merged A's empty entry, so A's
    // "front" is absent here, although A itself did receive B's values.
    EXPECT_EQ(b->guiLight, "");
    // Asking again gives the same result: B is not merged anew now that A is complete.
    EXPECT_EQ(pack.raw("block/b"), b);
    EXPECT_TRUE(a->unresolved);
    EXPECT_TRUE(b->unresolved);
    EXPECT_EQ(pack.reads("zuriredev:models/block/a.json"), 1);
    EXPECT_EQ(pack.reads("zuriredev:models/block/b.json"), 1);
}

TEST(ModelFiles, MissingAndBrokenFilesAreEmptyAndReadOnce) {
    ModelPack pack;
    // The outer closing brace is missing, so this is cut-off JSON. rawFile takes the whole path
    // with namespace folder and extension, where model takes a model name.
    pack.files.rawFile("zuriredev/models/block/broken.json", R"({"textures": {"all": "block/x"})");
    // Well-formed JSON, but the top level is an array instead of an object.
    pack.files.rawFile("zuriredev/models/block/list.json", R"([{"textures": {}}])");
    // An ordinary literal, since a raw one would keep \xff as four characters. The byte 0xFF never
    // occurs in valid UTF-8.
    pack.files.rawFile("zuriredev/models/block/bad_utf8.json", "{\"textures\": {\"all\": \"\xff\"}}");
    pack.files.model("block/orphan", R"({"parent": "block/missing", "textures": {"all": "block/orphan"}})");
    for (const char* name : {"block/missing", "block/broken", "block/list", "block/bad_utf8"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(pack.raw(name));
        // The second call checks that a failure is remembered too; if it were not, the count below
        // would be 2.
        EXPECT_FALSE(pack.raw(name));
        // For example "block/broken" becomes "zuriredev:models/block/broken.json". The attempt to
        // read a file that does not exist counts as a read as well.
        EXPECT_EQ(pack.reads(assetLocation(name, "models/", ".json").toString()), 1);
        // Baking a failed model still gives a list that can be dereferenced, just an empty one.
        // Callers tell it from a model without elements by the found flag.
        EXPECT_TRUE(pack.bake(name)->empty());
        EXPECT_FALSE(pack.caches.bakeModel(name).found);
    }
    // A missing parent leaves the child with what it sets itself.
    auto orphan = pack.raw("block/orphan");
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan->textures, (TextureVariables{{"all", "block/orphan"}}));
    EXPECT_TRUE(orphan->unresolved);
    // Still 1 after the loop above and the parent lookup from orphan, so parents and direct
    // requests share the remembered failure.
    EXPECT_EQ(pack.reads("zuriredev:models/block/missing.json"), 1);
}

TEST(ModelFiles, BuiltinParentsTexturesAndDisplayClamps) {
    ModelPack pack;
    pack.files.model("item/stick", R"({"parent": "zuriredev:builtin/generated", "textures": {"layer0": "item/stick"}})");
    pack.files.model("item/bare", R"({"parent": "builtin/generated"})");
    pack.files.model("item/chest", R"({"parent": "builtin/entity"})");
    pack.files.model("item/odd", R"({"parent": "builtin/other"})");
    // Names no built-in itself; the flag has to travel down through item/stick.
    pack.files.model("item/inherits", R"({"parent": "item/stick"})");
    pack.files.model("block/glass_pane", R"({
        "textures": {
            "pane": {"sprite": "block/glass", "force_translucent": true},
            "edge": {"sprite": "block/glass_edge", "force_translucent": false},
            "odd": {"sprite": "block/odd", "force_translucent": "yes"},
            "number": 5, "object": {"name": "block/x"}, "spriteNumber": {"sprite": 3}
        },
        "display": {
            "gui": {"translation": [100, -100, 5], "scale": [5, 0.5, -2], "rotation": [1, 2, 3]},
            "head": {"translation": [1, "two", 3], "scale": [2, 2]},
            "broken": 7
        }
    })");

    auto stick = pack.raw("item/stick");
    ASSERT_TRUE(stick);
    EXPECT_TRUE(stick->generated);
    EXPECT_FALSE(stick->entity);
    EXPECT_TRUE(pack.raw("item/bare")->generated);
    EXPECT_TRUE(pack.raw("item/chest")->entity);
    // An unknown built-in name sets neither flag, yet the model naming it still loads.
    EXPECT_FALSE(pack.raw("item/odd")->generated);
    EXPECT_FALSE(pack.raw("item/odd")->entity);
    EXPECT_TRUE(pack.raw("item/inherits")->generated);
    // Built-in parents are no files.
    EXPECT_EQ(pack.reads("zuriredev:models/builtin/generated.json"), 0);

    auto pane = pack.raw("block/glass_pane");
    ASSERT_TRUE(pane);
    // The object form is reduced to its sprite, with "~" in front only when force_translucent is
    // the boolean true; the string "yes" does not count. "number", "object" and "spriteNumber" are
    // dropped because none of them yields a sprite string.
    EXPECT_EQ(pane->textures,
              (TextureVariables{{"edge", "block/glass_edge"}, {"odd", "block/odd"}, {"pane", "~block/glass"}}));
    const DisplayTransform& gui = pane->display.at("gui");
    // Translation is clamped to 80 either way: 100 becomes 80, -100 becomes -80, 5 stays.
    EXPECT_EQ(std::vector<float>(gui.translation, gui.translation + 3), (std::vector<float>{80, -80, 5}));
    // Scale is capped at 4, so 5 becomes 4, while the negative -2 is kept.
    EXPECT_EQ(std::vector<float>(gui.scale, gui.scale + 3), (std::vector<float>{4, 0.5f, -2}));
    EXPECT_EQ(std::vector<float>(gui.rotation, gui.rotation + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_TRUE(gui.present);
    // Elements that are no numbers keep their defaults; a list of two leaves all three.
    const DisplayTransform& head = pane->display.at("head");
    EXPECT_EQ(std::vector<float>(head.translation, head.translation + 3), (std::vector<float>{1, 0, 3}));
    EXPECT_EQ(std::vector<float>(head.scale, head.scale + 3), (std::vector<float>{1, 1, 1}));
    // A context that is not an object gets no entry at all, rather than one full of defaults.
    EXPECT_FALSE(pane->display.count("broken"));
}

TEST(ModelFiles, MembersOfTheWrongTypeCountAsAbsent) {
    ModelPack pack;
    pack.files.model("block/base", R"({"textures": {"all": "block/base"}, "gui_light": "front",
        "elements": [{"from": [0, 0, 0], "to": [16, 16, 16], "faces": {"up": {}}}]})");
    // Each member but the parent has a wrong type, so the result must look as if only the parent
    // had been written.
    pack.files.model("block/wrong", R"({"parent": "block/base", "gui_light": 3, "ambientocclusion": "false",
        "display": [1, 2], "textures": ["block/x"], "elements": {"from": [0, 0, 0]}})");
    pack.files.model("block/number_parent", R"({"parent": 5, "textures": {"all": "block/own"}})");
    auto wrong = pack.raw("block/wrong");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->guiLight, "front");
    // The string "false" is not taken for a boolean. Base sets nothing either, so this is the
    // default.
    EXPECT_TRUE(wrong->ambientOcclusion);
    EXPECT_TRUE(wrong->display.empty());
    EXPECT_EQ(wrong->textures, (TextureVariables{{"all", "block/base"}}));
    EXPECT_EQ(wrong->elements, pack.raw("block/base")->elements);
    // A parent that is not a string counts as no parent, and the model's own members survive.
    EXPECT_EQ(pack.raw("block/number_parent")->textures, (TextureVariables{{"all", "block/own"}}));
}

TEST(ModelFiles, ForeignNamespacesSelectTheirFolder) {
    ModelPack pack;
    pack.files.model("mod:block/gem", R"({"parent": "block/base", "textures": {"all": "mod:block/gem"}})");
    pack.files.model("block/base", R"({"textures": {"particle": "#all"}})");
    auto gem = pack.raw("mod:block/gem");
    ASSERT_TRUE(gem);
    // The parent is written without a namespace inside a mod file and still resolves to zuriredev,
    // not to mod. "#all" stays a reference, since merging does not resolve variables.
    EXPECT_EQ(gem->textures, (TextureVariables{{"all", "mod:block/gem"}, {"particle", "#all"}}));
    EXPECT_EQ(pack.reads("mod:models/block/gem.json"), 1);
}

TEST(ModelFiles, ParentChainsEndSixtyFourLevelsDown) {
    ModelPack pack;
    // chain/n names chain/n+1 as its parent; the last one sets the texture the first should see.
    auto writeChain = [&](const std::string& prefix, int models) {
        for (int i = 0; i < models; ++i) {
            // The double braces matter: nlohmann builds an object from a list whose items are all
            // pairs starting with a string.
            json model = {{"textures", {{"level" + std::to_string(i), "block/x"}}}};
            if (i + 1 < models) model["parent"] = prefix + std::to_string(i + 1);
            pack.files.model(prefix + std::to_string(i), model.dump());
        }
    };
    writeChain("chain/a", 65);  // the last model is 64 levels below the first
    writeChain("chain/b", 66);  // one level further
    auto a = pack.raw("chain/a0");
    ASSERT_TRUE(a);
    // One distinct texture per model, level0 to level64, makes 65.
    EXPECT_EQ(a->textures.size(), 65u);
    EXPECT_TRUE(a->textures.count("level64"));
    EXPECT_FALSE(a->unresolved);
    auto b = pack.raw("chain/b0");
    ASSERT_TRUE(b);
    // Also 65: b0 to b64 are merged and only b65 is cut off, which marks the chain as unresolved.
    EXPECT_EQ(b->textures.size(), 65u);
    EXPECT_FALSE(b->textures.count("level65"));
    EXPECT_TRUE(b->unresolved);
    // The model beyond the limit was not read, so asking for it directly still works.
    EXPECT_EQ(pack.reads("zuriredev:models/chain/b65.json"), 0);
    ASSERT_TRUE(pack.raw("chain/b65"));
    EXPECT_TRUE(pack.raw("chain/b65")->textures.count("level65"));
}

TEST(ModelFiles, FilesNestedDeeperThan512LevelsAreBroken) {
    ModelPack pack;
    // A top-level object holding `arrays` nested arrays nests 1 + arrays levels.
    auto nested = [](int arrays) {
        return R"({"textures": {"all": "block/x"}, "deep": )" + std::string(size_t(arrays), '[') +
               std::string(size_t(arrays), ']') + "}";
    };
    // 1 + 511 makes 512 levels, the deepest file accepted; the next one has 513.
    pack.files.rawFile("zuriredev/models/block/d511.json", nested(511));
    pack.files.rawFile("zuriredev/models/block/d512.json", nested(512));
    pack.files.rawFile("zuriredev/models/block/d600.json", nested(600));
    // Far beyond the limit, the read must still end as an ordinary failure.
    pack.files.rawFile("zuriredev/models/block/d100000.json", nested(100000));
    EXPECT_TRUE(pack.raw("block/d511"));
    EXPECT_FALSE(pack.raw("block/d512"));
    EXPECT_FALSE(pack.raw("block/d600"));
    EXPECT_FALSE(pack.raw("block/d100000"));
    // Brackets inside strings and comments are no nesting.
    const std::string many(600, '[');
    // 600 brackets would break the limit if counted. The escaped quote sits between two runs, so a
    // scan that took it for the end of the string would count the second run.
    pack.files.rawFile("zuriredev/models/block/quoted.json",
                       "// " + many + "\n/* " + many + " */{\"textures\": {\"all\": \"" + many + "\\\"" + many + "\"}}");
    auto quoted = pack.raw("block/quoted");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->textures.at("all"), many + "\"" + many);
}

TEST(ModelFiles, ResolveTextureRef) {
    // v0 names v1, and so on; the last variable holds the texture.
    auto chain = [](int variables) {
        TextureVariables textures;
        for (int i = 0; i < variables; ++i) {
            std::string next = "#v";
            next.append(std::to_string(i + 1));
            textures[std::string("v").append(std::to_string(i))] = i + 1 < variables ? next : "block/end";
        }
        return textures;
    };
    // From #v0, chain16 takes 16 lookups to reach the texture and chain17 takes 17, one too many.
    // Starting chain17 at #v1 needs 16 again and succeeds.
    const TextureVariables chain16 = chain(16), chain17 = chain(17);
    const TextureVariables vars{{"a", "#b"}, {"b", "block/stone"}, {"loop", "#loop"}, {"empty", ""}, {"dangling", "#nothing"}};
    struct Case {
        const TextureVariables* textures;
        const char* reference;
        const char* expected;
    } cases[] = {
        {&vars, "#a", "block/stone"},    {&vars, "#b", "block/stone"}, {&vars, "block/dirt", "block/dirt"},
        {&vars, "#missing", ""},         {&vars, "", ""},              {&vars, "#loop", ""},
        {&vars, "#empty", ""},           {&vars, "#dangling", ""},     {&vars, "#", ""},
        {&chain16, "#v0", "block/end"},  {&chain17, "#v0", ""},        {&chain17, "#v1", "block/end"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveTextureRef(*c.textures, c.reference), c.expected) << c.reference;
}

// Only the first colon separates the namespace, so "a:b:c" keeps "b:c" in its path. An absent or
// empty namespace becomes zuriredev.
TEST(ModelFiles, AssetLocation) {
    struct Case {
        const char* name;
        const char* ns;
        const char* path;
    } cases[] = {
        {"block/stone", "zuriredev", "models/block/stone.json"},
        {"mod:block/gem", "mod", "models/block/gem.json"},
        {":block/stone", "zuriredev", "models/block/stone.json"},
        {"a:b:c", "a", "models/b:c.json"},
        {"", "zuriredev", "models/.json"},
    };
    for (const Case& c : cases) EXPECT_EQ(assetLocation(c.name, "models/", ".json"), (ResourceLocation{c.ns, c.path})) << c.name;
}

TEST(ModelFiles, TypedReaders) {
    struct Case {
        const char* json;
        std::optional<int> integer;
        std::optional<double> number;
    } cases[] = {
        {"5", 5, 5.0},
        {"-7", -7, -7.0},
        {"5.9", 5, 5.9},
        {"-5.9", -5, -5.9},
        {"2147483647", 2147483647, 2147483647.0},
        {"2147483648", std::nullopt, 2147483648.0},
        {"-2147483648", -2147483647 - 1, -2147483648.0},
        {"-2147483649", std::nullopt, -2147483649.0},
        {"18446744073709551615", std::nullopt, 18446744073709551615.0},
        {"1e30", std::nullopt, 1e30},
        {"\"5\"", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
        {"[5]", std::nullopt, std::nullopt},
        {"{\"a\": 5}", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const json value = json::parse(c.json);
        // Fractions are cut toward zero, 5.9 to 5 and -5.9 to -5. Values outside the int range
        // give nothing instead of wrapping, while jsonNumber still returns them.
        EXPECT_EQ(jsonInt(&value), c.integer) << c.json;
        EXPECT_EQ(jsonNumber(&value), c.number) << c.json;
    }
    EXPECT_EQ(jsonInt(nullptr), std::nullopt);

    float v[3] = {7, 8, 9};
    readVec3(json::parse(R"({"a": [1, 2, 3]})"), "a", v);
    EXPECT_EQ(std::vector<float>(v, v + 3), (std::vector<float>{1, 2, 3}));
    // v carries over from the previous call: true and null leave 1 and 2 in place, and 6 replaces
    // 3.
    readVec3(json::parse(R"({"a": [true, null, 6]})"), "a", v);
    EXPECT_EQ(std::vector<float>(v, v + 3), (std::vector<float>{1, 2, 6}));
    // Four elements, a string, a missing key and a top-level array must each leave v untouched.
    for (const char* other : {R"({"a": [4, 5, 6, 7]})", R"({"a": "4 5 6"})", R"({"b": [4, 5, 6]})", R"([4, 5, 6])"}) {
        readVec3(json::parse(other), "a", v);
        EXPECT_EQ(std::vector<float>(v, v + 3), (std::vector<float>{1, 2, 6})) << other;
    }
    // Doubles beyond the float range are clamped to the largest finite float, not turned into
    // infinity.
    readVec3(json::parse(R"({"a": [1e300, -1e300, 0.5]})"), "a", v);
    EXPECT_EQ(std::vector<float>(v, v + 3), (std::vector<float>{std::numeric_limits<float>::max(),
                                                               -std::numeric_limits<float>::max(), 0.5f}));
}

}  // namespace
}  // namespace drovik

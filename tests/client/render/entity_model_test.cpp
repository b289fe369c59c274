// entity-models.json: the textual lookup, the brace count, the slice's parse and the tree built
// from it, on small files written by the kit.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/entity_model.h"
#include "tests/client/render/entity_test_support.h"
#include "tests/kit/kit_entity_models.h"

namespace drovik {
namespace {

using kit::KitModelPart;

// A chain of `levels` nested children below the root, each named "p".
std::string nestedModel(int levels) {
    std::string text = "{}";
    for (int i = 0; i < levels; ++i) text = "{\"children\":{\"p\":" + text + "}}";
    return text;
}

const std::string kQuad = "[[0,0,0,0,0],[1,0,0,1,0],[1,1,0,1,1],[0,1,0,0,1]]";

struct ModelCase {
    const char* name;
    std::string file;
    std::string key;
    std::string error;  // empty: loads
    std::function<void(const ModelPartTree&)> check;
};

TEST(EntityModelFile, CaseTable) {
    const std::vector<ModelCase> cases = {
        {"a blank after the colon is not the compact form", R"({"zuriredev:pig#main": {}})", "zuriredev:pig#main",
         "the model zuriredev:pig#main is not in entity-models.json", nullptr},
        {"a key that prefixes another is found whole",
         R"({"zuriredev:pig#main_extra":{"pose":[1,2,3,0,0,0,1,1,1]},"zuriredev:pig#main":{"pose":[4,5,6,0,0,0,1,1,1]}})",
         "zuriredev:pig#main", "",
         [](const ModelPartTree& t) {
             EXPECT_EQ(t.name, "root");
             EXPECT_EQ(t.pose.translation, (std::array<float, 3>{4, 5, 6}));
         }},
        {"a file cut inside the model", R"({"zuriredev:a#main":{},"zuriredev:b#main":{"children":{"x":{})",
         "zuriredev:b#main", "the model zuriredev:b#main is cut off", nullptr},
        {"the model before the cut still loads", R"({"zuriredev:a#main":{"pose":[0,0,0,0,0,0,2,2,2]},"zuriredev:b#main":{"children":{"x":{})",
         "zuriredev:a#main", "", [](const ModelPartTree& t) { EXPECT_EQ(t.pose.scale[0], 2.0f); }},
        {"a missing comma", R"({"zuriredev:a#main":{"pose":[0,0,0,0,0,0,1,1,1] "children":{}}})", "zuriredev:a#main",
         "the model zuriredev:a#main is unreadable", nullptr},
        {"a pose of 8 numbers keeps the default", R"({"k":{"pose":[1,2,3,4,5,6,7,8]}})", "k", "",
         [](const ModelPartTree& t) {
             EXPECT_EQ(t.pose.translation, (std::array<float, 3>{0, 0, 0}));
             EXPECT_EQ(t.pose.rotation, (std::array<float, 3>{0, 0, 0}));
             EXPECT_EQ(t.pose.scale, (std::array<float, 3>{1, 1, 1}));
         }},
        {"a pose of 10 numbers reads nine", R"({"k":{"pose":[1,2,3,0.5,0.25,-1,2,3,4,"ignored"]}})", "k", "",
         [](const ModelPartTree& t) {
             EXPECT_EQ(t.pose.translation, (std::array<float, 3>{1, 2, 3}));
             EXPECT_EQ(t.pose.rotation, (std::array<float, 3>{0.5f, 0.25f, -1}));
             EXPECT_EQ(t.pose.scale, (std::array<float, 3>{2, 3, 4}));
         }},
        {"a 3-vertex polygon is skipped, the next keeps its own normal",
         R"({"k":{"polygons":[[[0,0,0,0,0],[1,0,0,1,0],[1,1,0,1,1]],)" + kQuad + R"(],"normals":[[1,0,0],[0,0,-1]]}})",
         "k", "",
         [](const ModelPartTree& t) {
             ASSERT_EQ(t.polygons.size(), 1u);
             EXPECT_EQ(t.polygons[0].normal, (std::array<float, 3>{0, 0, -1}));
             EXPECT_EQ(t.polygons[0].vertices[2], (std::array<float, 5>{1, 1, 0, 1, 1}));
         }},
        {"a polygon past the normals gets a zero normal",
         R"({"k":{"polygons":[)" + kQuad + "," + kQuad + R"(],"normals":[[0,1,0]]}})", "k", "",
         [](const ModelPartTree& t) {
             ASSERT_EQ(t.polygons.size(), 2u);
             EXPECT_EQ(t.polygons[0].normal, (std::array<float, 3>{0, 1, 0}));
             EXPECT_EQ(t.polygons[1].normal, (std::array<float, 3>{0, 0, 0}));
         }},
        {"true and false read as 1 and 0", R"({"k":{"pose":[true,false,0,0,0,0,true,true,false]}})", "k", "",
         [](const ModelPartTree& t) {
             EXPECT_EQ(t.pose.translation, (std::array<float, 3>{1, 0, 0}));
             EXPECT_EQ(t.pose.scale, (std::array<float, 3>{1, 1, 0}));
         }},
        {"children written tail, head, body come sorted",
         R"({"k":{"children":{"tail":{},"head":{"children":{"eye":{}}},"body":{}}}})", "k", "",
         [](const ModelPartTree& t) {
             ASSERT_EQ(t.children.size(), 3u);
             EXPECT_EQ(t.children[0].name, "body");
             EXPECT_EQ(t.children[1].name, "head");
             EXPECT_EQ(t.children[2].name, "tail");
             // Only direct children are searched.
             EXPECT_EQ(t.findChild("eye"), nullptr);
             ASSERT_NE(t.findChild("head"), nullptr);
             EXPECT_NE(t.findChild("head")->findChild("eye"), nullptr);
             EXPECT_EQ(t.findChild("Head"), nullptr);
             EXPECT_EQ(t.findChild("hea"), nullptr);
         }},
        {"a repeated key keeps its later value",
         R"({"k":{"children":{"arm":{"pose":[1,0,0,0,0,0,1,1,1]},"arm":{"pose":[2,0,0,0,0,0,1,1,1]}}}})", "k", "",
         [](const ModelPartTree& t) {
             ASSERT_EQ(t.children.size(), 1u);
             EXPECT_EQ(t.children[0].pose.translation[0], 2.0f);
         }},
        {"braces inside strings are counted too", R"({"k":{"note":"}","pose":[1,0,0,0,0,0,1,1,1]}})", "k",
         "the model k is unreadable", nullptr},
        {"depth 64 loads", "{\"k\":" + nestedModel(64) + "}", "k", "",
         [](const ModelPartTree& t) {
             int depth = 0;
             for (const ModelPartTree* p = &t; !p->children.empty(); p = &p->children[0]) ++depth;
             EXPECT_EQ(depth, 64);
         }},
        {"depth 65 is unreadable", "{\"k\":" + nestedModel(65) + "}", "k", "the model k is unreadable", nullptr},
        {"a number that is a string", R"({"k":{"pose":[0,"1",0,0,0,0,1,1,1]}})", "k", "the model k is unreadable",
         nullptr},
        {"a number that is an object", R"({"k":{"pose":[0,{},0,0,0,0,1,1,1]}})", "k", "the model k is unreadable",
         nullptr},
        {"a number that is null", R"({"k":{"normals":[[0,null,0]],"polygons":[)" + kQuad + "]}}", "k",
         "the model k is unreadable", nullptr},
        {"a number beyond the float range", R"({"k":{"pose":[1e39,0,0,0,0,0,1,1,1]}})", "k",
         "the model k is unreadable", nullptr},
        {"a vertex of fewer than 5 numbers",
         R"({"k":{"polygons":[[[0,0,0,0],[1,0,0,1,0],[1,1,0,1,1],[0,1,0,0,1]]]}})", "k", "the model k is unreadable",
         nullptr},
        {"a normal of fewer than 3 numbers", R"({"k":{"polygons":[)" + kQuad + R"(],"normals":[[0,1]]}})", "k",
         "the model k is unreadable", nullptr},
        {"a child that is not an object", R"({"k":{"children":{"arm":7}}})", "k", "the model k is unreadable", nullptr},
        {"a comment is not JSON", R"({"k":{/* c */}})", "k", "the model k is unreadable", nullptr},
        {"other members and types are ignored", R"({"k":{"pose":"x","polygons":{},"children":[],"extra":1}})", "k", "",
         [](const ModelPartTree& t) {
             EXPECT_TRUE(t.polygons.empty());
             EXPECT_TRUE(t.children.empty());
             EXPECT_EQ(t.pose.scale[2], 1.0f);
         }},
    };
    testing::EntityTempDir dir;
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::writeEntityTestFile(dir.path() / "entity-models.json", c.file);
        std::string error = "before";
        const std::optional<ModelPartTree> tree = loadEntityModel(dir.path(), c.key, error);
        if (c.error.empty()) {
            ASSERT_TRUE(tree.has_value()) << error;
            EXPECT_EQ(error, "before");  // untouched on success
            if (c.check) c.check(*tree);
        } else {
            EXPECT_FALSE(tree.has_value());
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(EntityModelFile, MissingFileNamesTheFolder) {
    testing::EntityTempDir dir;
    std::string error;
    EXPECT_FALSE(loadEntityModel(dir.path() / "nowhere", "k", error));
    EXPECT_EQ(error, "entity-models.json is not in " + (dir.path() / "nowhere").string());
}

TEST(EntityModelFile, KitWriterRoundTrip) {
    // The kit's box parts read back with their poses, quads in order and normals.
    KitModelPart root;
    root.children = {kit::kitBox("head", {-4, -8, -4}, {8, 8, 8}, 0, 0, 64, 64, kit::kitPivot(0, 1.5f, 0))};
    testing::EntityTempDir dir;
    kit::writeEntityModels(dir.path(), {{"zuriredev:test#main", kit::entityModelJson(root)}});
    std::string error;
    const std::optional<ModelPartTree> tree = loadEntityModel(dir.path(), "zuriredev:test#main", error);
    ASSERT_TRUE(tree) << error;
    ASSERT_EQ(tree->children.size(), 1u);
    const ModelPartTree& head = tree->children[0];
    EXPECT_EQ(head.pose.translation[1], 1.5f);
    ASSERT_EQ(head.polygons.size(), 6u);
    EXPECT_EQ(head.polygons[3].normal, (std::array<float, 3>{0, 0, -1}));  // the front
    EXPECT_EQ(head.polygons[3].vertices[0], (std::array<float, 5>{-4, -8, -4, 8 / 64.0f, 8 / 64.0f}));
}

TEST(EntityModelFile, CopyAndMoveOwnTheWholeTree) {
    ModelPartTree tree;
    tree.children.resize(2);
    tree.children[0].name = "a";
    tree.children[0].children.resize(1);
    tree.children[0].children[0].polygons.resize(3);
    ModelPartTree copy = tree;
    copy.children[0].children[0].polygons.clear();
    EXPECT_EQ(tree.children[0].children[0].polygons.size(), 3u);
    ModelPartTree target;
    target.children.resize(5);
    target = std::move(tree);
    EXPECT_EQ(target.children.size(), 2u);
    EXPECT_EQ(target.children[0].children[0].polygons.size(), 3u);
}

}  // namespace
}  // namespace drovik

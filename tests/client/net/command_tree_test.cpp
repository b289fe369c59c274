// The server's command tree against trees encoded by python (payloads.py), and the parser
// properties it steps over.
#include <gtest/gtest.h>

#include "client/net/command_tree.h"
#include "tests/client/net/test_server.h"

namespace drovik::net {
namespace {

// Runs readCommandTree over trees encoded by python and checks the outcome, the bytes used and the
// fields of chosen nodes. One test goes through all tree fixtures and takes the expected outcome
// from each one's ok number; the others look closely at single trees and at one argument node per
// parser. treeCases loads its fixtures once and shares them, while the parser test fetches its own
// set.
const std::map<std::string, testing::Fixture>& treeCases() {
    static const auto cases = testing::pythonFixtures({"commands"});
    return cases;
}

TEST(NetCommandTree, Cases) {
    const auto& cases = treeCases();
    ASSERT_FALSE(cases.empty());
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> data = c.bytes("hex");
        Reader r(data);
        CommandTree tree;
        // Three leftover nodes go in first, so the empty check after a failure proves that old
        // content is dropped too.
        tree.nodes.resize(3);
        const bool ok = r.readCommandTree(tree);
        EXPECT_EQ(ok, c.number("ok") != 0);
        if (ok) {
            EXPECT_EQ(r.pos, data.size());
            EXPECT_FALSE(tree.nodes.empty());
        } else {
            EXPECT_TRUE(tree.nodes.empty());
        }
    }
}

TEST(NetCommandTree, NodesAsRead) {
    const auto& cases = treeCases();
    {
        const std::vector<uint8_t> data = cases.at("count100000").bytes("hex");
        Reader r(data);
        CommandTree tree;
        ASSERT_TRUE(r.readCommandTree(tree));
        EXPECT_EQ(tree.nodes.size(), 100000u);
        EXPECT_EQ(tree.nodes[99999].kind, 1);
        EXPECT_EQ(tree.nodes[99999].name, "x");
    }
    {
        // Child indices are kept as read, even outside the list.
        const std::vector<uint8_t> data = cases.at("wide_indices").bytes("hex");
        Reader r(data);
        CommandTree tree;
        ASSERT_TRUE(r.readCommandTree(tree));
        // Code that walks the tree therefore has to check an index before using it.
        EXPECT_EQ(tree.nodes[0].children, (std::vector<int32_t>{7, -1}));
        EXPECT_EQ(tree.root, 0);
    }
    {
        // A literal with flag bit 4 reads no suggestions.
        const std::vector<uint8_t> data = cases.at("literal_with_suggest_flag").bytes("hex");
        Reader r(data);
        CommandTree tree;
        ASSERT_TRUE(r.readCommandTree(tree));
        EXPECT_EQ(tree.nodes[1].name, "lit");
        EXPECT_EQ(tree.nodes[1].parser, -1);
    }
}

TEST(NetCommandTree, ParserProperties) {
    const auto cases = testing::pythonFixtures({"parsers"});
    ASSERT_EQ(cases.size(), 20u);
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> data = c.bytes("hex");
        Reader r(data);
        CommandTree tree;
        ASSERT_TRUE(r.readCommandTree(tree));
        // Ending exactly at the last byte shows that the parser's properties were stepped over in
        // full.
        EXPECT_EQ(r.pos, data.size());
        ASSERT_EQ(tree.nodes.size(), 2u);
        const CommandNode& arg = tree.nodes[1];
        EXPECT_EQ(arg.kind, 2);
        EXPECT_TRUE(arg.executable);
        EXPECT_EQ(arg.name, "arg");
        EXPECT_EQ(arg.parser, c.number("parser"));
        EXPECT_EQ(arg.redirect, -1);
        // Only parser 5 fills stringKind, here with 2; the others leave it at 0.
        if (arg.parser == 5) EXPECT_EQ(arg.stringKind, 2);
        else EXPECT_EQ(arg.stringKind, 0);
    }
}

}  // namespace
}  // namespace drovik::net

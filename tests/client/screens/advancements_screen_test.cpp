// The advancements screen over a real session with a synthetic tree (two roots; a tab of 12 with 3
// obtained and 5 visible, a hidden node and nodes under unobtained parents and grandparents; a
// lone root whose keys the language lacks and whose icon names no item), recorded through the GUI
// quads with the demo tree's pictures: the tabs, the centring pan, the last tab for an index
// beyond the roots, tab clicks with the sound, dragging, the progress text, tooltips and the
// clipped hover, the connector rectangles, the tiles of a negative pan, the window and the empty
// state.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/data/advancements.h"
#include "client/render/gl/texture_manager.h"
#include "client/screens/advancements_screen.h"
#include "tests/client/screens/game_screen_test_support.h"
#include "tests/kit/kit.h"
#include "tools/demo/demo_game_screens.h"

namespace drovik {
namespace {

// Tab 0: t/root (0, 0) with t/a (1, 0) and t/b (1, 1); t/c (2, 0) under t/a, t/hidden under t/c;
// t/d (2, 1) under t/b, t/e (3, 1) under t/d, then t/f, t/g .. t/j under t/e and t/f. Obtained:
// t/root, t/a, t/c. Tab 1: u/root alone at (0, 0), its icon naming no item.
std::shared_ptr<AdvancementTree> syntheticTree() {
    auto tree = std::make_shared<AdvancementTree>();
    const auto add = [&](const std::string& id, const std::string& parent, float depth, float row, bool hidden = false) {
        AdvancementDef def;
        def.id = id;
        def.parent = parent;
        def.icon = "stone";
        def.depth = depth;
        def.row = row;
        def.hidden = hidden;
        const int index = int(tree->defs.size());
        tree->defs.push_back(def);
        if (parent.empty()) tree->roots.push_back(index);
        else tree->defs[size_t(tree->indexOf(parent))].children.push_back(index);
    };
    add("t/root", "", 0, 0);
    add("t/a", "t/root", 1, 0);
    add("t/b", "t/root", 1, 1);
    add("t/c", "t/a", 2, 0);
    add("t/hidden", "t/c", 3, 0, true);
    add("t/d", "t/b", 2, 1);
    add("t/e", "t/d", 3, 1);
    add("t/f", "t/e", 4, 1);
    for (const char* id : {"t/g", "t/h"}) add(id, "t/e", 4, 2);
    for (const char* id : {"t/i", "t/j"}) add(id, "t/f", 5, 1);
    add("u/root", "", 0, 0);
    tree->defs.back().icon = "no_such_item";
    return tree;
}

class AdvancementsTest : public screentest::GameScreenTest<AdvancementsScreen> {
protected:
    void SetUp() override {
        GameScreenTest::SetUp();
        if (IsSkipped()) return;
        for (const auto& [path, bytes] : demo::demoGameScreenFiles()) kit::writeTextFile(gui->assetsRoot() / path, bytes);
        ui->texts = {{"advancements.t.root.title", "Root"}, {"advancements.t.root.description", "Where it starts"},
                     {"advancements.t.a.title", "Only a title"}};
        GameSession& s = world(false);
        s.advancements = syntheticTree();
        s.completedAdvancements = {"t/root", "t/a", "t/c"};
        screen = std::make_unique<AdvancementsScreen>(*navigator, services);
        screen->resize(kWidth, kHeight);
        recordQuads();
    }
    void draw(int mouseX = 0, int mouseY = 0) { drawScreen(mouseX, mouseY); }
    std::vector<uitest::RecordedQuad> quadsOf(GLuint texture) const { return recorder->quadsOf(texture); }
    GLuint sprite(const std::string& name) { return gui->spriteTexture(name); }
    GLuint texture(const std::string& name) { return gui->textures().get(name).id(); }
    bool filled(int x0, int y0, int x1, int y1, uint32_t argb) const {
        const std::vector<uitest::RecordedQuad> quads = recorder->quadsOf(gui->white());
        return std::any_of(quads.begin(), quads.end(), [&](const uitest::RecordedQuad& q) {
            return q.argb == argb && q.x0 == float(x0) && q.y0 == float(y0) && q.x1 == float(x1) && q.y1 == float(y1);
        });
    }

    const int left = (kWidth - 252) / 2, top = (kHeight - 140) / 2;  // 87, 50
};

TEST_F(AdvancementsTest, TabsCentringProgressAndTheLastTab) {
    // The lone root of tab 1 is centred by the pan (104, 43): its frame at (left + 113, top + 61).
    screen->selectTab(1);
    draw();
    EXPECT_EQ(screen->scrollX, 104);
    EXPECT_EQ(screen->scrollY, 43);
    std::vector<uitest::RecordedQuad> frames = quadsOf(sprite("advancements/task_frame_unobtained"));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].x0, left + 113);
    EXPECT_EQ(frames[0].y0, top + 61);
    EXPECT_EQ(quadsOf(sprite("advancements/tab_above_left")).size(), 1u);
    EXPECT_EQ(quadsOf(sprite("advancements/tab_above_middle_selected")).size(), 1u);
    // An index beyond the roots shows the last tab.
    screen->selectTab(5);
    draw();
    EXPECT_EQ(screen->selectedTab, 1);

    // Tab 0: five frames, three obtained; the progress counts all twelve.
    screen->selectTab(0);
    draw();
    EXPECT_EQ(quadsOf(sprite("advancements/task_frame_obtained")).size(), 3u);
    EXPECT_EQ(quadsOf(sprite("advancements/task_frame_unobtained")).size(), 2u);
    EXPECT_EQ(quadsOf(sprite("advancements/tab_above_left_selected")).size(), 1u);
    const std::vector<uitest::RecordedQuad> glyphs = quadsOf(gui->fontTexture());
    const int progressX = left + 244 - 4 * 6;  // "3/12"
    EXPECT_EQ(std::count_if(glyphs.begin(), glyphs.end(), [&](const uitest::RecordedQuad& q) {
                  return q.argb == 0xFF404040u && q.y0 == top + 6 && q.x0 >= progressX;
              }),
              4);
    // The window over everything.
    const std::vector<uitest::RecordedQuad> window = quadsOf(texture("gui/advancements/window.png"));
    ASSERT_EQ(window.size(), 1u);
    EXPECT_EQ(window[0].x0, left);
    EXPECT_EQ(window[0].y0, top);
    EXPECT_EQ(window[0].x1, left + 252);
    EXPECT_EQ(window[0].y1, top + 140);

    // One root alone: its tab is the selected left one.
    auto lone = std::make_shared<AdvancementTree>(*session->advancements);
    lone->roots = {lone->roots[1]};
    session->advancements = lone;
    draw();
    EXPECT_EQ(quadsOf(sprite("advancements/tab_above_left_selected")).size(), 1u);
    EXPECT_TRUE(quadsOf(sprite("advancements/tab_above_middle")).empty());
}

TEST_F(AdvancementsTest, TabClicksDraggingAndTheWheel) {
    draw();
    // A click on tab 1: the sound, the tab, and the centring on its next frame.
    EXPECT_TRUE(screen->mouseClicked(left + 4 + 32 + 5, top - 20, 0));
    EXPECT_EQ(navigator->clicks, 1);
    EXPECT_EQ(screen->selectedTab, 1);
    EXPECT_FALSE(screen->centred);
    draw();
    EXPECT_EQ(screen->scrollX, 104);
    // Another button, or a click off both the tabs and the area, is not taken.
    EXPECT_FALSE(screen->mouseClicked(left + 50, top + 50, 1));
    EXPECT_FALSE(screen->mouseClicked(left + 2, top + 10, 0));
    // A drag from inside the area, released outside, keeps its pan and ends.
    EXPECT_TRUE(screen->mouseClicked(left + 50, top + 50, 0));
    screen->mouseMoved(left + 60, top + 40);
    screen->mouseMoved(left - 300, top + 400);
    screen->mouseReleased(left - 300, top + 400, 0);
    EXPECT_EQ(screen->scrollX, 104 + 10 - 360);
    EXPECT_EQ(screen->scrollY, 43 - 10 + 360);
    screen->mouseMoved(0, 0);
    EXPECT_EQ(screen->scrollX, 104 + 10 - 360);
    // A click on a tab starts no drag; the wheel does not pan.
    EXPECT_TRUE(screen->mouseClicked(left + 4 + 5, top - 20, 0));
    screen->mouseMoved(left + 100, top + 100);
    EXPECT_FALSE(screen->dragging);
    screen->centred = true;
    const double x = screen->scrollX;
    screen->mouseScrolled(left + 50, top + 50, 3);
    EXPECT_EQ(screen->scrollX, x);
    // Without a tree a click on the tab strip is not taken and plays nothing.
    session->advancements = nullptr;
    EXPECT_FALSE(screen->mouseClicked(left + 4 + 5, top - 20, 0));
    EXPECT_EQ(navigator->clicks, 2);
}

TEST_F(AdvancementsTest, TooltipsConnectorsTilesAndTheEmptyState) {
    // Tooltips: the title and description; a title alone; the id for missing keys.
    const AdvancementTree& tree = *session->advancements;
    EXPECT_EQ(screen->tooltipText(tree.defs[0]), "Root\nWhere it starts");
    EXPECT_EQ(screen->tooltipText(tree.defs[1]), "Only a title");
    EXPECT_EQ(screen->tooltipText(tree.defs.back()), "u/root");

    // The connector from t/root (0, 0) to t/a (1, 0) at the pan (0, 0): out of the parent's centre,
    // down or up at the middle, into the child's centre; black outlines under white lines.
    screen->centred = true;
    screen->scrollX = 0;
    screen->scrollY = 0;
    draw();
    const int px = left + 9, py = top + 18, mid = px + 13 + 14;
    EXPECT_TRUE(filled(px + 12, py + 12, mid + 2, py + 15, 0xFF000000u));
    EXPECT_TRUE(filled(mid - 1, py + 12, mid + 2, py + 15, 0xFF000000u));
    EXPECT_TRUE(filled(mid - 1, py + 12, px + 28 + 13 + 2, py + 15, 0xFF000000u));
    EXPECT_TRUE(filled(px + 13, py + 13, mid + 1, py + 14, 0xFFFFFFFFu));
    EXPECT_TRUE(filled(mid, py + 13, mid + 1, py + 14, 0xFFFFFFFFu));
    EXPECT_TRUE(filled(mid, py + 13, px + 28 + 13 + 1, py + 14, 0xFFFFFFFFu));
    // To the unobtained t/b (1, 1): grey, its vertical part from the parent's centre row down.
    EXPECT_TRUE(filled(mid, py + 13, mid + 1, py + 27 + 13 + 1, 0xFF808080u));

    // Hovering the root's frame; the later node wins where frames overlap.
    draw(px + 3, py + 3);
    EXPECT_EQ(screen->hoveredId, "t/root");
    // A frame reaching below the area: hovered above top + 130, not on its clipped part.
    screen->scrollY = 100;  // the root's frame from top + 118 to top + 144
    draw(px + 3, top + 130);
    EXPECT_EQ(screen->hoveredId, "t/root");
    draw(px + 3, top + 131);
    EXPECT_EQ(screen->hoveredId, "");

    // A negative pan: tiles from (left - 7 + 10, top + 2 + 12), 16 x 9 of them.
    screen->scrollX = -5.5;
    screen->scrollY = -20;
    draw();
    const std::vector<uitest::RecordedQuad> tiles = quadsOf(texture("gui/advancements/backgrounds/stone.png"));
    ASSERT_EQ(tiles.size(), 144u);
    float minX = 1e9f, minY = 1e9f;
    for (const uitest::RecordedQuad& t : tiles) {
        minX = std::min(minX, t.x0);
        minY = std::min(minY, t.y0);
    }
    EXPECT_EQ(minX, left - 7 + 10);
    EXPECT_EQ(minY, top + 2 + 12);
    // The tree area's black fill under them.
    EXPECT_TRUE(filled(left + 9, top + 18, left + 243, top + 131, 0xFF000000u));

    // No tree: the window with the two texts, white with their shadows.
    session->advancements = nullptr;
    ui->texts["advancements.empty"] = "Empty";
    ui->texts["advancements.sad_label"] = ":(";
    draw();
    EXPECT_EQ(screen->selectedTab, 0);
    const std::vector<uitest::RecordedQuad> glyphs = quadsOf(gui->fontTexture());
    const auto whiteAt = [&](float x, float y) {
        return std::any_of(glyphs.begin(), glyphs.end(),
                           [&](const uitest::RecordedQuad& q) { return q.argb == 0xFFFFFFFFu && q.x0 == x && q.y0 == y; });
    };
    EXPECT_TRUE(whiteAt(float(left + 126 - 30 / 2), float(top + 70)));
    EXPECT_TRUE(whiteAt(float(left + 122), float(top + 90)));
    EXPECT_EQ(quadsOf(texture("gui/advancements/window.png")).size(), 1u);
}

}  // namespace
}  // namespace drovik

/*
 * Draws a window with one tab per advancement root and, inside a clipped area of 234 by 113
 * pixels, the selected root's visible nodes as a tree that can be dragged. The mouse handlers set
 * the tab, the drag state and the scroll offsets; render reads them, clamps the tab to the current
 * tree, centres a newly chosen tab once and places each node by its depth and row. The hovered
 * node is found while the frames are drawn, and its tooltip is set after the window. Without a
 * session, a tree or roots, an empty message takes the tree's place.
 */
#include "client/screens/advancements_screen.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/data/advancements.h"
#include "client/data/item_registry.h"
#include "client/data/item_stack.h"
#include "client/render/gl/texture_manager.h"
#include "client/render/item_drawing.h"
#include "client/render/item_icons.h"
#include "client/session/game_session.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/screen_services.h"

namespace drovik {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kWindowText = 0xFF404040u;

// The item a name names, as a stack of one; nothing for an unknown name.
std::optional<ItemStack> iconStack(const std::string& name) {
    if (name.empty()) return std::nullopt;
    const std::optional<uint16_t> id = itemRegistry().findItem(name);
    if (!id) return std::nullopt;
    return ItemStack(*id, 1);
}

// The translation, or empty when the language lacks the key.
std::string translated(UiContext& ui, const std::string& key) {
    std::string text = ui.translate(key);
    // A result equal to the key counts as missing, which also drops a translation spelled exactly
    // like its key.
    return text == key ? std::string() : text;
}

}  // namespace

AdvancementsScreen::AdvancementsScreen(ScreenNavigator& navigator, ScreenServices& services)
    : Screen(navigator), services_(services) {}

// Falls back to the advancement's id when the title has no translation; the description gets a
// line of its own and is left out when it has none.
std::string AdvancementsScreen::tooltipText(const AdvancementDef& def) const {
    UiContext& ui = navigator.uiContext();
    std::string text = translated(ui, def.titleKey());
    if (text.empty()) text = def.id;
    if (const std::string description = translated(ui, def.descriptionKey()); !description.empty()) text += "\n" + description;
    return text;
}

// Does not check the index, since render clamps it. Clearing centred makes the next render compute
// a new pan, so choosing the current tab again also brings its tree back to the middle.
void AdvancementsScreen::selectTab(int index) {
    selectedTab = index;
    centred = false;
}

bool AdvancementsScreen::mouseClicked(double x, double y, int button) {
    if (button != 0) return false;
    const int left = windowLeft(), top = windowTop();
    const GameSession* session = services_.session;
    if (session && session->advancements) {
        const size_t tabs = session->advancements->roots.size();
        for (size_t i = 0; i < tabs; ++i) {
            // Tabs are 28 pixels wide at a step of 32, so tab 1 covers left + 36 up to left + 64,
            // and a click in the 4 pixel gap between two tabs hits neither. These numbers must
            // match the sprite positions in render.
            const int x0 = left + 4 + 32 * int(i);
            if (x >= x0 && x < left + 32 + 32 * int(i) && y >= top - 28 && y < top + 4) {
                navigator.playClickSound();
                selectTab(int(i));
                return true;
            }
        }
    }
    // The same area that render clips to. A press on a node starts a drag too, as nodes have no
    // click action of their own.
    if (x >= left + 9 && x < left + 243 && y >= top + 18 && y < top + 131) {
        dragging = true;
        lastMouseX = x;
        lastMouseY = y;
        return true;
    }
    return false;
}

void AdvancementsScreen::mouseMoved(double x, double y) {
    if (!dragging) return;
    // Adds the step since the last event, not since the press, so the last position has to be
    // updated each time. The pan has no limits.
    scrollX += x - lastMouseX;
    scrollY += y - lastMouseY;
    lastMouseX = x;
    lastMouseY = y;
}

void AdvancementsScreen::mouseReleased(double x, double y, int button) {
    // The release of any button ends the drag, not just that of the left one that began it.
    dragging = false;
    Screen::mouseReleased(x, y, button);
}

void AdvancementsScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    g.timeMs = frame.timeMs;
    UiContext& ui = navigator.uiContext();
    ui.renderBackground(g, width, height, frame.deltaTicks);
    const int left = windowLeft(), top = windowTop();
    GameSession* session = services_.session;
    const AdvancementTree* tree = session ? session->advancements.get() : nullptr;
    const bool empty = !tree || tree->roots.empty();
    // Gives obtained something to refer to when there is no session; being static, the empty set
    // is built only once.
    static const std::set<std::string> none;
    const std::set<std::string>& obtained = session ? session->completedAdvancements : none;
    const AdvancementDef* hovered = nullptr;
    int hoveredX = 0, hoveredY = 0;

    if (empty) {
        selectedTab = 0;
    } else {
        const int tabs = int(tree->roots.size());
        // The index may be out of range, because selectTab does not check it and the tree can
        // differ from the one clicked. There is at least one root here, so the upper bound is not
        // below 0.
        selectedTab = std::clamp(selectedTab, 0, tabs - 1);
        for (int i = 0; i < tabs; ++i) {
            const std::string sprite = std::string("advancements/tab_above_") + (i == 0 ? "left" : "middle") +
                                       (i == selectedTab ? "_selected" : "");
            g.blitSprite(sprite, left + 4 + 32 * i, top - 28, 28, 32, kWhite);
        }
        const int root = tree->roots[size_t(selectedTab)];
        std::vector<int> visible;
        for (const int node : tree->subtree(root))
            if (tree->isVisible(node, obtained)) visible.push_back(node);
        const AdvancementDef& rootDef = tree->defs[size_t(root)];

        // The pan that centres the visible nodes in the 234 x 113 area, once per tab.
        if (!centred) {
            // The limits start reversed so that the first node replaces them all. With no visible
            // node they cancel out, and the pan becomes 117 and 56.
            float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
            for (const int node : visible) {
                const AdvancementDef& def = tree->defs[size_t(node)];
                // Columns are 28 pixels apart and rows 27, while a frame is 26 a side; the added
                // 26 takes in the far edge of the frame.
                minX = std::min(minX, def.depth * 28.0f);
                maxX = std::max(maxX, def.depth * 28.0f + 26.0f);
                minY = std::min(minY, def.row * 27.0f);
                maxY = std::max(maxY, def.row * 27.0f + 26.0f);
            }
            // Moves the middle of the nodes' bounding box to the middle of the area, on whole
            // pixels. A single node at depth 0 and row 0 has its middle at 13, which gives a pan
            // of 104 across and 43 down.
            scrollX = std::floor(117.0 - double((minX + maxX) * 0.5f));
            scrollY = std::floor(56.5 - double((minY + maxY) * 0.5f));
            centred = true;
        }
        const auto frameX = [&](const AdvancementDef& def) {
            // Rounds down before the cast, which alone would round toward zero and make nodes left
            // of the area's edge move unevenly during a drag.
            return left + 9 + int(std::floor(double(def.depth * 28.0f) + scrollX));
        };
        const auto frameY = [&](const AdvancementDef& def) {
            return top + 18 + int(std::floor(double(def.row * 27.0f) + scrollY));
        };

        // Clips everything up to clearScissor, so that a panned tree cannot spill over the
        // window's border or the tabs.
        g.setScissor(left + 9, top + 18, left + 243, top + 131);
        g.renderer.fillRect(float(left + 9), float(top + 18), float(left + 243), float(top + 131), 0xFF000000u);
        const std::string background =
            (rootDef.background.empty() ? std::string("gui/advancements/backgrounds/stone") : rootDef.background) + ".png";
        const Texture& tile = g.textures.get(background);
        // The background repeats every 16 pixels, so only the remainder of the pan matters. fmod
        // keeps the sign, hence the added 16: a pan of -5 gives 11, and a pan of 20 gives 4.
        const int ox = int(std::floor(std::fmod(scrollX, 16.0) + 16.0)) % 16;
        const int oy = int(std::floor(std::fmod(scrollY, 16.0) + 16.0)) % 16;
        // The grid starts 16 pixels before the area, so it still covers the left and top edges at
        // the largest offset of 15. Its 256 by 144 pixels reach past the right and bottom edges
        // even at offset 0.
        for (int j = 0; j < 9; ++j)
            for (int i = 0; i < 16; ++i) g.blit(tile, left - 7 + ox + 16 * i, top + 2 + oy + 16 * j, 0, 0, 16, 16, 16, 16, kWhite);

        // Connectors: black outlines first, then the line in the child's colour.
        std::vector<char> shown(tree->defs.size(), 0);
        // Flags by node index, so that the loop over children can test visibility without
        // searching the list.
        for (const int node : visible) shown[size_t(node)] = 1;
        GuiRenderer& r = g.renderer;
        const auto fill = [&r](int x0, int y0, int x1, int y1, uint32_t argb) {
            r.fillRect(float(x0), float(y0), float(x1), float(y1), argb);
        };
        // Only what reaches the area is drawn (the scissor would drop the rest): a large tree
        // costs a frame no more than the part of it on screen.
        const int areaLeft = left + 9, areaTop = top + 18, areaRight = left + 243, areaBottom = top + 131;
        const auto reachesArea = [&](int x0, int y0, int x1, int y1) {
            return x1 > areaLeft && x0 < areaRight && y1 > areaTop && y0 < areaBottom;
        };
        for (const int parentIndex : visible) {
            const AdvancementDef& parent = tree->defs[size_t(parentIndex)];
            const int px = frameX(parent), py = frameY(parent), pcx = px + 13, pcy = py + 13;
            for (const int childIndex : parent.children) {
                // Skips children that are hidden, and indices that do not belong to the tree.
                if (childIndex < 0 || size_t(childIndex) >= shown.size() || !shown[size_t(childIndex)]) continue;
                const AdvancementDef& child = tree->defs[size_t(childIndex)];
                const int cx = frameX(child), cy = frameY(child), ccx = cx + 13, ccy = cy + 13;
                // The connector lies within the box of both frames' centres, one pixel around.
                if (!reachesArea(std::min(pcx, ccx) - 1, std::min(pcy, ccy) - 1, std::max(pcx, ccx) + 2,
                                 std::max(pcy, ccy) + 2))
                    continue;
                // The column where the line turns, halfway between the two centres. For a child
                // one column on, with px at 100, it is 113 + 14 = 127, in the gap between the
                // parent's last pixel at 125 and the child's first at 128.
                const int mid = pcx + (cx - px) / 2;
                // Three bars form the path: out from the parent, along the turning column, and in
                // to the child. They are 3 pixels thick, and the coloured ones 1 pixel, leaving a
                // black rim. All three come before the colour, or a later bar would cut the line
                // at the corners.
                fill(std::min(mid, pcx) - 1, py + 12, std::max(mid, pcx) + 2, py + 15, 0xFF000000u);
                fill(mid - 1, std::min(pcy, ccy) - 1, mid + 2, std::max(pcy, ccy) + 2, 0xFF000000u);
                fill(std::min(mid, ccx) - 1, cy + 12, std::max(mid, ccx) + 2, cy + 15, 0xFF000000u);
                const uint32_t colour = obtained.count(child.id) ? 0xFFFFFFFFu : 0xFF808080u;
                fill(std::min(mid, pcx), py + 13, std::max(mid, pcx) + 1, py + 14, colour);
                fill(mid, std::min(pcy, ccy), mid + 1, std::max(pcy, ccy) + 1, colour);
                fill(std::min(mid, ccx), cy + 13, std::max(mid, ccx) + 1, cy + 14, colour);
            }
        }
        // Frames and icons; the hovered node is the last one under the pointer inside the area.
        const bool pointerInArea = mouseX >= left + 9 && mouseX <= left + 242 && mouseY >= top + 18 && mouseY <= top + 130;
        // Frames come after the connectors, because the lines run from centre to centre and the
        // frames have to cover their ends.
        for (const int node : visible) {
            const AdvancementDef& def = tree->defs[size_t(node)];
            const int px = frameX(def), py = frameY(def);
            // A frame wholly outside the area cannot be under a pointer inside it, so skipping it
            // loses no hover.
            if (!reachesArea(px, py, px + 26, py + 26)) continue;
            g.blitSprite("advancements/" + def.frame + "_frame_" + (obtained.count(def.id) ? "obtained" : "unobtained"), px,
                         py, 26, 26, kWhite);
            // session needs no null check here, as the tree was reached through it.
            if (session->itemIcons)
                if (const std::optional<ItemStack> icon = iconStack(def.icon)) drawItem(g, *session->itemIcons, *icon, px + 5, py + 5);
            if (pointerInArea && mouseX >= px && mouseX <= px + 25 && mouseY >= py && mouseY <= py + 25) {
                hovered = &def;
                hoveredX = px;
                hoveredY = py;
            }
        }
        g.clearScissor();
    }

    g.blit(g.textures.get("gui/advancements/window.png"), left, top, 0, 0, kWindowWidth, kWindowHeight, 256, 256, kWhite);
    // Drawn after the window, so that its texture cannot cover the icons. Each sits 6 pixels right
    // of and 9 below its tab's corner.
    if (!empty && session->itemIcons)
        for (size_t i = 0; i < tree->roots.size(); ++i)
            if (const std::optional<ItemStack> icon = iconStack(tree->defs[size_t(tree->roots[i])].icon))
                drawItem(g, *session->itemIcons, *icon, left + 10 + 32 * int(i), top - 19);
    g.drawString(ui.translate("gui.advancements"), float(left + 8), float(top + 6), kWindowText, false);
    const Font& font = g.font;
    if (empty) {
        const std::string message = ui.translate("advancements.empty");
        // left + 126 is the middle of the tree area (9 + 234 / 2); subtracting half the text's
        // width centres the message there.
        g.drawString(message, float(left + 126 - font.width(message) / 2), float(top + 70), kWhite, true);
        g.drawString(ui.translate("advancements.sad_label"), float(left + 122), float(top + 90), kWhite, true);
    } else {
        // The pair holds the total first, but the text shows the completed count first, as in
        // "3/12".
        const auto [total, done] = tree->tabProgress(tree->roots[size_t(selectedTab)], obtained);
        const std::string progress = std::to_string(done) + "/" + std::to_string(total);
        // Subtracting the width aligns the text to the right, so it ends at left + 244 however
        // many digits it has.
        g.drawString(progress, float(left + 244 - font.width(progress)), float(top + 6), kWindowText, false);
    }
    // Keeps the id, not the pointer, which leads into the tree and serves this call only; empty
    // when no node is hovered.
    hoveredId = hovered ? hovered->id : std::string();
    if (hovered) g.setTooltip(tooltipText(*hovered), mouseX, mouseY, hoveredX, hoveredY, 26, 26);
    Screen::render(g, mouseX, mouseY, frame);
}

}  // namespace drovik

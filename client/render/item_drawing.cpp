/*
 * Draws item stacks as flat GUI elements: an icon cut from the icon atlas, then the durability
 * bar, then the count. Each step decides for itself whether the stack needs it, so the steps can
 * be called singly or through the combining functions. The order of the calls is the order of the
 * layers.
 */
#include "client/render/item_drawing.h"

#include "client/data/item_stack.h"
#include "client/render/item_icons.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"

namespace drovik {

void drawItem(GuiGraphics& g, ItemIcons& icons, const ItemStack& stack, int x, int y) {
    if (stack.isEmpty()) return;
    // Must come before the position, size and atlas are read, as all three have to belong to the
    // same icon size.
    icons.setGuiScale(g.renderer.guiScale());
    const auto [u, v] = icons.iconPosition(stack);
    const int size = icons.iconSize();
    const Texture& atlas = icons.atlas();
    g.blitRegion(atlas, x, y, u, v, 16, 16, size, size, atlas.width(), atlas.height(), 0xFFFFFFFF);
}

void drawItemBar(GuiGraphics& g, const ItemStack& stack, int x, int y) {
    if (stack.isEmpty() || stack.info().maxDamage <= 0 || stack.damage <= 0) return;
    // A black strip two units high goes down first; the coloured bar covers only its upper row, so
    // the lower one remains as an edge.
    g.fillRect(float(x + 2), float(y + 13), float(x + 15), float(y + 15), 0xFF000000);
    const int width = stack.durabilityBarWidth();
    g.fillRect(float(x + 2), float(y + 13), float(x + 2 + width), float(y + 14),
               0xFF000000 | stack.durabilityBarColor());
}

void drawItemCount(GuiGraphics& g, const ItemStack& stack, int x, int y, const std::optional<std::string>& text,
                   uint32_t textColour) {
    if (stack.isEmpty() || (stack.count == 1 && !text)) return;
    const std::string s = text ? *text : std::to_string(stack.count);
    // The text ends at x + 17, so a 12 unit wide count starts at x + 5.
    g.drawString(s, float(x + 17 - g.font.width(s)), float(y + 9), textColour, true, false, false);
}

void drawItemDecorations(GuiGraphics& g, const ItemStack& stack, int x, int y, const std::optional<std::string>& text,
                         uint32_t textColour) {
    // The bar goes first because the count overlaps it and must stay readable.
    drawItemBar(g, stack, x, y);
    drawItemCount(g, stack, x, y, text, textColour);
}

void drawItemStack(GuiGraphics& g, ItemIcons& icons, const ItemStack& stack, int x, int y,
                   const std::optional<std::string>& text, uint32_t textColour) {
    if (stack.isEmpty()) return;
    drawItem(g, icons, stack, x, y);
    drawItemDecorations(g, stack, x, y, text, textColour);
}

}  // namespace drovik

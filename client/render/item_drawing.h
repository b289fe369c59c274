#pragma once
// Items in GUIs: every screen draws an item stack through these, as the atlas icon stretched over
// a 16 x 16 area in GUI units with the durability bar and the count over it. They draw at the
// current 2D pose of the drawing context, so a caller's translation or scale applies to the icon
// and the decorations alike. Main thread.
#include <cstdint>
#include <optional>
#include <string>

namespace drovik {

class GuiGraphics;
class ItemIcons;
struct ItemStack;

// The icon alone at (x, y), the top-left corner in GUI units; nothing for an empty stack. Sets
// the icons' size from the GUI scale first, so icons have one pixel per screen pixel up to 4.
void drawItem(GuiGraphics& g, ItemIcons& icons, const ItemStack& stack, int x, int y);
// The durability bar (a damaged item with a maximum damage) and the count, right-aligned one unit
// right of the item's area, 9 units below its top, with a shadow: the given text in its ARGB
// colour instead of the count when there is one, the count only when it is not 1.
void drawItemDecorations(GuiGraphics& g, const ItemStack& stack, int x, int y, const std::optional<std::string>& text,
                         uint32_t textColour);
// The two halves of drawItemDecorations, for callers that draw many stacks in passes (all bars,
// then all counts) so that each pass stays one batch of one texture.
void drawItemBar(GuiGraphics& g, const ItemStack& stack, int x, int y);
void drawItemCount(GuiGraphics& g, const ItemStack& stack, int x, int y, const std::optional<std::string>& text,
                   uint32_t textColour);
// drawItem and then drawItemDecorations (callers without a text pass 0xFFFFFFFF).
void drawItemStack(GuiGraphics& g, ItemIcons& icons, const ItemStack& stack, int x, int y,
                   const std::optional<std::string>& text = std::nullopt, uint32_t textColour = 0xFFFFFFFF);

}  // namespace drovik

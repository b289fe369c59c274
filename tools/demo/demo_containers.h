#pragma once
// The demo tree's container screens, all our own drawings: the panel pictures of the inventory,
// the creative inventory's three tabs and the eleven block and server containers (the villager's
// 512 x 256), with a slot square drawn at every place the menus put a slot; the slot highlights,
// the empty-slot icons, the furnace family's flames and arrows, the anvil's field and cross, the
// enchanting table's rows and level icons, the villager's arrows, scroller, experience bar and
// mark, the creative tabs and scroller; and the English texts the container screens show.
//
// Every panel is one colour (kPanel) with a darker border; a slot square is kSlot inside a
// one-pixel frame, so that a capture tells a panel, an empty slot and an item apart. Sprites
// have colours of their own at their centre pixels (containerSpriteColour).
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace drovik::demo {

inline constexpr std::array<uint8_t, 4> kPanelColour{198, 192, 180, 255};
inline constexpr std::array<uint8_t, 4> kSlotColour{120, 116, 128, 255};

// A panel picture's slot squares: the 16 x 16 item areas' top-left corners, in panel pixels.
struct PanelSlots {
    std::string texture;  // "gui/container/inventory.png", ...
    int width = 0, height = 0;                // the picture
    int panelWidth = 0, panelHeight = 0;      // the part drawn as the panel
    std::vector<std::array<int, 2>> slots;
};

// Every panel picture with its slots, in a stable order.
std::vector<PanelSlots> demoPanels();
// The container screens' GUI sprite names, in a stable order.
std::vector<std::string> demoContainerSpriteNames();
// The RGBA at a container sprite's centre; {0, 0, 0, 0} for a name it does not draw.
std::array<uint8_t, 4> containerSpriteColour(const std::string& name);

// (path below the assets folder, bytes): the panel pictures under
// "zuriredev/textures/gui/container/" and the sprites with their ".png.mcmeta".
std::vector<std::pair<std::string, std::string>> demoContainerFiles();
// (key, English text) of the container screens.
std::vector<std::pair<std::string, std::string>> demoContainerTexts();

}  // namespace drovik::demo

/*
 * Draws the container screens' panel pictures and GUI sprites in flat colours as PNG bytes under
 * their resource paths, and lists the English texts that go with them. Slot positions are gathered
 * first, panel by panel, and the pictures are then painted from them, so every square is drawn
 * where the returned slot list puts it. Sprites come from a single table that the name list, the
 * colour lookup and the file list all read, which keeps the three in step. That table is the only
 * state kept between calls, so the public functions can be called in any order.
 */
#include "tools/demo/demo_containers.h"

#include "tools/demo/demo_canvas.h"

namespace drovik::demo {

namespace {

using Slots = std::vector<std::array<int, 2>>;

// Whole-number division of red, green and blue; alpha is kept, so a border is as opaque as its
// filling. With divisor 2, {250, 140, 20, 255} becomes {125, 70, 10, 255}. The divisor must not be
// zero.
Rgba darker(Rgba c, int divisor) {
    for (size_t i = 0; i < 3; ++i) c[i] = uint8_t(c[i] / divisor);
    return c;
}

// A row of n slots from (x, y), 18 pixels apart.
void row(Slots& slots, int x, int y, int n) {
    // Appends to what is already in the list, so a panel can put its own slots first. Nine slots
    // from x 8 end at x 152.
    for (int i = 0; i < n; ++i) slots.push_back({x + 18 * i, y});
}

// The player's 27 inventory slots from (x, y) and the hotbar 58 pixels below.
void playerInventory(Slots& slots, int x, int y) {
    for (int r = 0; r < 3; ++r) row(slots, x, y + 18 * r, 9);
    // The hotbar is 22 pixels below the third row instead of 18, which leaves a 4 pixel gap. From
    // y 84 the rows are at 84, 102 and 120 and the hotbar at 142.
    row(slots, x, y + 58, 9);
}

// The width and height are those of the whole picture, panelWidth and panelHeight those of the
// part that is painted from its top left corner. The name brings its own ".png", unlike sprite
// names, which get theirs in addSpriteFiles.
PanelSlots panel(const char* name, int panelWidth, int panelHeight, Slots slots, int width = 256, int height = 256) {
    PanelSlots p;
    p.texture = std::string("gui/container/") + name;
    p.width = width;
    p.height = height;
    p.panelWidth = panelWidth;
    p.panelHeight = panelHeight;
    p.slots = std::move(slots);
    return p;
}

// The panel's colour with a two-pixel border, a slot square round every item area, and the
// extra marks of some pictures (the figure's window, the furnace's empty flame and arrow, the
// creative scroller's track and search field).
std::string panelPicture(const PanelSlots& p) {
    // The canvas starts clear, so whatever lies outside the panel stays transparent.
    Canvas c(p.width, p.height);
    c.rect(0, 0, p.panelWidth, p.panelHeight, darker(kPanelColour, 2));
    c.rect(2, 2, p.panelWidth - 4, p.panelHeight - 4, kPanelColour);
    const Rgba frameDark{55, 55, 60, 255}, frameLight{250, 250, 250, 255};
    for (const auto& [x, y] : p.slots) {
        // Three squares painted over one another, so their order matters: the dark one keeps only
        // its left column and top row, the light one its right column and bottom row, and the 16
        // pixel item area lies inside. The frame spans x - 1 to x + 16, so slots 18 pixels apart
        // touch without overlapping.
        c.rect(x - 1, y - 1, 18, 18, frameDark);
        c.rect(x, y, 17, 17, frameLight);
        c.rect(x, y, 16, 16, kSlotColour);
    }
    const Rgba inset{60, 60, 66, 255};
    // Painted after the slots and over them, so the rectangle has to fit between them: it covers x
    // 26 to 74, while the frame of the slots at x 8 ends at 24 and that of the slot at x 77 starts
    // at 76.
    if (p.texture == "gui/container/inventory.png") c.rect(26, 8, 49, 70, inset);
    if (p.texture == "gui/container/creative_inventory/tab_inventory.png") c.rect(73, 6, 32, 43, inset);
    // The word "furnace" also matches blast_furnace.png; the smoker needs a test of its own. The
    // two marks have the sizes of the lit_progress and burn_progress sprites, 14 by 14 and 24 by
    // 16.
    if (p.texture.find("furnace") != std::string::npos || p.texture.find("smoker") != std::string::npos) {
        const Rgba unlit{150, 146, 138, 255};
        c.rect(56, 36, 14, 14, unlit);
        c.rect(79, 34, 24, 16, unlit);
    }
    if (p.texture.find("creative_inventory/tab_i") != std::string::npos) c.rect(175, 18, 14, 112, inset);
    if (p.texture.find("tab_item_search") != std::string::npos) c.rect(80, 4, 89, 12, Rgba{20, 20, 20, 255});
    return c.png();
}

// How spritePicture lays out a sprite's single colour: Framed fills it inside a darker edge, Ring
// draws a thin outline with a clear middle, Icon fills a centred block of half the size.
enum class Look { Framed, Ring, Icon };

struct ContainerSprite {
    std::string name;
    int width, height;
    Rgba colour;
    Look look = Look::Framed;
};

// Built on the first call and kept for the life of the process, so references to its entries stay
// valid. The order here is the order of the names and of the files.
const std::vector<ContainerSprite>& containerSprites() {
    static const std::vector<ContainerSprite> sprites = [] {
        std::vector<ContainerSprite> s = {
            {"container/slot_highlight_back", 24, 24, {255, 255, 255, 70}, Look::Icon},
            {"container/slot_highlight_front", 24, 24, {250, 240, 120, 255}, Look::Ring},
            {"container/slot/helmet", 16, 16, {90, 96, 110, 255}, Look::Icon},
            {"container/slot/chestplate", 16, 16, {96, 90, 110, 255}, Look::Icon},
            {"container/slot/leggings", 16, 16, {110, 96, 90, 255}, Look::Icon},
            {"container/slot/boots", 16, 16, {90, 110, 96, 255}, Look::Icon},
            {"container/slot/shield", 16, 16, {104, 104, 86, 255}, Look::Icon},
            {"container/furnace/lit_progress", 14, 14, {250, 140, 20, 255}},
            {"container/furnace/burn_progress", 24, 16, {240, 240, 230, 255}},
            {"container/blast_furnace/lit_progress", 14, 14, {250, 90, 40, 255}},
            {"container/blast_furnace/burn_progress", 24, 16, {230, 230, 250, 255}},
            {"container/smoker/lit_progress", 14, 14, {240, 180, 60, 255}},
            {"container/smoker/burn_progress", 24, 16, {236, 250, 230, 255}},
            {"container/anvil/text_field", 110, 16, {30, 30, 36, 255}},
            {"container/anvil/text_field_disabled", 110, 16, {90, 84, 80, 255}},
            {"container/anvil/error", 28, 21, {220, 30, 40, 255}},
            {"container/enchanting_table/enchantment_slot", 108, 19, {160, 140, 200, 255}},
            {"container/enchanting_table/enchantment_slot_disabled", 108, 19, {110, 100, 120, 255}},
            {"container/enchanting_table/enchantment_slot_highlighted", 108, 19, {200, 180, 240, 255}},
            {"container/villager/trade_arrow", 10, 9, {240, 240, 240, 255}},
            {"container/villager/trade_arrow_out_of_stock", 10, 9, {200, 40, 40, 255}},
            {"container/villager/scroller", 6, 27, {210, 210, 220, 255}},
            {"container/villager/scroller_disabled", 6, 27, {140, 140, 150, 255}},
            {"container/villager/experience_bar_background", 102, 5, {40, 50, 40, 255}},
            {"container/villager/experience_bar_current", 102, 5, {110, 230, 60, 255}},
            {"container/villager/out_of_stock", 28, 21, {230, 50, 60, 255}},
            {"container/creative_inventory/scroller", 12, 15, {214, 214, 224, 255}},
            {"container/creative_inventory/scroller_disabled", 12, 15, {150, 150, 160, 255}},
        };
        // The colour rises with the level so that each can be told apart: level 1 is {100, 220,
        // 60} and level 3 {180, 220, 100}, while the disabled ones go from {60, 100, 40} to {100,
        // 100, 60}.
        for (int n = 1; n <= 3; ++n) {
            s.push_back({"container/enchanting_table/level_" + std::to_string(n), 16, 16,
                         {uint8_t(60 + 40 * n), 220, uint8_t(40 + 20 * n), 255}, Look::Icon});
            s.push_back({"container/enchanting_table/level_" + std::to_string(n) + "_disabled", 16, 16,
                         {uint8_t(40 + 20 * n), 100, uint8_t(30 + 10 * n), 255}, Look::Icon});
        }
        // The 28 creative tabs: the selected ones in the panel's colour, the others darker; each
        // column's centre a shade of its own.
        for (const char* place : {"top", "bottom"})
            for (const char* state : {"selected", "unselected"})
                for (int column = 1; column <= 7; ++column) {
                    // Turned into a string to compare the text; comparing two char pointers would
                    // compare addresses.
                    const bool selected = std::string(state) == "selected";
                    const bool top = std::string(place) == "top";
                    Rgba colour = selected ? kPanelColour : Rgba{150, 144, 134, 255};
                    // Top tabs lose 1 to 7 of blue and bottom tabs 9 to 15, so no two tabs of one
                    // state share a colour. Unselected blue runs from 133 down to 119. The blue of
                    // kPanelColour has to be at least 15, or the cast would wrap round.
                    colour[2] = uint8_t(colour[2] - column - (top ? 0 : 8));
                    s.push_back({std::string("container/creative_inventory/tab_") + place + "_" + state + "_" +
                                     std::to_string(column),
                                 26, 32, colour});
                }
        return s;
    }();
    return sprites;
}

std::string spritePicture(const ContainerSprite& s) {
    Canvas c(s.width, s.height);
    switch (s.look) {
        case Look::Framed:
            c.rect(0, 0, s.width, s.height, darker(s.colour, 2));
            // A sprite of two pixels or fewer either way would be all border. The thinnest here,
            // 102 by 5, keeps a filling of 100 by 3.
            if (s.width > 2 && s.height > 2) c.rect(1, 1, s.width - 2, s.height - 2, s.colour);
            break;
        case Look::Ring:
            // The outline lies two pixels inside the edge: for 24 by 24 it runs along rows and
            // columns 2 and 21.
            c.rect(2, 2, s.width - 4, 1, s.colour);
            c.rect(2, s.height - 3, s.width - 4, 1, s.colour);
            c.rect(2, 2, 1, s.height - 4, s.colour);
            c.rect(s.width - 3, 2, 1, s.height - 4, s.colour);
            break;
        // A 16 by 16 sprite gets an 8 by 8 block from (4, 4). The canvas stores colours without
        // blending, so a partly transparent colour keeps its alpha in the file.
        case Look::Icon: c.rect(s.width / 4, s.height / 4, s.width / 2, s.height / 2, s.colour); break;
    }
    return c.png();
}

}  // namespace

std::vector<PanelSlots> demoPanels() {
    std::vector<PanelSlots> panels;
    {
        // Ten slots of the panel's own, then the 36 that playerInventory appends.
        Slots s{{154, 28}, {98, 18}, {116, 18}, {98, 36}, {116, 36}, {8, 8}, {8, 26}, {8, 44}, {8, 62}, {77, 62}};
        playerInventory(s, 8, 84);
        panels.push_back(panel("inventory.png", 176, 166, s));
    }
    {
        // Six rows on top, the inventory part from y 126 (drawn below the rows shown).
        Slots s;
        // The sixth row is at y 108 and its frame ends at 124, just above the inventory part,
        // whose first slots are 14 pixels below its top.
        for (int r = 0; r < 6; ++r) row(s, 8, 18 + 18 * r, 9);
        playerInventory(s, 8, 140);
        panels.push_back(panel("generic_54.png", 176, 222, s));
    }
    {
        Slots s;
        for (int r = 0; r < 3; ++r) row(s, 8, 18 + 18 * r, 9);
        playerInventory(s, 8, 84);
        panels.push_back(panel("shulker_box.png", 176, 167, s));
    }
    {
        Slots s;
        for (int r = 0; r < 3; ++r) row(s, 62, 17 + 18 * r, 3);
        playerInventory(s, 8, 84);
        panels.push_back(panel("dispenser.png", 176, 166, s));
    }
    {
        Slots s;
        row(s, 44, 20, 5);
        // This panel is 33 pixels shorter than the usual 166, so the inventory starts 33 higher,
        // at 51 instead of 84.
        playerInventory(s, 8, 51);
        panels.push_back(panel("hopper.png", 176, 133, s));
    }
    // One layout for three pictures; panelPicture adds the flame and arrow by file name, so a
    // renamed panel could lose them.
    for (const char* furnace : {"furnace.png", "blast_furnace.png", "smoker.png"}) {
        Slots s{{56, 17}, {56, 53}, {116, 35}};
        playerInventory(s, 8, 84);
        panels.push_back(panel(furnace, 176, 166, s));
    }
    {
        Slots s{{124, 35}};
        for (int r = 0; r < 3; ++r) row(s, 30, 17 + 18 * r, 3);
        playerInventory(s, 8, 84);
        panels.push_back(panel("crafting_table.png", 176, 166, s));
    }
    {
        Slots s{{27, 47}, {76, 47}, {134, 47}};
        playerInventory(s, 8, 84);
        panels.push_back(panel("anvil.png", 176, 166, s));
    }
    {
        Slots s{{15, 47}, {35, 47}};
        playerInventory(s, 8, 84);
        panels.push_back(panel("enchanting_table.png", 176, 166, s));
    }
    {
        Slots s{{136, 37}, {162, 37}, {220, 37}};
        playerInventory(s, 108, 84);
        // The panel is 276 pixels wide, more than the default 256, and the canvas would cut off
        // the rest, so the picture is 512 wide.
        panels.push_back(panel("villager.png", 276, 166, s, 512, 256));
    }
    for (const char* tab : {"creative_inventory/tab_items.png", "creative_inventory/tab_item_search.png"}) {
        Slots s;
        for (int r = 0; r < 5; ++r) row(s, 9, 18 + 18 * r, 9);
        // Five rows end at y 90 and this one follows 22 lower, the same gap as above the hotbar in
        // playerInventory.
        row(s, 9, 112, 9);
        panels.push_back(panel(tab, 195, 136, s));
    }
    {
        Slots s{{54, 6}, {54, 33}, {108, 6}, {108, 33}};
        for (int r = 0; r < 3; ++r) row(s, 9, 54 + 18 * r, 9);
        row(s, 9, 112, 9);
        s.push_back({35, 20});
        s.push_back({173, 112});
        panels.push_back(panel("creative_inventory/tab_inventory.png", 195, 136, s));
    }
    return panels;
}

std::vector<std::string> demoContainerSpriteNames() {
    std::vector<std::string> names;
    for (const ContainerSprite& s : containerSprites()) names.push_back(s.name);
    return names;
}

// The colour as listed in the table, which for a framed sprite is that of its middle:
// "container/anvil/error" gives {220, 30, 40, 255} though its edge is drawn as {110, 15, 20, 255}.
// An unknown name gives fully transparent black.
std::array<uint8_t, 4> containerSpriteColour(const std::string& name) {
    for (const ContainerSprite& s : containerSprites())
        if (s.name == name) return s.colour;
    return {0, 0, 0, 0};
}

std::vector<std::pair<std::string, std::string>> demoContainerFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    // Panels come first and get no scaling file; each sprite then adds two entries, its picture
    // followed by its ".png.mcmeta".
    for (const PanelSlots& p : demoPanels()) files.emplace_back("zuriredev/textures/" + p.texture, panelPicture(p));
    std::vector<DemoSprite> sprites;
    // Each picture function holds its own copy of the table entry, and the drawing happens only
    // when addSpriteFiles calls it.
    for (const ContainerSprite& s : containerSprites())
        sprites.push_back({s.name, [s] { return spritePicture(s); }, kStretchScaling});
    addSpriteFiles(files, sprites);
    return files;
}

// Pairs of key and text, each key once. Placeholders such as %s, %d and %1$s are returned
// unfilled, and "merchant.title" takes two values in order.
std::vector<std::pair<std::string, std::string>> demoContainerTexts() {
    return {
        {"container.crafting", "Crafting"},
        {"container.inventory", "Inventory"},
        {"container.chest", "Chest"},
        {"container.chestDouble", "Large Chest"},
        {"container.enderchest", "Ender Chest"},
        {"container.barrel", "Barrel"},
        {"container.hopper", "Item Hopper"},
        {"container.dispenser", "Dispenser"},
        {"container.dropper", "Dropper"},
        {"container.furnace", "Furnace"},
        {"container.blast_furnace", "Blast Furnace"},
        {"container.smoker", "Smoker"},
        {"container.repair", "Repair & Name"},
        {"container.repair.cost", "Enchantment Cost: %1$s"},
        {"container.repair.expensive", "Too Expensive!"},
        {"container.enchant", "Enchant"},
        {"container.enchant.clue", "%s . . . ?"},
        {"container.enchant.lapis.one", "1 Lapis Lazuli"},
        {"container.enchant.lapis.many", "%d Lapis Lazuli"},
        {"container.enchant.level.one", "1 Enchantment Level"},
        {"container.enchant.level.many", "%d Enchantment Levels"},
        {"container.enchant.level.requirement", "Level Requirement: %d"},
        {"merchant.title", "%s - %s"},
        {"merchant.trades", "Trades"},
        {"merchant.level.1", "Novice"},
        {"merchant.level.2", "Apprentice"},
        {"merchant.level.3", "Journeyman"},
        {"merchant.level.4", "Expert"},
        {"merchant.level.5", "Master"},
        {"inventory.binSlot", "Destroy Item"},
        {"itemGroup.buildingBlocks", "Building Blocks"},
        {"itemGroup.combat", "Combat"},
        {"itemGroup.hotbar", "Saved Hotbars"},
        {"itemGroup.search", "Search Items"},
        {"itemGroup.inventory", "Survival Inventory"},
        {"itemGroup.natural", "Natural Blocks"},
        {"itemGroup.redstone", "Redstone Blocks"},
        {"itemGroup.tools", "Tools & Utilities"},
        {"itemGroup.foodAndDrink", "Food & Drinks"},
        {"itemGroup.ingredients", "Ingredients"},
    };
}

}  // namespace drovik::demo

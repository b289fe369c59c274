#pragma once
// The installed-mods screen: every jar of the mods folder (read once, whether or not the mod host
// runs it) with its icon, name, badges and two lines of its description, a search box that
// filters the list, and the selected mod's header and details: its links, credits, licence, what
// its start-up did (run once per entry and screen in a throw-away runtime with empty folders, so
// the mod's file calls are refused) and its facts. The homepage and the issue tracker open from two
// buttons, "Open Mods Folder" opens the folder (made when missing). Main thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/jvm/host/mod_runtime.h"
#include "client/ui/screen.h"
#include "client/ui/scroll_list.h"
#include "common/archive/mod_info.h"
#include "common/archive/optimization_mods.h"

namespace drovik {

class Button;
class EditBox;
class Texture;
struct ScreenServices;

// One jar of the mods folder.
struct ModEntry {
    ModInfo info;
    OptimizationVerdict verdict;
};

// The screen's rectangles in GUI pixels, for a width and a height.
struct ModsScreenLayout {
    int32_t panelWidth = 0, rightX = 0, titleX = 0, titleY = 0;
    int32_t searchX = 0, searchY = 0, searchWidth = 0, searchHeight = 0;
    int32_t listX = 0, listY = 0, listWidth = 0, listHeight = 0;
    int32_t iconX = 0, iconY = 0;
    int32_t websiteX = 0, websiteY = 0, websiteWidth = 0, websiteHeight = 0;
    int32_t issuesX = 0, issuesY = 0, issuesWidth = 0, issuesHeight = 0;
    int32_t detailsX = 0, detailsY = 0, detailsWidth = 0, detailsHeight = 0;
    int32_t folderX = 0, folderY = 0, folderWidth = 0, folderHeight = 0;
    int32_t doneX = 0, doneY = 0, doneWidth = 0, doneHeight = 0;
    bool operator==(ModsScreenLayout const&) const = default;
};
ModsScreenLayout modsScreenLayout(int width, int height);

struct ModBadge {
    std::string text;
    uint32_t border = 0;
    uint32_t fill = 0;
};
// "Not compatible" for a flagged entry, then "Client" or "Server" for that environment.
std::vector<ModBadge> modBadges(ModEntry const& entry);
// The two frames and the white text at (x + 3, y + 1); returns the badge's width.
int drawBadge(GuiGraphics& g, Font const& font, int x, int y, ModBadge const& badge);
// The non-empty items with the separator between them.
std::string joinNonEmpty(std::vector<std::string> const& items, std::string const& separator);
// Whether the lower-cased query occurs in the ASCII-lowered name, id, description, authors
// (joined by blanks) or loader name; an empty query matches everything.
bool matchesSearch(ModEntry const& entry, std::string const& query);
// The text cut at newlines, each piece wrapped to the width and each line fitted with "...".
std::vector<std::string> wrapParagraphs(Font const& font, std::string const& text, int width);
// The details' facts, (label, value) in order: id, loader, environment, game version,
// requirements, file with its size, bundled libraries.
std::vector<std::pair<std::string, std::string>> modFacts(ModEntry const& entry);
// Loads the jar into a runtime of its own and copies its status; "the VM could not read it" when
// the load throws.
jvm::ModStatus loadModReport(std::filesystem::path const& jar, jvm::ModOptions const& options);

class ModsScreen;

// One row of the mod list: icon, name with badges, two lines of description.
class ModRow : public ScrollList::Entry {
public:
    ModRow(ModsScreen& screen, size_t index) : Entry(36), screen(&screen), index(index) {}
    ModsScreen* screen;
    size_t index;
    void render(GuiGraphics& g, Rect const& rowRect, int mouseX, int mouseY, EntryState const& state) override;
};

// A labelled value in the details, the value wrapped after the label.
class FactEntry : public ScrollList::Entry {
public:
    FactEntry(Font const& font, std::string label, std::string const& value, int width);
    std::string label;
    int32_t labelWidth;
    std::vector<std::string> lines;
    void render(GuiGraphics& g, Rect const& rowRect, int mouseX, int mouseY, EntryState const& state) override;
};

// An underlined link in the details; a left click opens it.
class LinkEntry : public ScrollList::Entry {
public:
    LinkEntry(Font const& font, std::string label, std::string address);
    std::string label;
    std::string address;
    int32_t labelWidth;
    void render(GuiGraphics& g, Rect const& rowRect, int mouseX, int mouseY, EntryState const& state) override;
    int mouseClicked(Rect const& rowRect, double x, double y, int button) override;
};

class ModsScreen : public Screen {
public:
    ModsScreen(ScreenNavigator& navigator, ScreenServices& services);
    ~ModsScreen() override;

    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, FrameTime const& frame) override;

    void applyFilter();
    void refresh();
    void fillDetails();
    // The entry's status (its start-up run on first use), or null for a flagged, unknown-loader or
    // Forge entry.
    jvm::ModStatus const* reportFor(size_t index);
    Texture const& iconTexture(size_t index, GuiGraphics& g);
    void drawHeader(GuiGraphics& g);

    ScreenServices& services;
    std::vector<ModEntry> entries;
    std::vector<std::unique_ptr<Texture>> icons;
    std::vector<std::optional<jvm::ModStatus>> reports;
    ModsScreenLayout layout;
    ScrollList* modList = nullptr;
    ScrollList* detailsList = nullptr;
    Button* websiteButton = nullptr;
    Button* issuesButton = nullptr;
    EditBox* searchBox = nullptr;
    std::vector<size_t> visible;
    std::string search;
    int32_t selected = -1;
};

}  // namespace drovik

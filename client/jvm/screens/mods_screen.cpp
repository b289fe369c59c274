/*
 * Scans the mods folder once, then shows a searchable list on the left and the selected mod's
 * details on the right. A search edit runs refresh, which rebuilds the rows through applyFilter,
 * settles which mod is selected and calls fillDetails; clicking a row reaches fillDetails through
 * the list's onSelect. The vectors entries, icons and reports run in parallel, so one index names
 * a mod in all three, while visible maps a list row to that index. Icons and start-up reports are
 * made on first need and kept. Since init can find no mods and stop early, later code tests the
 * widget pointers before use.
 */
#include "client/jvm/screens/mods_screen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "client/app/core/image.h"
#include "client/app/core/shell.h"
#include "client/jvm/screens/mod_summary.h"
#include "client/render/gl/gl_resources.h"
#include "client/render/gl/texture_manager.h"
#include "client/ui/edit_box.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/screen_services.h"
#include "client/ui/text_layout.h"
#include "client/ui/widget.h"
#include "common/archive/mod_jar.h"

namespace drovik {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kGrey = 0xFFAAAAAA;
constexpr uint32_t kDarkGrey = 0xFF808080;
constexpr uint32_t kFlagged = 0xFF770000;
constexpr char const* kFallbackIcon = "misc/unknown_pack.png";

// A path's bytes (UTF-8 on this system; never a conversion that could throw).
std::string utf8Of(std::filesystem::path const& path) { return path.native(); }

// Works byte by byte, so letters stored as several UTF-8 bytes are not folded. The cast to
// unsigned char is needed because std::tolower is undefined for negative values other than EOF.
std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The name fitted beside its badges, drawn at (x, y + 1 or 3) with the badges after it.
void drawNameAndBadges(GuiGraphics& g, Font const& font, ModEntry const& entry, int x, int nameY, int badgeY, int width) {
    std::vector<ModBadge> badges = modBadges(entry);
    int room = width;
    if (!badges.empty()) {
        int used = 0;
        // The 8 is the 6 pixels drawBadge adds around its text plus the 2 pixel gap after each
        // badge. With a width of 120 and one badge whose text is 30 wide, the name gets 82.
        for (ModBadge const& b : badges) used += font.width(b.text) + 8;
        // Many badges in a narrow row could leave nothing or a negative width, so the name keeps
        // at least 20 pixels.
        room = std::max(width - used, 20);
    }
    std::string name = truncateWithEllipsis(font, entry.info.name, room);
    g.drawString(name, static_cast<float>(x), static_cast<float>(nameY), kWhite, true);
    // Placed after the shortened name, so badges follow the text closely instead of lining up at
    // the right edge.
    int bx = x + font.width(name) + 4;
    for (ModBadge const& b : badges) bx += drawBadge(g, font, bx, badgeY, b) + 2;
}

std::string sizeText(uint64_t bytes) {
    char text[64];
    // 1023 gives "1023 B", 1536 gives "1.5 KB" and 1048576 gives "1.0 MB".
    if (bytes > 1048575)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    else if (bytes > 1023)
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    return text;
}

}  // namespace

// Computes every position from the window size alone. For 427 by 240, c is 213, both panels are
// 205 wide and the right one starts at 222; the search box is 189 wide at x 8, and the two link
// buttons are 100 wide at x 223 and 325. The list and the details panel both end at y 204, 8
// pixels above the bottom buttons, which sit 4 pixels either side of c.
ModsScreenLayout modsScreenLayout(int W, int H) {
    ModsScreenLayout l;
    int c = W / 2;
    int d = c - 8;
    int a = W - d;
    int e = std::min(c - 24, 200);
    int f = std::min(d / 2 - 2, 200);
    l.panelWidth = d;
    l.rightX = a;
    l.titleX = d / 2;
    l.titleY = 8;
    l.searchX = (d - e) / 2;
    l.searchY = 22;
    l.searchWidth = e;
    l.searchHeight = 20;
    l.listX = 0;
    l.listY = 48;
    l.listWidth = d;
    // Below a window height of 104 the subtraction would give less than 20, or even a negative
    // height, so the list stops shrinking there.
    l.listHeight = std::max(H - 84, 20);
    l.iconX = a;
    l.iconY = 48;
    l.websiteX = a + d / 4 - f / 2;
    l.websiteY = 84;
    l.websiteWidth = f;
    l.websiteHeight = 20;
    l.issuesX = a + 3 * d / 4 - f / 2;
    l.issuesY = 84;
    l.issuesWidth = f;
    l.issuesHeight = 20;
    l.detailsX = a;
    l.detailsY = 108;
    l.detailsWidth = d;
    l.detailsHeight = std::max(H - 144, 20);
    l.folderX = c - 154;
    l.folderY = H - 28;
    l.folderWidth = 150;
    l.folderHeight = 20;
    l.doneX = c + 4;
    l.doneY = H - 28;
    l.doneWidth = 150;
    l.doneHeight = 20;
    return l;
}

// The order here is the drawing order, so the compatibility warning comes first. An environment
// other than "client" or "server" gets no badge.
std::vector<ModBadge> modBadges(ModEntry const& entry) {
    std::vector<ModBadge> out;
    if (entry.verdict.flagged) out.push_back({"Not compatible", 0xFF550E0E, 0xFF7C2B2B});
    if (entry.info.environment == "client") out.push_back({"Client", 0xFF0E2A55, 0xFF2B4B7C});
    if (entry.info.environment == "server") out.push_back({"Server", 0xFF0E552A, 0xFF2B7C4B});
    return out;
}

int drawBadge(GuiGraphics& g, Font const& font, int x, int y, ModBadge const& badge) {
    int w = font.width(badge.text);
    // The border colour is filled as a whole box and the inner colour laid over it one pixel
    // smaller on each side, which leaves a one pixel frame. The second fill must therefore come
    // after the first.
    g.renderer.fillRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w + 6), static_cast<float>(y + 10),
                        badge.border);
    g.renderer.fillRect(static_cast<float>(x + 1), static_cast<float>(y + 1), static_cast<float>(x + w + 5),
                        static_cast<float>(y + 9), badge.fill);
    g.drawString(badge.text, static_cast<float>(x + 3), static_cast<float>(y + 1), kWhite, false);
    // The full box width, from which drawNameAndBadges works out where the next badge starts.
    return w + 6;
}

std::string joinNonEmpty(std::vector<std::string> const& items, std::string const& separator) {
    std::string out;
    for (std::string const& item : items) {
        if (item.empty()) continue;
        // The separator depends on what has been written, not on the item's position, so "a", "",
        // "b" joined with ", " gives "a, b" and a leading empty item leaves no stray comma.
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

// The query must already be in lower case: only the mod's texts are lowered here. ModsScreen keeps
// its search string that way. An empty query matches every mod.
bool matchesSearch(ModEntry const& entry, std::string const& query) {
    if (query.empty()) return true;
    std::string authors;
    for (std::string const& a : entry.info.authors) authors += (authors.empty() ? "" : " ") + a;
    // A const view of authors, so that all the pointers in the braced list below have the same
    // type; a plain pointer to the non-const string would stop the list's type from being deduced.
    std::string const& joined = authors;
    for (std::string const* text : {&entry.info.name, &entry.info.id, &entry.info.description, &joined, &entry.info.loader})
        if (lowered(*text).find(query) != std::string::npos) return true;
    return false;
}

// Splits at newlines before wrapping, so the text's own line breaks survive. "a\n\nb" gives "a",
// an empty line and "b"; an empty text gives one empty line, not none.
std::vector<std::string> wrapParagraphs(Font const& font, std::string const& text, int width) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        size_t end = text.find('\n', from);
        std::string_view piece(text.data() + from, (end == std::string::npos ? text.size() : end) - from);
        if (piece.empty()) {
            out.emplace_back();
        } else {
            // Cutting each wrapped line again keeps one that is still too wide, such as a long
            // unbroken word, inside the panel.
            for (std::string const& line : wrapText(font, piece, width)) out.push_back(truncateWithEllipsis(font, line, width));
        }
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return out;
}

// Builds the label and value pairs in display order. Environment and File are always present; the
// others are left out when the mod does not supply them, so no row has an empty value.
std::vector<std::pair<std::string, std::string>> modFacts(ModEntry const& entry) {
    ModInfo const& info = entry.info;
    std::vector<std::pair<std::string, std::string>> facts;
    if (!info.id.empty()) facts.emplace_back("Mod ID", info.id);
    if (!info.loader.empty()) facts.emplace_back("Loader", info.loader);
    facts.emplace_back("Environment", info.environment == "client"   ? "Client only"
                                      : info.environment == "server" ? "Server only"
                                                                     : "Client and server");
    if (!info.zuriredevVersion.empty()) facts.emplace_back("Zuriredev", info.zuriredevVersion);
    if (std::string requires_ = joinNonEmpty(info.dependencies, ", "); !requires_.empty()) facts.emplace_back("Requires", requires_);
    facts.emplace_back("File", utf8Of(info.path.filename()) + " (" + sizeText(info.fileSize) + ")");
    if (info.nestedJarCount > 0)
        facts.emplace_back("Bundled", std::to_string(info.nestedJarCount) + (info.nestedJarCount == 1 ? " library" : " libraries"));
    return facts;
}

// Creating the runtime does the work, and its status is copied out before the runtime is destroyed
// on return. Any exception becomes a "not run" status, so a jar that cannot be handled costs the
// player one line of text and not the whole screen.
jvm::ModStatus loadModReport(std::filesystem::path const& jar, jvm::ModOptions const& options) {
    try {
        jvm::ModRuntime runtime(jar, options);
        return runtime.status;
    } catch (...) {
        jvm::ModStatus status;
        status.runnable = false;
        status.notRunReason = "the VM could not read it";
        return status;
    }
}

// --- Rows -------------------------------------------------------------------------------------------

void ModRow::render(GuiGraphics& g, Rect const& r, int, int, EntryState const&) {
    ModEntry const& entry = screen->entries[index];
    Font const& font = screen->font();
    // This square is 34 pixels wide and the icon drawn over it is 32, so one pixel of the flag
    // colour shows all round, and more through transparent parts of the icon.
    if (entry.verdict.flagged)
        g.renderer.fillRect(static_cast<float>(r.x + 1), static_cast<float>(r.y + 1), static_cast<float>(r.x + 35),
                            static_cast<float>(r.y + 35), kFlagged);
    Texture const& icon = screen->iconTexture(index, g);
    g.blitRegion(icon, r.x + 2, r.y + 2, 0, 0, 32, 32, icon.width(), icon.height(), icon.width(), icon.height(), kWhite);
    int tx = r.x + 37;
    // 37 pixels on the left are taken by the icon and its margin, and 4 are kept free on the
    // right.
    int tw = std::max(r.width - 41, 20);
    drawNameAndBadges(g, font, entry, tx, r.y + 3, r.y + 2, tw);
    std::string const& description = entry.info.description;
    // Only the description's first line is used. Without a newline, find returns npos and the
    // whole text is taken.
    std::vector<std::string> lines = wrapText(font, std::string_view(description).substr(0, description.find('\n')), tw);
    if (lines.size() > 2) {
        // The third line is joined to the second before cutting, so the second line fills up and
        // ends in an ellipsis, showing that there is more. Two lines are what fits under the name
        // in a 36 pixel row.
        lines[1] = truncateWithEllipsis(font, lines[1] + " " + lines[2], tw);
        lines.resize(2);
    }
    for (size_t i = 0; i < lines.size(); ++i)
        g.drawString(lines[i], static_cast<float>(tx), static_cast<float>(r.y + 14 + 9 * static_cast<int>(i)), kDarkGrey, true);
}

// The width is measured on the member, because label_ has already been moved from. Members are
// initialized in the order of their declaration, so label has to be declared before labelWidth.
FactEntry::FactEntry(Font const& font, std::string label_, std::string const& value, int width)
    : Entry(10), label(std::move(label_)), labelWidth(font.width(label) + 4) {
    lines = wrapParagraphs(font, value, std::max(width - labelWidth, 20));
    // Replaces the height of 10 given to Entry once the wrapped line count is known: three lines
    // make the entry 30 high.
    height = std::max(10, 10 * static_cast<int32_t>(lines.size()));
}

void FactEntry::render(GuiGraphics& g, Rect const& r, int, int, EntryState const&) {
    g.drawString(label, static_cast<float>(r.x + 2), static_cast<float>(r.y + 1), kGrey, true);
    for (size_t i = 0; i < lines.size(); ++i)
        g.drawString(lines[i], static_cast<float>(r.x + labelWidth + 2), static_cast<float>(r.y + 1 + 10 * static_cast<int>(i)),
                     kWhite, true);
}

LinkEntry::LinkEntry(Font const& font, std::string label_, std::string address_)
    : Entry(10), label(std::move(label_)), address(std::move(address_)), labelWidth(font.width(label)) {}

void LinkEntry::render(GuiGraphics& g, Rect const& r, int mouseX, int mouseY, EntryState const&) {
    // For whole pixels this is the same box that mouseClicked tests: from r.x + 2 across the
    // label's width, 10 pixels high. Keep the two in step, or the pointing hand will show where a
    // click does nothing.
    bool hovered = r.x + 1 < mouseX && mouseX < r.x + labelWidth + 2 && r.y <= mouseY && mouseY <= r.y + 9;
    g.drawString(label, static_cast<float>(r.x + 2), static_cast<float>(r.y + 1), hovered ? 0xFFB5CBFF : 0xFF7FA6FF, true, true);
    if (hovered) g.requestedCursor = static_cast<int>(CursorKind::PointingHand);
}

int LinkEntry::mouseClicked(Rect const& r, double x, double y, int button) {
    // Only the text itself is clickable, not the rest of the row; 0 tells the list that the click
    // was not taken.
    if (button != kMouseLeft || x < r.x + 2 || x >= r.x + labelWidth + 2 || y < r.y || y >= r.y + 10) return 0;
    openWebLink(address);
    return kTaken | kClickSound;
}

// --- The screen -------------------------------------------------------------------------------------

ModsScreen::ModsScreen(ScreenNavigator& navigator, ScreenServices& services) : Screen(navigator), services(services) {
    for (ModInfo& info : scanModFolder(services.modsDir)) {
        std::vector<std::string> dependencyIds;
        // Keeps the part before the first space: "somelib >=1.2" gives "somelib", and an entry
        // without a space stays whole.
        for (std::string const& d : info.dependencies) dependencyIds.push_back(d.substr(0, d.find(' ')));
        OptimizationVerdict verdict = checkOptimizationMod(info.id, info.name, {}, dependencyIds);
        // The move has to follow the check above, which still reads the id and name from info.
        entries.push_back({std::move(info), std::move(verdict)});
    }
    // Sized once to match entries, with empty slots that iconTexture and reportFor fill later
    // under the same index.
    icons.resize(entries.size());
    reports.resize(entries.size());
    if (!entries.empty()) selected = 0;
}

ModsScreen::~ModsScreen() = default;

void ModsScreen::init() {
    layout = modsScreenLayout(width, height);
    UiContext& ui = navigator.uiContext();
    addCenteredLabel("Mods", layout.titleX, layout.titleY, 0xFFFFFF);
    addButton("Open Mods Folder", {layout.folderX, layout.folderY, layout.folderWidth, layout.folderHeight}, [this] {
        std::error_code ignored;
        // The folder may not exist yet. The error code overload reports failure without throwing,
        // and the folder is opened whatever the result.
        std::filesystem::create_directories(services.modsDir, ignored);
        shellOpen(utf8Of(services.modsDir));
    });
    addButton(ui.translate("gui.done"), {layout.doneX, layout.doneY, layout.doneWidth, layout.doneHeight}, [this] { onClose(); });
    // Cleared before the early return below, so that with no mods refresh and fillDetails find
    // null pointers and do nothing.
    modList = nullptr;
    detailsList = nullptr;
    websiteButton = nullptr;
    issuesButton = nullptr;
    searchBox = nullptr;
    if (entries.empty()) {
        addCenteredLabel("No mods found", width / 2, height / 2 - 14, 0xFFFFFF);
        addCenteredLabel("Mods you install from the launcher are put in", width / 2, height / 2 - 2, 0xAAAAAA);
        addCenteredLabel(utf8Of(services.modsDir), width / 2, height / 2 + 8, 0xAAAAAA);
        return;
    }
    searchBox = addEditBox({layout.searchX, layout.searchY, layout.searchWidth, layout.searchHeight}, "Search...", 64);
    // Restores the filter kept in search. The handler is attached afterwards, so setting the text
    // cannot run it while modList is still null.
    searchBox->setValue(search);
    searchBox->onChange = [this](std::string const& text) {
        search = lowered(text);
        refresh();
    };
    modList = addScrollList(layout.listX, layout.listY, layout.listWidth, layout.listHeight, 36, layout.listWidth - 4, 1, true, true);
    detailsList = addScrollList(layout.detailsX, layout.detailsY, layout.detailsWidth, layout.detailsHeight, 10,
                                layout.detailsWidth - 4, 1, true, false);
    websiteButton = addButton("Website", {layout.websiteX, layout.websiteY, layout.websiteWidth, layout.websiteHeight}, [this] {
        // Checked at the time of the click, since selected changes with the search and is -1 when
        // nothing matches.
        if (selected >= 0 && static_cast<size_t>(selected) < entries.size()) openWebLink(entries[static_cast<size_t>(selected)].info.homepage);
    });
    issuesButton = addButton("Issues", {layout.issuesX, layout.issuesY, layout.issuesWidth, layout.issuesHeight}, [this] {
        if (selected >= 0 && static_cast<size_t>(selected) < entries.size()) openWebLink(entries[static_cast<size_t>(selected)].info.issues);
    });
    modList->onSelect = [this](int row) {
        // A row counts only the mods that pass the search, so it is translated through visible:
        // with visible holding 2 and 5, row 1 selects entry 5. A row outside the list clears the
        // selection.
        selected = row >= 0 && static_cast<size_t>(row) < visible.size() ? static_cast<int32_t>(visible[static_cast<size_t>(row)]) : -1;
        fillDetails();
    };
    // Runs once both lists and the handler exist, and fills them for the current search and
    // selection.
    refresh();
    setFocused(searchBox);
}

void ModsScreen::refresh() {
    if (!modList) return;
    // The rows and visible are emptied together because applyFilter only appends; clearing one
    // alone would leave row numbers pointing at the wrong mods.
    modList->clear();
    visible.clear();
    applyFilter();
}

void ModsScreen::applyFilter() {
    if (modList) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!matchesSearch(entries[i], search)) continue;
            visible.push_back(i);
            modList->addEntry(std::make_unique<ModRow>(*this, i));
        }
        // The list's own selection is set without its handler.
        auto handler = std::move(modList->onSelect);
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly
        // to make sure select below calls nothing.
        modList->onSelect = nullptr;
        if (visible.empty()) {
            selected = -1;
            modList->select(-1, false);
        } else {
            // The max keeps -1 from turning into a huge size_t; the test of selected < 0 below
            // handles that case. With visible holding 2, 5 and 7, a selection of 5 stays selected
            // as row 1, while a selection of 3 falls back to entry 2.
            auto shown = std::find(visible.begin(), visible.end(), static_cast<size_t>(std::max(selected, 0)));
            if (selected < 0 || shown == visible.end()) {
                selected = static_cast<int32_t>(visible[0]);
                shown = visible.begin();
            }
            modList->select(static_cast<int>(shown - visible.begin()), true);
        }
        modList->onSelect = std::move(handler);
    }
    // Called once here, since the selection was set with its handler detached.
    fillDetails();
}

// Runs a mod's start-up code the first time its details are shown and keeps the outcome, failed
// runs included, so selecting it again does not run it again. Null means there is nothing to
// report: the index is out of range, the mod is flagged, or its loader is neither of the two
// accepted. The pointer leads into reports and stays valid while that slot is neither replaced nor
// moved.
jvm::ModStatus const* ModsScreen::reportFor(size_t index) {
    if (index >= entries.size()) return nullptr;
    ModEntry const& entry = entries[index];
    if (entry.verdict.flagged || (entry.info.loader != "Fabric" && entry.info.loader != "Quilt")) return nullptr;
    if (!reports[index]) {
        jvm::ModOptions options;
        options.budget = 200000000;
        options.clientEntryPoints = true;
        options.useModApi = true;
        reports[index] = loadModReport(entry.info.path, options);
    }
    return &*reports[index];
}

void ModsScreen::fillDetails() {
    if (!detailsList) return;
    detailsList->clear();
    detailsList->setScroll(0);
    bool valid = selected >= 0 && static_cast<size_t>(selected) < entries.size();
    // Set before the return for an invalid selection, so both buttons also disappear when no mod
    // is selected. The test of valid comes first and guards the indexing.
    if (websiteButton) websiteButton->visible = valid && !entries[static_cast<size_t>(selected)].info.homepage.empty();
    if (issuesButton) issuesButton->visible = valid && !entries[static_cast<size_t>(selected)].info.issues.empty();
    if (!valid) return;
    size_t index = static_cast<size_t>(selected);
    ModEntry const& entry = entries[index];
    ModInfo const& info = entry.info;
    Font const& f = font();
    int W = detailsList->width - 14;
    // Eight pixels less than W, for the credits, which are indented, and for the summary lines.
    int narrow = detailsList->width - 22;
    auto gap = [&] { detailsList->addLines({}, kGrey); };
    auto heading = [&](char const* text) { detailsList->addLines({text}, kWhite); };
    if (entry.verdict.flagged) {
        detailsList->addLines(wrapParagraphs(f, entry.verdict.reason, W), 0xFFFF5555);
        gap();
    }
    if (!info.description.empty()) {
        detailsList->addLines(wrapParagraphs(f, info.description, W), kGrey);
        gap();
    }
    if (!info.sources.empty()) {
        heading("Links:");
        detailsList->addEntry(std::make_unique<LinkEntry>(f, truncateWithEllipsis(f, "Sources", W), info.sources));
        gap();
    }
    if (!info.authors.empty() || !info.contributors.empty()) {
        heading("Credits:");
        std::vector<std::string> lines;
        auto add = [&](std::string const& name) {
            // The indent is added after wrapping, so continuation lines get it too.
            for (std::string const& line : wrapParagraphs(f, name, narrow)) lines.push_back("  " + line);
        };
        for (std::string const& a : info.authors) add(a);
        for (std::string const& c : info.contributors) add(c + " (contributor)");
        detailsList->addLines(std::move(lines), kGrey);
        gap();
    }
    if (!info.license.empty()) {
        detailsList->addEntry(std::make_unique<FactEntry>(f, "Licensed under:", info.license, W));
        gap();
    }
    // This can take a while on a mod's first selection, because reportFor may run the mod before
    // it returns.
    if (jvm::ModStatus const* status = reportFor(index)) {
        heading("What it does:");
        std::vector<std::string> lines;
        // The wrapped strings belong to a temporary that lives until the inner loop ends, so they
        // can be moved out without copying.
        for (std::string const& line : jvm::summarizeStatus(*status))
            for (std::string& wrapped : wrapParagraphs(f, line, narrow)) lines.push_back(std::move(wrapped));
        detailsList->addLines(std::move(lines), kGrey);
        gap();
    }
    heading("Details:");
    for (auto const& [label, value] : modFacts(entry)) detailsList->addEntry(std::make_unique<FactEntry>(f, label + ":", value, W));
    gap();
    // (No closing row saying mods are only listed: this build runs them, and the panel shows what
    // the mod did.)
}

Texture const& ModsScreen::iconTexture(size_t index, GuiGraphics& g) {
    if (index < entries.size() && !entries[index].info.iconPng.empty()) {
        if (!icons[index]) {
            // Shown 32 pixels a side and kept while the screen is open: a larger icon is refused
            // from its header, before it is unpacked, and the mod shows the fallback icon.
            std::optional<Image> image = decodeImageWithin(entries[index].info.iconPng, 1024, 1024);
            // Checks that there are four bytes for each pixel before the texture is built. The
            // sizes are widened to size_t first, so the product is not computed in a narrower
            // type.
            if (image && image->width > 0 && image->height > 0 &&
                image->pixels.size() >= static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4) {
                icons[index] = std::make_unique<Texture>(*image, true);
            } else {
                // Dropping the bytes makes the outer test fail from now on, so a bad icon is tried
                // once and not on every frame.
                entries[index].info.iconPng.clear();
            }
        }
    }
    // The index is checked again because an index past the end skips the block above and must
    // reach the fallback.
    if (index < entries.size() && icons[index]) return *icons[index];
    return g.textures.get(kFallbackIcon);
}

void ModsScreen::drawHeader(GuiGraphics& g) {
    // Needs a valid selection; render checks it before calling.
    ModEntry const& entry = entries[static_cast<size_t>(selected)];
    Font const& f = font();
    int ix = layout.iconX, iy = layout.iconY;
    if (entry.verdict.flagged)
        g.renderer.fillRect(static_cast<float>(ix - 1), static_cast<float>(iy - 1), static_cast<float>(ix + 33),
                            static_cast<float>(iy + 33), kFlagged);
    Texture const& icon = iconTexture(static_cast<size_t>(selected), g);
    g.blitRegion(icon, ix, iy, 0, 0, 32, 32, icon.width(), icon.height(), icon.width(), icon.height(), kWhite);
    int tx = ix + 36;
    // The 32 pixel icon and its gap take 36, and 4 more stay free on the right.
    int hw = std::max(layout.panelWidth - 40, 20);
    drawNameAndBadges(g, f, entry, tx, iy + 1, iy, hw);
    if (!entry.info.version.empty())
        g.drawString(truncateWithEllipsis(f, "Version: " + entry.info.version, hw), static_cast<float>(tx), static_cast<float>(iy + 12),
                     kGrey, true);
    if (std::string authors = joinNonEmpty(entry.info.authors, ", "); !authors.empty())
        g.drawString(truncateWithEllipsis(f, "by " + authors, hw), static_cast<float>(tx), static_cast<float>(iy + 23), kGrey, true);
}

void ModsScreen::render(GuiGraphics& g, int mouseX, int mouseY, FrameTime const& frame) {
    navigator.uiContext().renderBackground(g, width, height, frame.deltaTicks);
    Screen::render(g, mouseX, mouseY, frame);
    // With no mods, the labels added by init are the whole message, and there is no list to report
    // on.
    if (entries.empty()) return;
    // Mods exist but the search rejected them all. applyFilter has then set selected to -1, so the
    // header below is not drawn.
    if (visible.empty()) {
        std::string text = "No mods match";
        g.drawString(text, static_cast<float>(layout.listX + (layout.listWidth - font().width(text)) / 2),
                     static_cast<float>(layout.listY + 12), kGrey, true);
    }
    if (selected >= 0 && static_cast<size_t>(selected) < entries.size()) drawHeader(g);
}

}  // namespace drovik

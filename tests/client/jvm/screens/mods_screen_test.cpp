// The installed-mods screen over copies of the kit's jars (a Forge jar, a flagged optimisation
// mod, the button mod with its icon, credits, links, licence and a client environment, the HUD
// mod with a broken icon, the files mod bundling a library), on Mesa with a recording navigator:
// the layout, search and badges, the selection rules, the details' sections in order, links,
// facts and sizes, a mod run once per entry and screen, resizing, and an empty folder.
#include "client/jvm/screens/mods_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/log.h"
#include "client/app/core/shell.h"
#include "client/jvm/screens/mod_summary.h"
#include "client/render/gl/gl_resources.h"
#include "client/ui/edit_box.h"
#include "client/ui/screen_services.h"
#include "client/ui/scroll_list.h"
#include "client/ui/widget.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

TEST(ModsScreenLayout, ThreeSizes) {
    struct Case {
        int w, h;
        ModsScreenLayout want;
    };
    // panel, right x, title (x, y), search, list, icon, website, issues, details, folder, done.
    const Case cases[] = {
        {854, 480, {419, 435, 209, 8, 109, 22, 200, 20, 0, 48, 419, 396, 435, 48, 439, 84, 200, 20, 649, 84, 200, 20,
                    435, 108, 419, 336, 273, 452, 150, 20, 431, 452, 150, 20}},
        {320, 240, {152, 168, 76, 8, 8, 22, 136, 20, 0, 48, 152, 156, 168, 48, 169, 84, 74, 20, 245, 84, 74, 20,
                    168, 108, 152, 96, 6, 212, 150, 20, 164, 212, 150, 20}},
        // So low that the lists keep their least height.
        {101, 50, {42, 59, 21, 8, 8, 22, 26, 20, 0, 48, 42, 20, 59, 48, 60, 84, 19, 20, 81, 84, 19, 20, 59, 108, 42,
                   20, -104, 22, 150, 20, 54, 22, 150, 20}},
    };
    for (const Case& c : cases) EXPECT_EQ(modsScreenLayout(c.w, c.h), c.want) << c.w << " x " << c.h;
}

ModEntry entry(std::string name, std::string id = "x") {
    ModEntry e;
    e.info.name = std::move(name);
    e.info.id = std::move(id);
    e.info.loader = "Fabric";
    return e;
}

TEST(ModsScreenRules, SearchBadgesJoinsAndFacts) {
    ModEntry e = entry("Caf\xC3\xA9 Tools", "cafe");
    e.info.description = "Makes COFFEE";
    e.info.authors = {"Ann", "Bo"};
    struct Query {
        const char* text;
        bool match;
    };
    for (const Query& q : {Query{"", true}, Query{"caf\xC3\xA9", true}, Query{"tools", true}, Query{"coffee", true},
                           Query{"ann bo", true}, Query{"fabric", true}, Query{"caf\xC3\x89", false}, Query{"tea", false}})
        EXPECT_EQ(matchesSearch(e, q.text), q.match) << q.text;

    e.verdict.flagged = true;
    e.info.environment = "client";
    std::vector<ModBadge> badges = modBadges(e);
    ASSERT_EQ(badges.size(), 2u);
    EXPECT_EQ(badges[0].text, "Not compatible");
    EXPECT_EQ(badges[0].border, 0xFF550E0Eu);
    EXPECT_EQ(badges[0].fill, 0xFF7C2B2Bu);
    EXPECT_EQ(badges[1].text, "Client");
    e.verdict.flagged = false;
    e.info.environment = "server";
    ASSERT_EQ(modBadges(e).size(), 1u);
    EXPECT_EQ(modBadges(e)[0].fill, 0xFF2B7C4Bu);
    e.info.environment = "*";
    EXPECT_TRUE(modBadges(e).empty());

    EXPECT_EQ(joinNonEmpty({"", "a", "", "b", ""}, ", "), "a, b");
    EXPECT_EQ(joinNonEmpty({}, ", "), "");

    struct Facts {
        uint64_t size;
        int32_t nested;
        const char* environment;
        std::vector<std::pair<std::string, std::string>> want;
    };
    ModEntry f = entry("F", "fmod");
    f.info.path = "/mods/f.jar";
    f.info.zuriredevVersion = ">=26.3";
    f.info.dependencies = {"fabricloader >=0.15", "", "api"};
    for (const Facts& c : {Facts{1048576, 0, "client",
                                 {{"Mod ID", "fmod"}, {"Loader", "Fabric"}, {"Environment", "Client only"},
                                  {"Zuriredev", ">=26.3"}, {"Requires", "fabricloader >=0.15, api"}, {"File", "f.jar (1.0 MB)"}}},
                           Facts{1024, 1, "server",
                                 {{"Mod ID", "fmod"}, {"Loader", "Fabric"}, {"Environment", "Server only"},
                                  {"Zuriredev", ">=26.3"}, {"Requires", "fabricloader >=0.15, api"}, {"File", "f.jar (1.0 KB)"},
                                  {"Bundled", "1 library"}}},
                           Facts{1023, 3, "*",
                                 {{"Mod ID", "fmod"}, {"Loader", "Fabric"}, {"Environment", "Client and server"},
                                  {"Zuriredev", ">=26.3"}, {"Requires", "fabricloader >=0.15, api"}, {"File", "f.jar (1023 B)"},
                                  {"Bundled", "3 libraries"}}}}) {
        f.info.fileSize = c.size;
        f.info.nestedJarCount = c.nested;
        f.info.environment = c.environment;
        EXPECT_EQ(modFacts(f), c.want) << c.size;
    }
    ModEntry bare;
    bare.info.path = "/mods/\xFF.jar";  // a name that is not UTF-8 is shown as its bytes
    EXPECT_EQ(modFacts(bare), (std::vector<std::pair<std::string, std::string>>{{"Environment", "Client and server"},
                                                                                 {"File", "\xFF.jar (0 B)"}}));
}

TEST(ModsScreenRules, AJarTheVmCannotReadIsNotRun) {
    // Metadata whose id is a number: reading it throws out of the load.
    const fs::path folder = kit::freshFolder("mods-screen-unreadable");
    kit::writeTextFile(folder / "fabric.mod.json", "{\"schemaVersion\": 1, \"id\": 5}");
    const std::string zip = "cd '" + folder.string() + "' && zip -q odd.jar fabric.mod.json";
    ASSERT_EQ(std::system(zip.c_str()), 0);
    jvm::ModStatus status = loadModReport(folder / "odd.jar", jvm::ModOptions{});
    EXPECT_FALSE(status.runnable);
    EXPECT_EQ(status.notRunReason, "the VM could not read it");
    EXPECT_EQ(jvm::summarizeStatus(status), std::vector<std::string>{"Not run: the VM could not read it."});
    fs::remove_all(folder);
}

// The recent log lines holding the text.
size_t logCount(const std::string& part) {
    size_t n = 0;
    for (const std::string& line : log::recentLines(log::RecentLineCount)) n += line.find(part) != std::string::npos;
    return n;
}

// The lines of every text row of a list, rows joined by "|" and lines by "/"; a fact row as
// "label=value lines", a link as "link label -> address".
std::string rowsText(const ScrollList& list) {
    std::string out;
    for (const auto& row : list.rows) {
        if (!out.empty()) out += "|";
        if (auto* lines = dynamic_cast<const LinesEntry*>(row.get())) {
            for (size_t i = 0; i < lines->lines.size(); ++i) out += (i ? "/" : "") + lines->lines[i];
        } else if (auto* fact = dynamic_cast<const FactEntry*>(row.get())) {
            out += fact->label + "=";
            for (size_t i = 0; i < fact->lines.size(); ++i) out += (i ? "/" : "") + fact->lines[i];
        } else if (auto* link = dynamic_cast<const LinkEntry*>(row.get())) {
            out += "link " + link->label + " -> " + link->address;
        }
    }
    return out;
}

class ModsScreenTest : public gltest::GlTest {
protected:
    void SetUp() override {
        gltest::GlTest::SetUp();
        if (IsSkipped()) return;
        harness = std::make_unique<uitest::GuiHarness>(854, 480, 1, true);
        ui = std::make_unique<uitest::FakeUiContext>(harness->font());
        ui->texts["gui.done"] = "Done";
        navigator = std::make_unique<uitest::RecordingNavigator>(*ui);
        folder = kit::freshFolder("mods-screen");
        services.modsDir = folder / "mods";
        services.font = &harness->font();
        opened.clear();
        saved = setProcessLauncher([this](const std::vector<std::string>& arguments) {
            opened.push_back(arguments.back());
            return true;
        });
    }
    void TearDown() override {
        screen.reset();
        setProcessLauncher(saved);
        harness.reset();
        if (!folder.empty()) fs::remove_all(folder);
        gltest::GlTest::TearDown();
    }
    void copyKitJars() {
        fs::create_directories(services.modsDir);
        for (const char* name : {"forge", "optimiser", "button", "hud", "files", "kitmod"})
            fs::copy_file(fs::path(DROVIK_KIT_MODS) / (std::string(name) + ".jar"), services.modsDir / (std::string(name) + ".jar"));
    }
    ModsScreen& open(int w = 854, int h = 480) {
        screen = std::make_unique<ModsScreen>(*navigator, services);
        screen->resize(w, h);
        return *screen;
    }
    void frame() {
        harness->beginFrame(screen->width, screen->height);
        screen->render(harness->g(), 0, 0, FrameTime{});
    }
    size_t indexOf(const std::string& name) {
        for (size_t i = 0; i < screen->entries.size(); ++i)
            if (screen->entries[i].info.name == name) return i;
        ADD_FAILURE() << name;
        return 0;
    }
    // Clicks the mod list's row that shows the entry.
    void clickRow(size_t entryIndex) {
        auto it = std::find(screen->visible.begin(), screen->visible.end(), entryIndex);
        ASSERT_NE(it, screen->visible.end());
        Rect r = screen->modList->rowRect(static_cast<int>(it - screen->visible.begin()));
        ASSERT_TRUE(screen->mouseClicked(r.x + 50, r.y + 10, 0));
    }
    void type(const std::string& text) {
        screen->searchBox->setValue(text);
        if (screen->searchBox->onChange) screen->searchBox->onChange(text);
    }

    std::unique_ptr<uitest::GuiHarness> harness;
    std::unique_ptr<uitest::FakeUiContext> ui;
    std::unique_ptr<uitest::RecordingNavigator> navigator;
    fs::path folder;
    ScreenServices services;
    std::unique_ptr<ModsScreen> screen;
    std::vector<std::string> opened;
    ProcessLauncher saved;
};

TEST_F(ModsScreenTest, NoJars) {
    for (bool exists : {false, true}) {
        if (exists) fs::create_directories(services.modsDir);
        ModsScreen& s = open();
        EXPECT_EQ(s.selected, -1);
        EXPECT_EQ(s.modList, nullptr);
        EXPECT_EQ(s.detailsList, nullptr);
        EXPECT_EQ(s.searchBox, nullptr);
        std::vector<std::string> labels;
        for (const auto& w : s.widgets)
            if (auto* l = dynamic_cast<LabelWidget*>(w.get())) labels.push_back(l->text);
        EXPECT_EQ(labels, (std::vector<std::string>{"Mods", "No mods found", "Mods you install from the launcher are put in",
                                                    services.modsDir.native()}));
        frame();
        // Done closes the screen; "Open Mods Folder" makes the folder and opens it.
        ModsScreenLayout l = s.layout;
        EXPECT_TRUE(s.mouseClicked(l.doneX + 5, l.doneY + 5, 0));
        EXPECT_EQ(navigator->closeRequests, 1);
        navigator->closeRequests = 0;
        EXPECT_TRUE(s.mouseClicked(l.folderX + 5, l.folderY + 5, 0));
        EXPECT_TRUE(fs::is_directory(services.modsDir));
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back(), services.modsDir.native());
    }
}

TEST_F(ModsScreenTest, ListSelectionAndDetails) {
    copyKitJars();
    size_t runsBefore = logCount("kitbutton: initialised");
    ModsScreen& s = open();
    std::vector<std::string> names;
    for (const ModEntry& e : s.entries) names.push_back(e.info.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Forge Kit Mod", "Kit Button", "Kit Files", "Kit HUD", "Kit Mod", "Sodium"}));
    EXPECT_EQ(s.visible.size(), 6u);
    // The Forge jar is selected first: no report, its facts only, no link buttons.
    EXPECT_EQ(s.selected, 0);
    EXPECT_EQ(s.modList->selected, 0);
    EXPECT_EQ(s.reportFor(0), nullptr);
    std::string facts;
    for (const auto& [label, value] : modFacts(s.entries[0])) facts += "|" + label + ":=" + value;
    EXPECT_EQ(rowsText(*s.detailsList), "Licensed under:=MIT||Details:" + facts + "|");
    EXPECT_FALSE(s.websiteButton->visible);
    EXPECT_FALSE(s.issuesButton->visible);
    EXPECT_TRUE(s.searchBox->focused);

    // The button mod: every section in order, its start-up run once (its log line counted).
    size_t button = indexOf("Kit Button");
    clickRow(button);
    EXPECT_EQ(s.selected, static_cast<int32_t>(button));
    EXPECT_TRUE(s.websiteButton->visible);
    EXPECT_TRUE(s.issuesButton->visible);
    std::string details = rowsText(*s.detailsList);
    size_t at = 0;
    for (const char* part : {"Adds a Kit button", "A second paragraph", "||Links:|link Sources -> https://example.org/kitbutton/src|",
                             "|Credits:|  Ada Example/  Ben Sample/  Cy Helper (contributor)|", "|Licensed under:=MIT/Parts CC0|",
                             "|What it does:|", "|Details:|Mod ID:=kitbutton|Loader:=Fabric|Environment:=Client only|File:=button.jar ("}) {
        size_t found = details.find(part, at);
        EXPECT_NE(found, std::string::npos) << part << " in " << details;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(details.find("only listed"), std::string::npos);  // no closing row
    EXPECT_EQ(details.back(), '|');                               // the last row is the gap after the facts
    EXPECT_EQ(logCount("kitbutton: initialised"), runsBefore + 1);
    // Selecting it again, typing while it stays selected, and resizing run nothing again.
    clickRow(indexOf("Kit Files"));
    EXPECT_NE(rowsText(*s.detailsList).find("Bundled:=1 library"), std::string::npos);
    clickRow(button);
    type("KIT");
    EXPECT_EQ(s.selected, static_cast<int32_t>(button));
    s.resize(600, 400);
    EXPECT_EQ(s.searchBox->value(), "kit");
    EXPECT_EQ(s.selected, static_cast<int32_t>(button));
    EXPECT_EQ(s.visible.size(), 5u);
    EXPECT_EQ(logCount("kitbutton: initialised"), runsBefore + 1);

    // The link: hovered it asks for the hand, a left click on it opens the address and answers 257.
    int linkRow = -1;
    for (size_t i = 0; i < s.detailsList->rows.size(); ++i)
        if (dynamic_cast<LinkEntry*>(s.detailsList->rows[i].get())) linkRow = static_cast<int>(i);
    ASSERT_GE(linkRow, 0);
    Rect r = s.detailsList->rowRect(linkRow);
    auto& link = static_cast<LinkEntry&>(*s.detailsList->rows[static_cast<size_t>(linkRow)]);
    harness->beginFrame(600, 400);
    link.render(harness->g(), r, r.x + 5, r.y + 4, EntryState{});
    EXPECT_EQ(harness->g().requestedCursor, 1);
    EXPECT_EQ(link.mouseClicked(r, r.x + link.labelWidth + 2, r.y + 4, 0), 0);  // just past the label
    EXPECT_EQ(link.mouseClicked(r, r.x + 5, r.y + 4, 1), 0);
    EXPECT_EQ(link.mouseClicked(r, r.x + 5, r.y + 4, 0), 257);
    EXPECT_EQ(opened.back(), "https://example.org/kitbutton/src");
    EXPECT_TRUE(s.mouseClicked(s.layout.websiteX + 5, s.layout.websiteY + 5, 0));
    EXPECT_EQ(opened.back(), "https://example.org/kitbutton");

    // A search that hides the selection selects the first visible mod; clearing keeps it.
    type("hud");
    EXPECT_EQ(s.selected, static_cast<int32_t>(indexOf("Kit HUD")));
    type("");
    EXPECT_EQ(s.selected, static_cast<int32_t>(indexOf("Kit HUD")));
    EXPECT_EQ(s.visible.size(), 6u);
    // Non-ASCII letters match only themselves; nothing matching: no selection, no details, no buttons.
    type("KIT \xC3\x89");
    EXPECT_TRUE(s.visible.empty());
    EXPECT_EQ(s.selected, -1);
    EXPECT_TRUE(s.detailsList->rows.empty());
    EXPECT_FALSE(s.websiteButton->visible);
    frame();
    type("sodium");
    // The flagged mod: its reason first, no report.
    EXPECT_EQ(s.selected, static_cast<int32_t>(indexOf("Sodium")));
    EXPECT_TRUE(s.entries[static_cast<size_t>(s.selected)].verdict.flagged);
    EXPECT_EQ(s.reportFor(static_cast<size_t>(s.selected)), nullptr);
    EXPECT_EQ(rowsText(*s.detailsList).find(s.entries[static_cast<size_t>(s.selected)].verdict.reason.substr(0, 10)), 0u);
    frame();

    // Down on the last row of the focused list selects nothing and leaves the list.
    type("");
    clickRow(indexOf("Sodium"));
    EXPECT_TRUE(s.modList->focused);
    EXPECT_TRUE(s.keyPressed(264, 0));  // Down
    EXPECT_EQ(s.selected, -1);
    EXPECT_TRUE(s.detailsList->rows.empty());
    EXPECT_FALSE(s.issuesButton->visible);
    type("k");
    EXPECT_EQ(s.selected, static_cast<int32_t>(s.visible[0]));
}

TEST_F(ModsScreenTest, IconsDecodeOnceAndBrokenOnesFallBack) {
    copyKitJars();
    ModsScreen& s = open();
    frame();
    size_t button = indexOf("Kit Button"), hud = indexOf("Kit HUD"), forge = indexOf("Forge Kit Mod");
    ASSERT_NE(s.icons[button], nullptr);
    EXPECT_EQ(s.icons[button]->width(), 32);
    const Texture* first = &s.iconTexture(button, harness->g());
    EXPECT_EQ(first, s.icons[button].get());
    // The broken icon is dropped after its one try and the fallback shown, like a mod without one.
    EXPECT_EQ(s.icons[hud], nullptr);
    EXPECT_TRUE(s.entries[hud].info.iconPng.empty());
    EXPECT_EQ(&s.iconTexture(hud, harness->g()), &s.iconTexture(forge, harness->g()));
}

}  // namespace
}  // namespace drovik

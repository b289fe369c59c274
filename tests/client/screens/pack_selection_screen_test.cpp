// The pack selection: the list model as a table of the options' lists, and the screen over a real
// repository of temporary packs (folders and `zip`-made archives of old, new and no pack format,
// with an icon, without, an empty one): the arrows by quadrant and the clicks on them, actions
// applied at the next draw or click, the acted-on row selected in its focused list, the search,
// the incompatible rows, the two description lines, Done and Escape, and the packs folder
// handed to the desktop's handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/app/core/shell.h"
#include "client/resources/language.h"
#include "client/resources/pack_repository.h"
#include "client/screens/pack_selection_screen.h"
#include "client/screens/world_list_rows.h"
#include "client/ui/edit_box.h"
#include "platform/png_writer.h"
#include "client/ui/text_layout.h"
#include "client/ui/screen_services.h"
#include "client/ui/widget.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

std::string mcmeta(int format, const std::string& description) {
    return R"({"pack": {"pack_format": )" + std::to_string(format) + R"(, "description": ")" + description + R"("}})";
}

// The assets' built-in packs high_contrast and programmer_art, and a game folder with folder
// packs A (an icon), C (no pack.mcmeta), E (empty) and L (a long description), and archives B.zip
// (an old format) and Z.zip (a newer one); every archive made by `zip`.
struct Packs {
    fs::path assets = kit::freshFolder("packs-assets");
    fs::path game = kit::freshFolder("packs-game");
    Language language;
    std::unique_ptr<PackRepository> repository;

    Packs() {
        const fs::path folder = game / "resourcepacks";
        kit::writeTextFile(folder / "A/pack.mcmeta", mcmeta(97, "First pack"));
        std::vector<uint8_t> icon(16 * 16 * 4, 200);
        platform::writePngFile(folder / "A/pack.png", 16, 16, icon.data());
        kit::writeTextFile(folder / "C/assets/zuriredev/texts/x.txt", "x");
        fs::create_directories(folder / "E");
        kit::writeTextFile(folder / "L/pack.mcmeta",
                           mcmeta(97, "one two three four five six seven eight nine ten eleven twelve thirteen "
                                      "fourteen fifteen sixteen seventeen eighteen nineteen twenty"));
        const auto archive = [this](const fs::path& file, const std::string& text) {
            const fs::path source = game / "src";
            kit::writeTextFile(source / "pack.mcmeta", text);
            fs::create_directories(file.parent_path());
            const std::string zip = "cd '" + source.string() + "' && zip -q -r '" + file.string() + "' .";
            EXPECT_EQ(std::system(zip.c_str()), 0);
            fs::remove_all(source);
        };
        for (const auto& [name, format] : {std::pair{"B", 1}, std::pair{"Z", 500}})
            archive(folder / (std::string(name) + ".zip"), mcmeta(format, std::string("Archive ") + name));
        for (const char* id : {"high_contrast", "programmer_art"})
            archive(assets / "zuriredev/resourcepacks" / (std::string(id) + ".zip"), mcmeta(97, id));
        repository = std::make_unique<PackRepository>(PackRepository::load(language, assets, game, {}));
    }
    ~Packs() {
        fs::remove_all(assets);
        fs::remove_all(game);
    }
};

TEST(PackListModel, FromTheOptionsAndThroughItsOperations) {
    Packs packs;
    const PackRepository& repo = *packs.repository;
    struct Case {
        std::vector<std::string> options, selected;
    };
    for (const Case& c : std::vector<Case>{
             {{"vanilla", "file/A"}, {"file/A", "vanilla"}},
             {{"vanilla", "file/gone"}, {"vanilla"}},          // an unknown id is dropped
             {{"file/A"}, {"file/A", "vanilla"}},              // the required pack at the bottom
             {{"file/A", "vanilla", "file/A"}, {"file/A", "vanilla"}},  // the last repeat decides
             {{"vanilla", "file/A", "vanilla"}, {"vanilla", "file/A"}},
             {{}, {"vanilla"}},
         }) {
        const PackListModel model(repo, c.options);
        EXPECT_EQ(model.selected(), c.selected) << c.options.size();
        for (const auto& [id, pack] : repo)
            EXPECT_NE(model.isSelected(id), model.isAvailable(id)) << id;
        EXPECT_EQ(model.optionsOrder(), std::vector<std::string>(c.selected.rbegin(), c.selected.rend()));
    }
    PackListModel model(repo, {"vanilla", "file/A"});
    EXPECT_EQ(model.available(), (std::vector<std::string>{"file/B.zip", "file/C", "file/E", "file/L", "file/Z.zip",
                                                           "high_contrast", "programmer_art"}));
    model.select("programmer_art");  // at the top of the right list
    EXPECT_EQ(model.selected(), (std::vector<std::string>{"programmer_art", "file/A", "vanilla"}));
    model.deselect("file/A");  // at the top of the left list, ahead of the id order
    EXPECT_EQ(model.available().front(), "file/A");
    model.deselect("vanilla");  // required
    EXPECT_TRUE(model.isSelected("vanilla"));
    EXPECT_FALSE(model.canDeselect("vanilla"));
    EXPECT_FALSE(model.canMoveUp("programmer_art"));
    EXPECT_FALSE(model.canMoveDown("vanilla"));
    model.moveUp("programmer_art");
    model.moveDown("vanilla");
    EXPECT_EQ(model.selected(), (std::vector<std::string>{"programmer_art", "vanilla"}));
    model.moveDown("programmer_art");
    EXPECT_EQ(model.selected(), (std::vector<std::string>{"vanilla", "programmer_art"}));
    model.select("file/nothing");
    EXPECT_EQ(PackListModel::indexOf(model.selected(), "file/nothing"), -1);
}

class PackScreenTest : public gltest::GlTest {
protected:
    static constexpr int kHeight = 480;
    void SetUp() override {
        gltest::GlTest::SetUp();
        if (IsSkipped()) return;
        harness = std::make_unique<uitest::GuiHarness>(427, 240);
        ui = std::make_unique<uitest::FakeUiContext>(harness->font());
        ui->texts = {{"pack.incompatible", "Incompatible"},
                     {"pack.incompatible.old", "Too old"},
                     {"pack.incompatible.new", "Too new"},
                     {"pack.incompatible.unknown", "Unknown"}};
        navigator = std::make_unique<uitest::RecordingNavigator>(*ui);
        packs = std::make_unique<Packs>();
        options.resourcePacks = {"vanilla", "file/A"};
        services.options = &options;
        services.language = &packs->language;
        services.packs = packs->repository.get();
        services.applyResourcePacks = [this] { ++reloads; };
    }
    void TearDown() override {
        screen.reset();
        navigator.reset();
        ui.reset();
        harness.reset();
        packs.reset();
        gltest::GlTest::TearDown();
    }
    // A screen tall enough for every row of the left list (the heading and eight packs).
    PackSelectionScreen& open() {
        screen = std::make_unique<PackSelectionScreen>(*navigator, services);
        screen->resize(427, kHeight);
        draw(0, 0);
        return *screen;
    }
    void draw(int mouseX, int mouseY) {
        harness->beginFrame(427, kHeight);
        screen->render(harness->g(), mouseX, mouseY, FrameTime{0, 1});
        harness->renderer().endFrame();
    }
    // The row of a pack in a list, or -1.
    static int rowOf(ScrollList& list, const std::string& id) {
        for (size_t i = 0; i < list.rows.size(); ++i)
            if (auto* entry = dynamic_cast<PackEntry*>(list.rows[i].get()); entry && entry->pack.id == id) return int(i);
        return -1;
    }
    // The icon's top-left corner of a pack's row.
    static std::pair<int, int> icon(ScrollList& list, const std::string& id) {
        const Rect r = list.rowRect(rowOf(list, id));
        return {r.x + 2, r.y + 2};
    }

    std::unique_ptr<uitest::GuiHarness> harness;
    std::unique_ptr<uitest::FakeUiContext> ui;
    std::unique_ptr<uitest::RecordingNavigator> navigator;
    std::unique_ptr<Packs> packs;
    GameOptions options;
    ScreenServices services;
    std::unique_ptr<PackSelectionScreen> screen;
    int reloads = 0;
};

TEST_F(PackScreenTest, TheRightListShowsTheHighestFirstAndDoneUnchangedRequestsNothing) {
    PackSelectionScreen& s = open();
    ScrollList& right = *s.selectedList();
    ASSERT_EQ(right.rows.size(), 3u);  // the heading, A, vanilla
    EXPECT_NE(dynamic_cast<HeadingEntry*>(right.rows[0].get()), nullptr);
    EXPECT_EQ(rowOf(right, "file/A"), 1);
    EXPECT_EQ(rowOf(right, "vanilla"), 2);
    s.onClose();
    EXPECT_EQ(options.resourcePacks, (std::vector<std::string>{"vanilla", "file/A"}));
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(navigator->closeRequests, 1);
    // An id the repository lost is left out, which is a change.
    options.resourcePacks = {"vanilla", "file/gone", "file/A"};
    open().onClose();
    EXPECT_EQ(options.resourcePacks, (std::vector<std::string>{"vanilla", "file/A"}));
    EXPECT_EQ(reloads, 1);
}

TEST_F(PackScreenTest, ArrowsByQuadrantAndTheirClicks) {
    gltest::GlSpy spy;
    uitest::QuadRecorder quads(spy);
    PackSelectionScreen& s = open();
    ScrollList& right = *s.selectedList();
    const auto drawn = [&](const std::string& sprite) {
        const GLuint texture = harness->spriteTexture("transferable_list/" + sprite);
        return !quads.quadsOf(texture).empty();
    };
    // A (the top pack) hovered on its upper right quarter: unselect and move down, no move up.
    auto [ax, ay] = icon(right, "file/A");
    quads.clear();
    draw(ax + 20, ay + 5);
    EXPECT_TRUE(drawn("unselect"));
    EXPECT_FALSE(drawn("unselect_highlighted"));
    EXPECT_TRUE(drawn("move_down"));
    EXPECT_FALSE(drawn("move_up"));
    EXPECT_FALSE(drawn("move_up_highlighted"));
    // The top pack's move-up quarter does nothing.
    EXPECT_FALSE(right.rows[1]->mouseClicked(right.rowRect(1), ax + 20, ay + 5, 0));
    // Vanilla (required, last): only move up; its left half does nothing.
    auto [vx, vy] = icon(right, "vanilla");
    quads.clear();
    draw(vx + 20, vy + 5);
    EXPECT_TRUE(drawn("move_up_highlighted"));
    EXPECT_FALSE(drawn("unselect"));
    EXPECT_FALSE(drawn("move_down"));
    EXPECT_FALSE(right.rows[2]->mouseClicked(right.rowRect(2), vx + 5, vy + 5, 0));
    // Deselect A by its left half: queued, applied at the next draw, A then selected and its
    // list focused.
    EXPECT_TRUE(right.rows[1]->mouseClicked(right.rowRect(1), ax + 5, ay + 5, 0));
    EXPECT_TRUE(s.model().isSelected("file/A"));
    draw(0, 0);
    EXPECT_TRUE(s.model().isAvailable("file/A"));
    ScrollList& left = *s.availableList();
    EXPECT_EQ(rowOf(left, "file/A"), 1);
    EXPECT_EQ(left.selected, 1);
    EXPECT_TRUE(left.focused);
    // Select the high-contrast pack by its icon; applied at the next draw, at the top on the right.
    const auto [hx, hy] = icon(left, "high_contrast");
    EXPECT_TRUE(s.mouseClicked(hx + 3, hy + 3, 0));
    draw(0, 0);
    EXPECT_EQ(s.model().selected().front(), "high_contrast");
    EXPECT_EQ(right.selected, 1);
    EXPECT_TRUE(right.focused);
    // Vanilla moved up by its upper right quarter: queued, applied by the next click (here on
    // the search box).
    const int v = rowOf(right, "vanilla");
    const Rect vr = right.rowRect(v);
    EXPECT_TRUE(right.rows[size_t(v)]->mouseClicked(vr, vr.x + 2 + 20, vr.y + 2 + 5, 0));
    EXPECT_EQ(s.model().selected().front(), "high_contrast");
    const Widget& search = *s.widgets[2];
    s.mouseClicked(search.x + 3, search.y + 3, 0);
    EXPECT_EQ(s.model().selected(), (std::vector<std::string>{"vanilla", "high_contrast"}));
    // Done with high contrast selected.
    s.onClose();
    EXPECT_TRUE(options.highContrast);
    EXPECT_EQ(options.resourcePacks, (std::vector<std::string>{"high_contrast", "vanilla"}));
    EXPECT_EQ(reloads, 1);
}

TEST_F(PackScreenTest, TheSearchFoldsAsciiCaseAndKeepsTheHeadings) {
    PackSelectionScreen& s = open();
    for (char c : std::string("HIGH")) s.charTyped(char32_t(c));
    EXPECT_EQ(s.filter(), "high");
    draw(0, 0);
    ASSERT_EQ(s.availableList()->rows.size(), 2u);
    EXPECT_EQ(rowOf(*s.availableList(), "high_contrast"), 1);
    EXPECT_EQ(s.selectedList()->rows.size(), 1u);  // the heading alone
    // Descriptions are searched too ("Archive B" of B.zip).
    auto* search = dynamic_cast<EditBox*>(s.widgets[2].get());
    ASSERT_NE(search, nullptr);
    search->setValue("");
    search->onChange("ARCHIVE b");
    draw(0, 0);
    EXPECT_EQ(s.availableList()->rows.size(), 2u);
    EXPECT_EQ(rowOf(*s.availableList(), "file/B.zip"), 1);
}

TEST_F(PackScreenTest, IncompatibleRowsAndTwoDescriptionLines) {
    gltest::GlSpy spy;
    uitest::QuadRecorder quads(spy);
    PackSelectionScreen& s = open();
    ScrollList& left = *s.availableList();
    quads.clear();
    draw(0, 0);
    const auto fills = [&](int row) {
        const Rect r = left.rowRect(row);
        return std::count_if(quads.quads().begin(), quads.quads().end(), [&](const uitest::RecordedQuad& q) {
            return q.argb == 0xFF770000 && q.x0 == float(r.x + 1) && q.y0 == float(r.y + 1) &&
                   q.x1 == float(r.x + r.width - 1) && q.y1 == float(r.y + 35);
        });
    };
    struct Case {
        const char* id;
        bool fill;
        const char* description;
    };
    for (const Case& c : {Case{"file/B.zip", true, "Too old"}, Case{"file/Z.zip", true, "Too new"},
                          Case{"file/C", true, "Unknown"}, Case{"file/E", true, "Unknown"}, Case{"file/L", false, nullptr}}) {
        const int row = rowOf(left, c.id);
        ASSERT_GE(row, 0) << c.id;
        EXPECT_EQ(fills(row), c.fill ? 1 : 0) << c.id;
        auto& entry = dynamic_cast<PackEntry&>(*left.rows[size_t(row)]);
        const PackEntry::Texts plain = entry.shownTexts(false, harness->font(), 161);
        EXPECT_EQ(plain.title, entry.pack.title) << c.id;
        if (!c.description) continue;
        const PackEntry::Texts hovered = entry.shownTexts(true, harness->font(), 161);
        EXPECT_EQ(hovered.title, "Incompatible") << c.id;
        EXPECT_EQ(hovered.lines, std::vector<std::string>{c.description}) << c.id;
    }
    // L's description wraps to four lines at this width: the first, then the next two joined
    // and cut.
    auto& l = dynamic_cast<PackEntry&>(*left.rows[size_t(rowOf(left, "file/L"))]);
    const int width = 60;
    std::vector<std::string> all = wrapText(harness->font(), l.pack.description, width);
    ASSERT_GE(all.size(), 4u);
    const PackEntry::Texts shown = l.shownTexts(false, harness->font(), width);
    ASSERT_EQ(shown.lines.size(), 2u);
    EXPECT_EQ(shown.lines[0], all[0]);
    EXPECT_EQ(shown.lines[1], truncateWithEllipsis(harness->font(), all[1] + " " + all[2], width));
    EXPECT_EQ(shown.lines[1].substr(shown.lines[1].size() - 3), "...");
}

TEST_F(PackScreenTest, OpenFolderMakesThePacksFolderAndHandsItOver) {
    std::vector<std::vector<std::string>> launched;
    const ProcessLauncher previous = setProcessLauncher([&launched](const std::vector<std::string>& arguments) {
        launched.push_back(arguments);
        return true;
    });
    PackSelectionScreen& s = open();
    const fs::path folder = packs->repository->resourcePacksFolder();
    fs::remove_all(folder);
    Button* open = nullptr;
    for (auto& w : s.widgets)
        if (auto* b = dynamic_cast<Button*>(w.get()); b && b->label == "pack.openFolder") open = b;
    ASSERT_NE(open, nullptr);
    s.mouseClicked(open->x + 2, open->y + 2, 0);
    setProcessLauncher(previous);
    EXPECT_TRUE(fs::is_directory(folder));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", folder.string()}));
}

}  // namespace
}  // namespace drovik

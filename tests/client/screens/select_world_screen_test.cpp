// The world list on temporary saves folders written by the storage code: a client-made world, a
// foreign one, an unreadable one, one held by another program's lock, a symbolic-link level.dat,
// a folder whose name is not UTF-8 and a 64 x 64 icon. The loading row (a scan held by a hook),
// the search, the button table, opening (with the foreign world's fixed dialog), deleting with
// both answers, a scan that throws, and the screen giving way to the creation screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "client/app/core/log.h"
#include "client/app/core/nbt.h"
#include "client/screens/confirm_screen.h"
#include "client/screens/create_world_screen.h"
#include "client/screens/select_world_screen.h"
#include "client/screens/world_list_rows.h"
#include "client/ui/edit_box.h"
#include "client/ui/screen_services.h"
#include "client/ui/scroll_list.h"
#include "client/ui/widget.h"
#include "client/world/new_world.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/client/world/lock_holder.h"
#include "tests/client/world/storage_kit.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

TEST(SelectWorldLayout, At427By240) {
    const SelectWorldLayout l = selectWorldLayout(427, 240, 60);
    EXPECT_EQ(l.title, (Rect{113 + 70, 8, 60, 9}));
    EXPECT_EQ(l.search, (Rect{113, 21, 200, 20}));
    EXPECT_EQ(l.list, (Rect{0, 49, 427, 131}));
    EXPECT_EQ(l.select, (Rect{59, 188, 150, 20}));
    EXPECT_EQ(l.create, (Rect{217, 188, 150, 20}));
    EXPECT_EQ(l.edit, (Rect{59, 212, 71, 20}));
    EXPECT_EQ(l.remove, (Rect{138, 212, 71, 20}));
    EXPECT_EQ(l.recreate, (Rect{217, 212, 71, 20}));
    EXPECT_EQ(l.back, (Rect{296, 212, 71, 20}));
}

TEST(WorldFilter, AsciiCaseAndFolderNames) {
    LevelSummary s;
    s.folderName = "folder_x";
    s.levelName = "My Caf\xC3\xA9";
    struct Case {
        const char* query;
        bool match;
    };
    for (const Case& c : {Case{"", true}, Case{"MY CAF", true}, Case{"my", true}, Case{"FOLDER", true},
                          Case{"der_X", true}, Case{"caf\xC3\xA9", true}, Case{"CAF\xC3\x89", false},
                          Case{"nothing", false}})
        EXPECT_EQ(matchesWorldFilter(s, c.query), c.match) << c.query;
}

using ScanResult = SelectWorldScreen::ScanResult;

// Puts a scan starter in for one test and restores the real one.
class ScanHook {
public:
    explicit ScanHook(SelectWorldScreen::ScanStarter starter) : saved_(SelectWorldScreen::scanStarter()) {
        SelectWorldScreen::scanStarter() = std::move(starter);
    }
    ~ScanHook() { SelectWorldScreen::scanStarter() = std::move(saved_); }

private:
    SelectWorldScreen::ScanStarter saved_;
};

class SelectWorld : public gltest::GlTest {
protected:
    void SetUp() override {
        gltest::GlTest::SetUp();
        if (IsSkipped()) return;
        harness = std::make_unique<uitest::GuiHarness>(427, 240);
        ui = std::make_unique<uitest::FakeUiContext>(harness->font());
        navigator = std::make_unique<uitest::RecordingNavigator>(*ui);
        game = kit::freshFolder("select-world");
        saves = game / "saves";
        fs::create_directories(saves);
        services.gameDir = game;
        services.openWorld = [this](const std::string& name) { opened.push_back(name); };
    }
    void TearDown() override {
        screen.reset();
        if (navigator) navigator->pending.reset();
        navigator.reset();
        ui.reset();
        harness.reset();
        if (!game.empty()) fs::remove_all(game);
        gltest::GlTest::TearDown();
    }

    // A world made by this client, last played at `played`.
    void clientWorld(const std::string& name, int64_t played, int64_t seed = 1) {
        std::string error;
        NewWorldSettings s;
        s.name = name;
        ASSERT_TRUE(createWorld(saves, name, s, seed, played, error)) << error;
    }
    // The same level.dat without the client's own compound.
    void foreignWorld(const std::string& name, int64_t played) {
        NewWorldSettings s;
        s.name = name;
        NbtTag root = buildLevelData(s, 5, played);
        auto& data = root.compoundEntries[0].value.compoundEntries;
        data.erase(std::remove_if(data.begin(), data.end(), [](const NbtEntry& e) { return e.name == "Drovik"; }), data.end());
        storagetest::writeLevelDat(saves / name, root);
        storagetest::writeBytes(saves / name / "session.lock", sessionLockBytes());
    }
    SelectWorldScreen& open() {
        screen = std::make_unique<SelectWorldScreen>(*navigator, services);
        screen->resize(427, 240);
        return *screen;
    }
    void frame() {
        harness->beginFrame(427, 240);
        screen->render(harness->g(), 0, 0, FrameTime{0, 1});
        harness->renderer().endFrame();
    }
    // Frames until the pending scan has been taken.
    void settle() {
        for (int i = 0; i < 2000 && (screen->scanPending() || !screen->scanDone()); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(screen->scanPending());
    }
    std::vector<std::string> shownFolders() const {
        std::vector<std::string> names;
        for (const auto& s : screen->shown()) names.push_back(s->folderName);
        return names;
    }
    int indexOf(const std::string& folder) const {
        const auto names = shownFolders();
        const auto it = std::find(names.begin(), names.end(), folder);
        return it == names.end() ? -1 : int(it - names.begin());
    }
    void selectFolder(const std::string& folder) {
        const int i = indexOf(folder);
        ASSERT_GE(i, 0) << folder;
        screen->list->select(i, false);
    }
    // The lines of the list's row that tells why the saves folder could not be read.
    std::vector<std::string> problemLines() const {
        for (const auto& row : screen->list->rows)
            if (auto* lines = dynamic_cast<const LinesEntry*>(row.get())) return lines->lines;
        return {};
    }
    static bool logged(const std::string& text) {
        for (const std::string& line : log::recentLines(20))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<uitest::GuiHarness> harness;
    std::unique_ptr<uitest::FakeUiContext> ui;
    std::unique_ptr<uitest::RecordingNavigator> navigator;
    ScreenServices services;
    fs::path game, saves;
    std::unique_ptr<SelectWorldScreen> screen;
    std::vector<std::string> opened;
};

TEST_F(SelectWorld, TheLoadingRowShowsUntilTheFirstScanEnds) {
    clientWorld("Alpha", 100);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ScanHook hook([released](fs::path folder) {
        return std::async(std::launch::async, [released, folder] {
            released.wait();
            return runWorldScan(folder);
        });
    });
    SelectWorldScreen& s = open();
    for (int i = 0; i < 3; ++i) frame();
    // Told through the screen's own interface, which a brisk script asks before its next step.
    const Screen& asScreen = s;
    EXPECT_TRUE(asScreen.workingInBackground());
    ASSERT_EQ(s.list->rows.size(), 1u);
    EXPECT_NE(dynamic_cast<LoadingEntry*>(s.list->rows[0].get()), nullptr);
    EXPECT_TRUE(s.shown().empty());
    for (Button* b : {s.selectButton, s.editButton, s.deleteButton, s.recreateButton}) EXPECT_FALSE(b->active);
    // Typing in the search box meanwhile keeps the loading row.
    s.charTyped(U'a');
    EXPECT_EQ(s.searchText(), "a");
    ASSERT_EQ(s.list->rows.size(), 1u);
    release.set_value();
    settle();
    EXPECT_FALSE(asScreen.workingInBackground());
    EXPECT_EQ(shownFolders(), std::vector<std::string>{"Alpha"});
    EXPECT_NE(dynamic_cast<WorldEntry*>(s.list->rows[0].get()), nullptr);
}

TEST_F(SelectWorld, EveryKindOfWorldAndItsButtons) {
    clientWorld("Home", 900);
    foreignWorld("Foreign", 800);
    clientWorld("Held", 700);
    clientWorld("Iconic", 600);
    storagetest::writeBytes(saves / "Iconic" / "icon.png", storagetest::makePng(64, 64));
    fs::create_directories(saves / "Broken");
    storagetest::writeBytes(saves / "Broken" / "level.dat", {1, 2, 3, 4, 5});
    storagetest::writeBytes(saves / "Broken" / "session.lock", sessionLockBytes());
    clientWorld("Target", 1);
    fs::create_directories(saves / "Linked");
    fs::create_symlink(saves / "Target" / "level.dat", saves / "Linked" / "level.dat");
    storagetest::writeBytes(saves / "Linked" / "session.lock", sessionLockBytes());
    std::string error;
    auto held = SessionLock::acquire(saves / "Held", error);
    ASSERT_TRUE(held) << error;

    SelectWorldScreen& s = open();
    settle();
    for (const char* name : {"Home", "Foreign", "Held", "Iconic", "Broken", "Target", "Linked"})
        EXPECT_GE(indexOf(name), 0) << name;
    EXPECT_LT(indexOf("Home"), indexOf("Foreign"));  // newest first
    EXPECT_TRUE(dynamic_cast<WorldEntry&>(*s.list->rows[size_t(indexOf("Iconic"))]).hasIcon());
    EXPECT_FALSE(dynamic_cast<WorldEntry&>(*s.list->rows[size_t(indexOf("Home"))]).hasIcon());

    struct Case {
        const char* folder;
        const char* label;
        bool select, edit, remove, recreate;
    };
    for (const Case& c : {Case{"Home", "selectWorld.select", true, true, true, true},
                          Case{"Foreign", "selectWorld.select", true, true, true, true},
                          Case{"Held", "selectWorld.select", false, false, true, false},
                          Case{"Broken", "recover_world.button", true, false, true, false},
                          Case{"Linked", "symlink_warning.more_info", true, false, true, false}}) {
        selectFolder(c.folder);
        EXPECT_EQ(s.selectButton->label, c.label) << c.folder;
        EXPECT_EQ(s.selectButton->active, c.select) << c.folder;
        EXPECT_EQ(s.editButton->active, c.edit) << c.folder;
        EXPECT_EQ(s.deleteButton->active, c.remove) << c.folder;
        EXPECT_EQ(s.recreateButton->active, c.recreate) << c.folder;
    }

    // Opening: a client-made world at once; a held one not at all; a broken one is logged.
    selectFolder("Home");
    s.joinSelected();
    EXPECT_EQ(opened, std::vector<std::string>{"Home"});
    selectFolder("Held");
    s.joinSelected();
    EXPECT_EQ(navigator->screensSet, 0);
    // Recover on a damaged world tells the player why it does not open.
    selectFolder("Broken");
    s.joinSelected();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(logged("cannot open world 'Broken': level.dat cannot be read"));
    auto* problem = dynamic_cast<ConfirmScreen*>(navigator->pending.get());
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem->title(), "Could not open the world");
    EXPECT_EQ(problem->message(), "The level.dat of 'Broken' cannot be read.");
    problem->reply(true);
    EXPECT_EQ(opened.size(), 1u);

    // A foreign world asks first, with fixed texts.
    selectFolder("Foreign");
    s.joinSelected();
    auto* dialog = dynamic_cast<ConfirmScreen*>(navigator->pending.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "This world was made by Zuriredev");
    EXPECT_EQ(dialog->message(),
              "Drovik cannot read its blocks yet. It can open a generated world with the same seed instead; nothing in "
              "the world's folder is changed, and changes you make are not saved.");
    dialog->resize(427, 240);
    EXPECT_EQ(dynamic_cast<Button&>(*dialog->widgets[0]).label, "Play generated world");
    EXPECT_EQ(dynamic_cast<Button&>(*dialog->widgets[1]).label, "gui.cancel");
    dialog->reply(false);
    EXPECT_EQ(opened.size(), 1u);
    dialog->reply(true);
    EXPECT_EQ(opened, (std::vector<std::string>{"Home", "Foreign"}));

    // Search, selection kept across a refill, cleared by a resize; the search text survives.
    selectFolder("Iconic");
    s.searchBox->setValue("");
    s.charTyped(U'I');
    s.charTyped(U'C');
    EXPECT_EQ(shownFolders(), std::vector<std::string>{"Iconic"});
    EXPECT_EQ(s.list->selected, 0);
    s.charTyped(U'q');
    EXPECT_TRUE(s.shown().empty());
    EXPECT_FALSE(s.selectButton->active);
    EXPECT_FALSE(s.deleteButton->active);
    s.keyPressed(keys::kBackspace, 0);
    EXPECT_EQ(s.list->selected, -1);  // an empty list lost the selection
    selectFolder("Iconic");
    s.resize(427, 240);
    EXPECT_EQ(s.searchText(), "IC");
    EXPECT_EQ(s.searchBox->value(), "IC");
    EXPECT_EQ(s.list->selected, -1);
    EXPECT_EQ(shownFolders(), std::vector<std::string>{"Iconic"});

    // Clicking a row's icon selects it and opens it.
    s.searchBox->setValue("");
    s.searchBox->onChange("");
    const int home = indexOf("Home");
    const Rect r = s.list->rowRect(home);
    ASSERT_TRUE(s.mouseClicked(r.x + 10, r.y + 10, 0));
    EXPECT_EQ(s.list->selected, home);
    EXPECT_EQ(opened.back(), "Home");
    EXPECT_EQ(opened.size(), 3u);
}

TEST_F(SelectWorld, DeletingAsksAndRescansEitherWay) {
    clientWorld("Keep", 2);
    clientWorld("Drop", 1);
    int scans = 0;
    ScanHook hook([&scans](fs::path folder) {
        ++scans;
        return startWorldScan(std::move(folder));
    });
    SelectWorldScreen& s = open();
    settle();
    EXPECT_EQ(scans, 1);
    selectFolder("Drop");
    s.deleteSelected();
    auto* dialog = dynamic_cast<ConfirmScreen*>(navigator->pending.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "selectWorld.deleteQuestion");
    dialog->reply(false);
    EXPECT_EQ(scans, 2);
    EXPECT_TRUE(fs::exists(saves / "Drop"));
    // The old rows stay while the new scan runs.
    EXPECT_EQ(s.shown().size(), 2u);
    settle();
    selectFolder("Drop");
    s.deleteSelected();
    dynamic_cast<ConfirmScreen&>(*navigator->pending).reply(true);
    EXPECT_EQ(scans, 3);
    EXPECT_FALSE(fs::exists(saves / "Drop"));
    settle();
    EXPECT_EQ(shownFolders(), std::vector<std::string>{"Keep"});
}

// A world that cannot be deleted from the list is kept, and a dialog over the list says why (the
// log too): another program plays it, or its folder cannot be removed.
TEST_F(SelectWorld, AWorldThatCannotBeDeletedIsKeptAndToldInADialog) {
    struct Case {
        const char* folder;
        bool heldElsewhere;
        std::string why;
        std::string told;
    };
    const std::string denied = std::generic_category().message(EACCES);
    int scans = 0;
    bool asNobody = false;
    ScanHook hook([&](fs::path folder) {
        ++scans;
        // A scan thread started meanwhile would take that identity: the one the answer starts
        // finds nothing, and the list is read again afterwards.
        if (!asNobody) return startWorldScan(std::move(folder));
        std::promise<ScanResult> nothing;
        nothing.set_value(ScanResult{});
        return nothing.get_future();
    });
    for (const Case& c : {Case{"Busy", true, "it is open in another program",
                               "'Busy' is open in another program: close it there to delete the world."},
                          Case{"Stuck", false, denied, "'Stuck' could not be deleted: " + denied + "."}}) {
        SCOPED_TRACE(c.folder);
        clientWorld(c.folder, 1);
        std::optional<storagetest::LockHolder> other;
        if (c.heldElsewhere) {
            other.emplace(saves / c.folder / "session.lock");
            ASSERT_TRUE(other->locked());
        }
        SelectWorldScreen& s = open();
        settle();
        selectFolder(c.folder);
        s.deleteSelected();
        const int setBefore = navigator->screensSet, scansBefore = scans;
        // Held here: the dialog the answer sets would replace the question while it answers.
        std::unique_ptr<Screen> question = std::move(navigator->pending);
        if (c.heldElsewhere) {
            dynamic_cast<ConfirmScreen&>(*question).reply(true);
        } else {
            // The folder cannot be entered by this thread's identity while it answers.
            storagetest::UnlistableFolder locked(saves / c.folder);
            if (!locked.ready()) GTEST_SKIP() << "this thread's file-system identity cannot be changed";
            asNobody = true;
            dynamic_cast<ConfirmScreen&>(*question).reply(true);
            asNobody = false;
        }
        EXPECT_EQ(scans, scansBefore + 1);  // rescanned all the same
        EXPECT_TRUE(logged("could not delete world '" + std::string(c.folder) + "': " + c.why));
        EXPECT_TRUE(fs::exists(saves / c.folder / "level.dat"));
        EXPECT_EQ(navigator->screensSet, setBefore + 1);
        auto* problem = dynamic_cast<ConfirmScreen*>(navigator->pending.get());
        ASSERT_NE(problem, nullptr);
        EXPECT_EQ(problem->title(), "Could not delete the world");
        EXPECT_EQ(problem->message(), c.told);
        problem->reply(true);  // only closes
        EXPECT_TRUE(fs::exists(saves / c.folder / "level.dat"));
        // The list, read as it is now, still has the world.
        s.startScan();
        settle();
        EXPECT_EQ(shownFolders(), std::vector<std::string>{c.folder});
        screen.reset();
        other.reset();
        fs::remove_all(saves / c.folder);
    }
}

TEST_F(SelectWorld, AFolderNameThatIsNotUtf8IsNeverOpenedByNameAndDeletedByItself) {
    clientWorld("Source", 1);
    const fs::path bad = saves / std::string("Bad\xff");
    const fs::path lookalike = saves / std::string("Bad\xEF\xBF\xBD");  // what the bad name shows as
    fs::create_directories(bad);
    fs::create_directories(lookalike);
    for (const fs::path& world : {bad, lookalike})
        for (const char* file : {"level.dat", "session.lock"}) fs::copy_file(saves / "Source" / file, world / file);
    fs::remove_all(saves / "Source");
    SelectWorldScreen& s = open();
    settle();
    ASSERT_EQ(s.shown().size(), 2u);
    const int badIndex = s.shown()[0]->folder == bad ? 0 : 1;
    s.list->select(badIndex, false);
    s.joinSelected();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(logged("its folder name is not UTF-8"));
    auto* problem = dynamic_cast<ConfirmScreen*>(navigator->pending.get());
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem->title(), "Could not open the world");
    EXPECT_EQ(problem->message(),
              "The folder name of 'Bad\xEF\xBF\xBD' is not UTF-8: rename the folder to open the world.");
    problem->reply(false);
    EXPECT_TRUE(opened.empty());
    s.list->select(1 - badIndex, false);
    s.joinSelected();
    EXPECT_EQ(opened, std::vector<std::string>{"Bad\xEF\xBF\xBD"});
    // Deleting the bad one removes that folder, not its look-alike.
    s.list->select(badIndex, false);
    s.deleteSelected();
    dynamic_cast<ConfirmScreen&>(*navigator->pending).reply(true);
    EXPECT_FALSE(fs::exists(bad));
    EXPECT_TRUE(fs::exists(lookalike));
    settle();
}

TEST_F(SelectWorld, AThrowingScanIsLoggedAndSaysWhyInTheList) {
    ScanHook hook([](fs::path) {
        return std::async(std::launch::async, []() -> ScanResult { throw std::runtime_error("disk on fire"); });
    });
    SelectWorldScreen& s = open();
    ASSERT_NO_THROW(settle());
    EXPECT_TRUE(s.scanDone());
    EXPECT_EQ(problemLines(), (std::vector<std::string>{"Could not read the saves folder", "Disk on fire"}));
    EXPECT_TRUE(s.shown().empty());
    EXPECT_TRUE(logged("could not read the saves folder " + saves.string() + ": disk on fire"));
    EXPECT_EQ(navigator->screensSet, 0);  // no creation screen for a failed scan
}

// A listing of the saves folder that broke off: the worlds found before it are listed, and a row
// below them, kept whatever the search shows, says the list is not whole and why. One that broke
// off before any world gives no creation screen; a whole listing afterwards has no such row.
TEST_F(SelectWorld, AListingThatBrokeOffSaysTheListIsNotWhole) {
    clientWorld("Found", 2);
    clientWorld("Second", 1);
    const std::string io = std::generic_category().message(EIO);
    struct Case {
        const char* label;
        bool brokeOff;
        bool keepWorlds;
        std::vector<std::string> shown;
    };
    for (const Case& c : {Case{"after two worlds", true, true, {"Found", "Second"}},
                          Case{"before any world", true, false, {}}, Case{"read whole", false, true, {"Found", "Second"}}}) {
        SCOPED_TRACE(c.label);
        ScanHook hook([&](fs::path folder) {
            WorldScan scan = runWorldScan(folder);
            if (!c.keepWorlds) scan.worlds.clear();
            if (c.brokeOff) scan.brokeOff = io;
            std::promise<ScanResult> done;
            done.set_value(std::move(scan));
            return done.get_future();
        });
        SelectWorldScreen& s = open();
        settle();
        EXPECT_EQ(shownFolders(), c.shown);
        EXPECT_EQ(navigator->screensSet, 0);
        EXPECT_EQ(navigator->closeRequests, 0);
        EXPECT_EQ(s.scanError(), "");
        EXPECT_EQ(s.scanBrokeOff(), c.brokeOff ? io : "");
        const std::vector<std::string> lines = problemLines();
        if (!c.brokeOff) {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(s.list->rows.size(), c.shown.size());
            screen.reset();
            continue;
        }
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Not every world could be listed");
        std::string reason;
        for (size_t i = 1; i < lines.size(); ++i) reason += (i > 1 ? " " : "") + lines[i];
        EXPECT_EQ(reason, "The saves folder could not be read to its end: " + io);
        // The last row, below the worlds: a row's index still selects its world.
        ASSERT_EQ(s.list->rows.size(), c.shown.size() + 1);
        EXPECT_NE(dynamic_cast<const LinesEntry*>(s.list->rows.back().get()), nullptr);
        if (!c.shown.empty()) {
            selectFolder("Second");
            s.joinSelected();
            EXPECT_EQ(opened.back(), "Second");
        }
        // A search that matches no world keeps the row.
        for (char32_t ch : U"zzz") if (ch) s.charTyped(ch);
        EXPECT_TRUE(s.shown().empty());
        EXPECT_EQ(problemLines(), lines);
        screen.reset();
    }
}

// The saves folder as a file, or a folder that cannot be listed (which once scanned as no world
// at all and gave way to the creation screen): the list says why, and stays.
TEST_F(SelectWorld, ASavesFolderThatCannotBeReadIsToldInTheList) {
    clientWorld("Hidden", 1);
    struct Case {
        const char* label;
        bool asFile;
        std::string reason;
    };
    for (const Case& c : {Case{"a file", true, "It is not a folder"}, Case{"unlistable", false, "Permission denied"}}) {
        SCOPED_TRACE(c.label);
        if (c.asFile) {
            fs::rename(saves, game / "moved");
            std::ofstream(saves) << "not a folder";
        }
        bool ready = true;
        ScanHook hook([&](fs::path folder) {
            if (c.asFile) return startWorldScan(std::move(folder));
            // The scan's thread takes this one's identity; it is waited for before that returns.
            storagetest::UnlistableFolder unlisted(folder);
            ready = unlisted.ready();
            auto scan = startWorldScan(std::move(folder));
            scan.wait();
            return scan;
        });
        SelectWorldScreen& s = open();
        settle();
        if (!ready) GTEST_SKIP() << "this thread's file-system identity cannot be changed";
        EXPECT_EQ(problemLines(), (std::vector<std::string>{"Could not read the saves folder", c.reason}));
        EXPECT_EQ(s.scanError(), c.reason == "It is not a folder" ? "it is not a folder" : c.reason);
        EXPECT_TRUE(s.shown().empty());
        EXPECT_TRUE(logged("could not read the saves folder " + saves.string()));
        EXPECT_EQ(navigator->screensSet, 0);
        EXPECT_EQ(navigator->closeRequests, 0);
        screen.reset();
        if (c.asFile) {
            fs::remove(saves);
            fs::rename(game / "moved", saves);
        }
    }
    // Readable again, the world is listed and the reason gone.
    SelectWorldScreen& s = open();
    settle();
    EXPECT_EQ(shownFolders(), std::vector<std::string>{"Hidden"});
    EXPECT_TRUE(problemLines().empty());
    EXPECT_EQ(s.scanError(), "");
}

TEST_F(SelectWorld, NoWorldGivesWayToTheCreationScreenWhichOpensItsWorld) {
    open();
    settle();
    EXPECT_EQ(navigator->closeRequests, 1);
    auto* create = dynamic_cast<CreateWorldScreen*>(navigator->pending.get());
    ASSERT_NE(create, nullptr);
    std::unique_ptr<Screen> owned = std::move(navigator->pending);
    screen.reset();  // the navigator destroys the list before the creation screen is used
    create->settings.name = "First";
    create->resize(427, 240);
    create->create();
    EXPECT_EQ(opened, std::vector<std::string>{"First"});
}

TEST_F(SelectWorld, AWorldCreatedFromTheListIsOpenedAndSelectedAfterTheRescan) {
    clientWorld("Old", 1);
    SelectWorldScreen& s = open();
    settle();
    s.openCreateWorld();
    auto* create = dynamic_cast<CreateWorldScreen*>(navigator->pending.get());
    ASSERT_NE(create, nullptr);
    create->settings.name = "Fresh";
    create->resize(427, 240);
    create->create();
    EXPECT_EQ(opened, std::vector<std::string>{"Fresh"});  // at once
    EXPECT_TRUE(s.scanPending());
    settle();
    EXPECT_EQ(s.list->selected, indexOf("Fresh"));
    EXPECT_GE(indexOf("Fresh"), 0);
}

TEST_F(SelectWorld, EditAndRecreateOnlyLogAndBackCloses) {
    clientWorld("W", 1);
    SelectWorldScreen& s = open();
    settle();
    selectFolder("W");
    s.editButton->onPress();
    EXPECT_TRUE(logged("'edit world' pressed (not implemented yet)"));
    s.recreateButton->onPress();
    EXPECT_TRUE(logged("'re-create world' pressed (not implemented yet)"));
    EXPECT_EQ(navigator->screensSet, 0);
    dynamic_cast<Button&>(*s.widgets.back()).onPress();
    EXPECT_EQ(navigator->closeRequests, 1);
}

}  // namespace
}  // namespace drovik

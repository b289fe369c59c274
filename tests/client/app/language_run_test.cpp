// The language chosen on the language screen of the real client: the title's language icon,
// then a double click on the German row (two clicks due together), applied by one resource reload,
// after which the title's first button reads as in a run started in German; and a capture due with
// the script's last clicks waits until they took effect; a language code of megabytes from the
// options file reaches the log cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/client/app/client_run.h"

using namespace drovik::runtest;

namespace {

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The first title button's face and label, rows 92 to 104 of the GUI (scale 2).
std::string buttonPoints() {
    std::string points;
    for (int y = 92; y < 105; y += 2) points += rowPoints(113, 313, y, 2);
    return points;
}

}  // namespace

TEST_F(ClientRun, ADoubleClickOnTheGermanRowReloadsTheTitleInGerman) {
    makeGame("");
    // The icon at GUI (203, 186, 20, 20); the list's first row (de_de, before en_us) centred at
    // GUI (213, 47).
    const fs::path chosen = root / "chosen.png";
    RunResult run = client("--game-dir " + quote(game.string()) +
                           " --seed 7 --background --click 426,392@1 --click 426,94@2 --click 426,94@2 --capture " +
                           quote(chosen.string()) + " --capture-after 4");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(occurrences(run.output, "resource packs applied: "), 1u) << run.output;
    const fs::path german = root / "german.png";
    RunResult started = client("--game-dir " + quote(game.string()) + " --seed 7 --background --language de_de --capture " +
                               quote(german.string()) + " --capture-after 4");
    ASSERT_EQ(started.exitCode, 0) << started.output;
    const std::vector<std::string> after = pixelsAt(decode(chosen, buttonPoints()));
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after, pixelsAt(decode(german, buttonPoints())));
    EXPECT_GT(countOf(after, "ffffffff"), 10u);  // the label is there
}

// The capture falls due with the script's last clicks (a slow machine's frames bring them that
// late): it waits for them, for the screen change and for the reload they ask for, and shows the
// title over the closed language screen, whose search box is dark at GUI (150, 24).
TEST_F(ClientRun, ACaptureDueWithTheLastClicksShowsWhatTheyDid) {
    makeGame("");
    const fs::path out = root / "settled.png";
    RunResult run = client("--game-dir " + quote(game.string()) +
                           " --seed 7 --background --click 426,392@1 --click 426,94@1.6 --click 426,94@1.6 --capture " +
                           quote(out.string()) + " --capture-after 1.6");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(occurrences(run.output, "resource packs applied: "), 1u) << run.output;
    const std::vector<std::string> box = pixelsAt(decode(out, rowPoints(140, 160, 24, 2)));
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(countOf(box, "101028ff"), 0u);
}

// The code is no language, so it is logged with the options, in the fallback line and in the
// failure's text: each time cut to its first bytes and its length.
TEST_F(ClientRun, AHugeLanguageCodeIsLoggedCutShort) {
    const std::string code(3000000, 'x');
    makeGame("lang:" + code + "\n");
    RunResult run = client("--game-dir " + quote(game.string()) + " --seed 7 --background --capture " +
                           quote((root / "out.png").string()) + " --capture-after 1");
    ASSERT_EQ(run.exitCode, 0) << run.output.substr(0, 4000);
    EXPECT_LT(run.output.size(), 200000u);
    EXPECT_GE(occurrences(run.output, "\u2026 (3000000 bytes)"), 2u) << run.output.substr(0, 4000);
    EXPECT_EQ(run.output.find(std::string(1000, 'x')), std::string::npos);
    // The run's log file, archived under its start time when the run ended.
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "logs")) {
        ++files;
        EXPECT_LT(entry.file_size(), 200000u) << entry.path();
    }
    EXPECT_EQ(files, 1u);
}

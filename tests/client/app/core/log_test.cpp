/*
 * Checks the log from a single message up to whole runs: how the words of a text choose its level
 * and tag, how a text becomes lines in the ring, the file and the console, and how a start
 * archives, marks and prunes what earlier runs left behind. Checks on lines read them back from
 * the ring of recent lines and split them with parse. Checks on files point DROVIK_LOG_DIR at a
 * scratch folder before the start, and read latest.log before finish, which adds an end line and
 * moves the file to its archive name. The logger is shared by the whole process, so its ring and
 * its console setting carry over from one test to the next.
 */
#include "client/app/core/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <regex>

#include "tests/client/app/core/service_test_support.h"
#include "tests/kit/guards.h"

namespace drovik {
namespace {
namespace fs = std::filesystem;
using testing::EnvVar;
using testing::ScratchFolder;

// The level keeps its padding to five characters, so expectations are written as \"INFO \" and
// \"WARN \".
struct ParsedLine {
    std::string level, tag, text;
};

ParsedLine parse(const std::string& line) {
    // The dot does not match a line break, so a line with a break left inside it fails the shape
    // as well.
    static const std::regex shape(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (DEBUG|INFO |WARN |ERROR) \[([^\]]*)\] (.*)$)");
    std::smatch m;
    // A line of another shape comes back whole with question marks, so that the failed comparison
    // prints it.
    if (!std::regex_match(line, m, shape)) return {"?", "?", line};
    return {m[1], m[2], m[3]};
}

// With an empty ring, at throws instead of reading past the end, so the test fails there.
ParsedLine lastLine() { return parse(log::recentLines(1).at(0)); }

// The local time in the form that archived logs use in their names, for a log that is named after
// its write time.
std::string localStamp(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d_%H-%M-%S", &tm);
    return buffer;
}

void setWriteTime(const fs::path& file, std::time_t t) {
    // The file clock may count from another epoch than the system clock, so the time has to be
    // converted, not copied.
    auto system = std::chrono::system_clock::from_time_t(t);
    fs::last_write_time(file, std::chrono::file_clock::from_sys(system));
}

// A log run in a scratch folder, ended by finish in the destructor when still open.
class LogRun {
public:
    // The variables are members set in the initializer list, because start reads them in the body.
    // The destructor's body runs before the members go, so finish still works under the same
    // settings.
    explicit LogRun(const fs::path& folder, int32_t keep = 15, std::string arguments = "")
        : env_("DROVIK_LOG_DIR", folder.string()), level_("DROVIK_LOG_LEVEL", std::nullopt) {
        log::StartOptions options;
        options.program = "Drovik 1.4.0 (Zuriredev Java 26.3)";
        options.arguments = std::move(arguments);
        options.keepFiles = keep;
        options.echoToConsole = false;
        opened = log::start(options);
    }
    // A test may have ended the run already with its own exit code; finish has to bear a second
    // call then.
    ~LogRun() { log::finish(0); }
    bool opened = false;

private:
    EnvVar env_, level_;
};

// Several prefixes begin alike, and the more specific one has to win: \"loaded the save\" is save
// while \"loaded \" is resources, and \"saved the world\" is save while \"saved \" is capture.
TEST(LogWords, EveryPrefixGivesItsTag) {
    const std::pair<const char*, const char*> table[] = {
        {"graphics api", "render"}, {"opengl", "render"}, {"vulkan", "render"}, {"window ", "render"},
        {"world drawing", "render"}, {"mesh buffer", "render"}, {"spawn found", "world"}, {"spawn area", "world"},
        {"the spawn area", "world"}, {"playing world", "world"}, {"game mode", "world"}, {"travelling", "world"},
        {"the nether", "world"}, {"the end", "world"}, {"the ender dragon", "world"}, {"created world", "world"},
        {"could not create the world", "world"}, {"cannot open world", "world"},
        {"could not start the world", "world"}, {"could not start the session", "world"},
        {"could not read the saves", "world"}, {"could not delete world", "world"}, {"world preset", "world"},
        {"the world generator", "world"}, {"loaded the save", "save"}, {"saved the world", "save"},
        {"could not save", "save"}, {"saved ", "capture"}, {"failed to save", "capture"}, {"connecting", "net"},
        {"joining", "net"}, {"left the server", "net"}, {"cannot join", "net"}, {"chat is not signed", "net"},
        {"a chat message", "net"}, {"a command could not", "net"}, {"the server's command", "net"},
        {"chunk ", "net"}, {"assets", "resources"}, {"resource packs", "resources"}, {"title badge", "resources"},
        {"loaded ", "resources"}, {"block texture", "resources"}, {"reload", "resources"}, {"sound ", "audio"},
        {"music", "audio"}, {"audio", "audio"},
    };
    // The count makes a row dropped from the table by accident show up.
    ASSERT_EQ(std::size(table), 47u);
    for (const auto& [prefix, tag] : table) {
        // A letter is added straight after the prefix, so the rest of the text does not have to
        // start a new word.
        std::string text = std::string(prefix) + "x";
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));  // case does not matter
        // The text goes in as an argument, so a percent sign in it would not be read as a format.
        log::logMessage("%s", text.c_str());
        EXPECT_EQ(lastLine().tag, tag) << prefix;
    }
    log::logMessage("window");  // "window " needs its blank
    EXPECT_EQ(lastLine().tag, "client");
    log::logMessage("hello");
    EXPECT_EQ(lastLine().tag, "client");
}

// Level and tag are found independently: \"sound not found, warning\" is a warning under audio.
// When a text has words of both kinds the error wins, as in \"cannot open the file: error\".
// Endings are allowed, so \"errors\" and \"crashed\" count too.
TEST(LogWords, LevelComesFromTheWords) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Could not load the pack", "WARN ", "client"},
        {"Saving failed", "ERROR", "client"},
        {"Chunk 3 done", "INFO ", "net"},
        {"hello", "INFO ", "client"},
        {"Loaded the save in 2 s", "INFO ", "save"},
        {"Loaded 12 packs", "INFO ", "resources"},
        {"3 errors in the pack", "ERROR", "client"},
        {"the game CRASHED", "ERROR", "client"},
        {"a fatal turn", "ERROR", "client"},
        {"sound not found, warning", "WARN ", "audio"},
        {"device unavailable", "WARN ", "client"},
        {"that is not implemented", "WARN ", "client"},
        {"it did not fit", "WARN ", "client"},
        {"texture missing", "WARN ", "client"},
        {"the file is unreadable", "WARN ", "client"},
        {"cannot open the file: error", "ERROR", "client"},
    };
    for (const auto& [text, level, tag] : cases) {
        log::logMessage("%s", text);
        ParsedLine line = lastLine();
        EXPECT_EQ(line.level, level) << text;
        EXPECT_EQ(line.tag, tag) << text;
        EXPECT_EQ(line.text, text);
    }
}

// The words are found in the text as it is, capitals read as small letters, wherever they stand;
// a word cut short or with another letter inside is no word.
TEST(LogWords, WordsAreFoundInAnyCaseAndOnlyWhole) {
    // The rows come close to a level word without holding one: ERRO and FAILE are cut short,
    // NotFound lacks its blank, and the accented capital in front of RROR is two bytes that must
    // not be read as an E. Rows with both kinds of word show that the error wins whichever comes
    // first.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"CONNECTING to the server", "INFO ", "net"},
        {"ReLoAd of 3 packs", "INFO ", "resources"},
        {"the pack could no", "INFO ", "client"},
        {"the pack Could Not", "WARN ", "client"},
        {"a warning then an ERROR", "ERROR", "client"},
        {"an ERRO and a FAILE", "INFO ", "client"},
        {"NotFound", "INFO ", "client"},
        {"it was nOT FOUND", "WARN ", "client"},
        {"\xc3\x89RROR", "INFO ", "client"},
        {"crash", "ERROR", "client"},
        {"could not, then a crash", "ERROR", "client"},
        {"cannot see a crash", "ERROR", "client"},
        {"nothing, not implemented", "WARN ", "client"},
        {"Did Not", "WARN ", "client"},
        {"[mod:m] info: tick x", "INFO ", "client"},
        {"", "INFO ", "client"},
    };
    for (const auto& [text, level, tag] : cases) {
        // logText takes the text as it stands with no format, and an empty text still gives a
        // line.
        log::logText(text);
        ParsedLine line = lastLine();
        EXPECT_EQ(line.level, level) << text;
        EXPECT_EQ(line.tag, tag) << text;
        EXPECT_EQ(line.text, text);
    }
    // The prefix is matched in any case, and the cut takes the blank after the colon with it.
    log::logMessage("%s", "AUDIO: Upper case prefix");
    EXPECT_EQ(lastLine().tag, "audio");
    EXPECT_EQ(lastLine().text, "Upper case prefix");
    // Longer than the formatting buffer.
    const std::string longText = "failed " + std::string(700, 'x');
    // The text is 707 bytes long. Its level word stands at the front and its tail must still
    // arrive complete.
    log::logMessage("%s", longText.c_str());
    EXPECT_EQ(lastLine().level, "ERROR");
    EXPECT_EQ(lastLine().text, longText);
}

TEST(LogWords, AudioPrefixIsCutFromTheFileTextOnly) {
    // Echo is a setting of the shared logger and an earlier start may have turned it off, so the
    // test sets it itself.
    log::logger().echoToConsole = true;
    ::testing::internal::CaptureStdout();
    log::logMessage("audio: device opened");
    ParsedLine opened = lastLine();
    // Nothing follows the prefix here or in the next message, so the cut has to cope with a text
    // that ends at the colon or right after its blank.
    log::logMessage("audio:");
    ParsedLine bare = lastLine();
    log::logMessage("audio: ");
    ParsedLine blank = lastLine();
    std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(opened.tag, "audio");
    EXPECT_EQ(opened.text, "device opened");
    EXPECT_EQ(bare.tag, "audio");
    EXPECT_EQ(bare.text, "");
    EXPECT_EQ(blank.text, "");
    // The console shows the message as it was given, prefix included, and adds one line end to
    // each.
    EXPECT_EQ(console, "[drovik] audio: device opened\n[drovik] audio:\n[drovik] audio: \n");
}

// The limit counts bytes, and the ellipsis with the length comes on top of it. A value of just the
// limit stays untouched.
TEST(LogWords, ALongValueIsCutAtAWholeCharacterWithItsLength) {
    const std::string euro = "\xE2\x82\xAC", emoji = "\xF0\x9F\x98\x80";
    struct Case {
        std::string value;
        size_t limit;
        std::string logged;
    };
    // The cut moves back to the start of the character it falls in. For \"a\", emoji, \"b\" (6
    // bytes) a limit of 4 lands after the emoji's third byte and keeps only \"a\", while 5 takes
    // the emoji whole. Two emojis with a limit of 2 leave nothing but the ellipsis and the length.
    // Moving back must not skip over stray continuation bytes, or a value made of them would lose
    // everything.
    const Case cases[] = {
        {"", 4, ""},
        {"abcd", 4, "abcd"},
        {"abcde", 4, "abcd\u2026 (5 bytes)"},
        {"ab" + euro, 4, "ab\u2026 (5 bytes)"},        // the cut falls inside the euro sign
        {"a" + emoji + "b", 4, "a\u2026 (6 bytes)"},   // after the emoji's third byte
        {"a" + emoji + "b", 5, "a" + emoji + "\u2026 (6 bytes)"},
        {emoji + emoji, 2, "\u2026 (8 bytes)"},
        // Stray continuation bytes are characters of their own, and a stray byte after an emoji
        // leaves the emoji whole.
        {"\x80\x80\x80\x80\x80x", 4, "\x80\x80\x80\x80\u2026 (6 bytes)"},
        {"a" + emoji + "\x80\x80x", 5, "a" + emoji + "\u2026 (8 bytes)"},
        {"a" + emoji + "\x80\x80x", 6, "a" + emoji + "\x80\u2026 (8 bytes)"},
    };
    for (const Case& c : cases) EXPECT_EQ(log::shortened(c.value, c.limit), c.logged) << c.value;
    const std::string huge(3000000, 'x');
    // Without a limit given, 200 bytes are kept; the number in brackets is the full length.
    EXPECT_EQ(log::shortened(huge), std::string(200, 'x') + "\u2026 (3000000 bytes)");
}

TEST(LogWords, UnformattableTextIsLoggedAsItself) {
    // vformat falls back to the format when the measurement fails; a plain text passes through.
    log::logTagged(log::Info, "client", "%s", "100% done");
    EXPECT_EQ(lastLine().text, "100% done");
}

TEST(LogLines, MultiLineTextGivesOneLinePerPieceAndOneConsolePrint) {
    ScratchFolder folder;
    std::string file;
    {
        LogRun run(folder.path());
        ASSERT_TRUE(run.opened);
        log::logger().echoToConsole = true;
        ::testing::internal::CaptureStdout();
        // The empty piece in the middle becomes a line of its own, but the break at the end does
        // not start a fourth. The console gets the text in one print, with the prefix once and no
        // second line end.
        log::logMessage("first\n\nthird\n");
        std::string console = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(console, "[drovik] first\n\nthird\n");
        auto recent = log::recentLines(3);
        ASSERT_EQ(recent.size(), 3u);
        EXPECT_EQ(parse(recent[0]).text, "first");
        EXPECT_EQ(parse(recent[1]).text, "");
        EXPECT_EQ(parse(recent[1]).level, "INFO ");
        EXPECT_EQ(parse(recent[2]).text, "third");
        // Read while the run is still open, so the lines have to be in the file without waiting
        // for finish.
        file = testing::readFile(log::currentPath());
    }
    EXPECT_NE(file.find(" [client] first\n"), std::string::npos);
    EXPECT_NE(file.find(" [client] \n"), std::string::npos);
    EXPECT_NE(file.find(" [client] third\n"), std::string::npos);
    // Line ends in the file are a bare line feed.
    EXPECT_EQ(file.find('\r'), std::string::npos);
}

// One debug line is sent under each setting, and the three places are checked separately. The ring
// has to show it every time.
TEST(LogLines, DebugReachesTheRingAlwaysTheFileOnlyWhenAskedAndNeverTheConsole) {
    for (const char* setting : {"", "DEBUG", "verbose"}) {
        ScratchFolder folder;
        EnvVar dir("DROVIK_LOG_DIR", folder.path().string());
        EnvVar level("DROVIK_LOG_LEVEL", *setting ? std::optional<std::string>(setting) : std::nullopt);
        log::StartOptions options;
        ASSERT_TRUE(log::start(options));
        ::testing::internal::CaptureStdout();
        log::logTagged(log::Debug, "test", "a quiet detail");
        std::string console = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(console, "");
        EXPECT_EQ(lastLine().text, "a quiet detail");
        EXPECT_EQ(lastLine().level, "DEBUG");
        std::string file = testing::readFile(folder / "latest.log");
        // Only DEBUG brings the line into the file; a word like verbose counts as not asked. The
        // file is read here because finish moves it away.
        EXPECT_EQ(file.find("a quiet detail") != std::string::npos, std::string(setting) == "DEBUG") << setting;
        log::finish(0);
    }
}

// Short and long lines alike (around the formatting buffer's size) keep their whole text, and each
// starts with the local time it was written at, to the second, with its milliseconds.
TEST(LogLines, EveryLineHasItsWholeTextAndTheTimeItWasWritten) {
    auto stampOf = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
        return std::string(buffer);
    };
    // The lengths step across 512 one byte at a time, where a missing place for the closing zero
    // would cost the last character.
    for (size_t length : {0, 1, 510, 511, 512, 513, 5000}) {
        std::string text;
        // The letters cycle, so a piece that is lost, repeated or moved changes the text even when
        // the length is right.
        for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
        // The log reads the precise clock; std::time may read the kernel's coarse one, a tick behind
        // it across a second's end, so the window is taken from the same clock as the log's.
        std::time_t before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        log::logTagged(log::Info, "test", "%s", text.c_str());
        std::time_t after = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::string line = log::recentLines(1).at(0);
        EXPECT_EQ(parse(line).text, text) << length;
        // The first 19 characters are the date and the time to the second; the milliseconds after
        // them are left out of the comparison.
        std::string stamp = line.substr(0, 19);
        // The second may change between the two readings, so the stamp may match either of them.
        EXPECT_TRUE(stamp == stampOf(before) || stamp == stampOf(after)) << stamp;
    }
}

// The ring's own boundaries: the oldest line first, a full ring's new line in the oldest one's
// string with its room kept, and a long line's room given back.
TEST(LogLines, LineRingWrapsOldestFirstAndReusesItsStrings) {
    log::LineRing ring(3);
    EXPECT_TRUE(ring.empty());
    // push hands out the slot already emptied, and the caller writes into it. The reference stays
    // with the slot, so a later push can give that same string to another line.
    auto add = [&](const std::string& text) -> std::string& {
        std::string& line = ring.push();
        EXPECT_TRUE(line.empty());
        line = text;
        return line;
    };
    // Walking the ring and indexing it have to give the same order, also after the start has moved
    // on from the first slot.
    auto lines = [&] {
        std::vector<std::string> out;
        for (const std::string& line : ring) out.push_back(line);
        EXPECT_EQ(out.size(), ring.size());
        for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], ring[i]);
        return out;
    };
    // Forty characters are too many for the string's own small buffer in the common libraries, so
    // each line has a heap block whose address can be followed.
    const std::string a(40, 'a'), b(40, 'b'), c(40, 'c');
    add(a);
    add(b);
    EXPECT_EQ(lines(), (std::vector<std::string>{a, b}));
    add(c);
    EXPECT_EQ(ring.size(), 3u);
    // Taken before the push, because afterwards index 0 is the next line's slot.
    const char* oldest = ring[0].data();
    std::string& d = add("d");  // the oldest line's string, its room kept
    EXPECT_EQ(d.data(), oldest);
    EXPECT_EQ(ring.size(), 3u);
    EXPECT_EQ(lines(), (std::vector<std::string>{b, c, "d"}));
    // Just above the room a slot may keep. Three slots mean that after \"e\" and \"f\" this line
    // is the oldest, so the push of \"g\" gets its string.
    const std::string big(log::LineRing::KeptBytes + 10, 'L');
    add(big);
    add("e");
    add("f");
    EXPECT_EQ(lines(), (std::vector<std::string>{big, "e", "f"}));
    std::string& g = add("g");  // the long line's string, its room given back
    EXPECT_LE(g.capacity(), log::LineRing::KeptBytes);
    EXPECT_EQ(lines(), (std::vector<std::string>{"e", "f", "g"}));
    // Clearing a ring that has already wrapped must also reset where it starts, or the next line
    // would be read from the wrong slot.
    ring.clear();
    EXPECT_TRUE(ring.empty());
    add("after");
    EXPECT_EQ(lines(), (std::vector<std::string>{"after"}));
    log::LineRing single(0);  // keeps one line at least
    single.push() = "x";
    single.push() = "y";
    EXPECT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0], "y");
}

TEST(LogLines, RingKeepsTheLast400) {
    for (int i = 1; i <= 401; ++i) log::logTagged(log::Debug, "ring", "ring line %d", i);
    // Asking for more lines than there are gives those that exist.
    auto recent = log::recentLines(1000);
    ASSERT_EQ(recent.size(), 400u);
    EXPECT_EQ(parse(recent.front()).text, "ring line 2");
    EXPECT_EQ(parse(recent.back()).text, "ring line 401");
    EXPECT_EQ(log::recentLines(2).size(), 2u);
}

TEST(LogStart, HeaderLines) {
    ScratchFolder folder;
    std::vector<std::string> header;
    {
        LogRun run(folder.path(), 15, "--size 800x600 --username <hidden>");
        ASSERT_TRUE(run.opened);
        // Read inside the block, before the run's end adds its own line and moves the file. At
        // this point the file holds the header alone.
        header = testing::lines(testing::readFile(folder / "latest.log"));
    }
    ASSERT_EQ(header.size(), 6u);
    EXPECT_EQ(parse(header[0]).text, "---- Drovik 1.4.0 (Zuriredev Java 26.3) ----");
    EXPECT_EQ(parse(header[0]).tag, "client");
    // The day of the build date may be padded with a blank, so its first place takes a blank or a
    // digit.
    EXPECT_TRUE(std::regex_match(parse(header[1]).text,
                                 std::regex(R"(started \d{4}-\d\d-\d\d \d\d:\d\d:\d\d; built \w{3} [ \d]\d \d{4} \d\d:\d\d:\d\d with .+)")))
        << header[1];
    EXPECT_EQ(parse(header[2]).tag, "system");
    EXPECT_TRUE(parse(header[2]).text.ends_with("; process " + std::to_string(::getpid()))) << header[2];
    EXPECT_EQ(parse(header[3]).tag, "system");
    EXPECT_TRUE(std::regex_search(parse(header[3]).text, std::regex(R"(, \d+ threads, \d+(\.\d)? [MG]B of memory$)")))
        << header[3];
    // The arguments are written just as the caller handed them over.
    EXPECT_EQ(parse(header[4]).text, "arguments: --size 800x600 --username <hidden>");
    EXPECT_EQ(parse(header[5]).tag, "log");
    EXPECT_EQ(parse(header[5]).text, "writing " + (folder / "latest.log").string());
}

TEST(LogStart, FinishArchivesUnderTheRunStampAndTheNextStartSeesACleanEnd) {
    ScratchFolder folder;
    {
        LogRun run(folder.path());
        ASSERT_TRUE(run.opened);
        // The run is ended here with code 7, and the destructor then calls finish again with 0.
        // The line with code 7 must still be the last one in the archived file.
        log::finish(7);
    }
    EXPECT_FALSE(fs::exists(folder / "latest.log"));
    auto names = testing::fileNames(folder.path());
    ASSERT_GE(names.size(), 1u);
    std::string first = testing::readFile(folder / names.front());
    EXPECT_TRUE(std::regex_search(first, std::regex(R"(INFO  \[log\] end of log \(exit code 7, ran \d+\.\d s\)\n$)")))
        << first;
    // The number at the end is optional: it appears when the name for that second is already
    // taken.
    EXPECT_TRUE(std::regex_match(names.front(), std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(-\d+)?\.log)")));
    {
        LogRun again(folder.path());
        auto recent = log::recentLines(3);
        // The new start must not warn, because the archived log has its end line. The file names
        // are checked for the unclean mark below.
        for (const auto& line : recent) EXPECT_EQ(line.find("did not end cleanly"), std::string::npos);
    }
    for (const auto& name : testing::fileNames(folder.path())) EXPECT_EQ(name.find("unclean"), std::string::npos);
}

// The archive name comes from the stamp of the log's first line, so 14:05:09.042 on 2026-03-07
// becomes 2026-03-07_14-05-09. That name is taken here, so the log gets -2 and the earlier file
// stays as it was. Its end line keeps it free of the unclean mark.
TEST(LogStart, PreviousLogsAreArchivedByTheirFirstStamp) {
    ScratchFolder folder;
    const std::string cleanLog =
        "2026-03-07 14:05:09.042 INFO  [client] ---- Drovik ----\n"
        "2026-03-07 14:05:10.000 INFO  [log] end of log (exit code 0, ran 1.0 s)\n";
    testing::writeFile(folder / "latest.log", cleanLog);
    testing::writeFile(folder / "2026-03-07_14-05-09.log", "an earlier run of the same second\n");
    // With no stamp inside, the name has to come from the file's write time, and with no end line
    // it gets the unclean mark.
    testing::writeFile(folder / "client.log", "0123456789");  // 10 bytes: no stamp, no end
    std::time_t written = std::time(nullptr) - 3600;
    // Set after the file is written, since writing would move the time to now. An hour back keeps
    // the name apart from this run's own log.
    setWriteTime(folder / "client.log", written);
    { LogRun run(folder.path()); }
    EXPECT_EQ(testing::readFile(folder / "2026-03-07_14-05-09-2.log"), cleanLog);
    EXPECT_EQ(testing::readFile(folder / "2026-03-07_14-05-09.log"), "an earlier run of the same second\n");
    EXPECT_EQ(testing::readFile(folder / (localStamp(written) + "-unclean.log")), "0123456789");
    EXPECT_FALSE(fs::exists(folder / "client.log"));
}

TEST(LogStart, AFifoNamedLikeALogIsLeftAloneAndNeverWaitedOn) {
    // A FIFO named "latest.log" or "client.log" once hung every start: opening it waited for a
    // writer (or a reader). Now the start goes on without a log file, and says why.
    for (const char* name : {"latest.log", "client.log"}) {
        ScratchFolder folder;
        ASSERT_EQ(::mkfifo((folder / name).c_str(), 0600), 0);
        const bool latest = std::string(name) == "latest.log";
        // The start runs under a time limit, so a blocking open fails the test instead of hanging
        // it.
        EXPECT_TRUE(kit::returnsWithin(20, [&] {
            LogRun run(folder.path());
            // A FIFO in the place of latest.log means no log file, while one called client.log
            // must not stop the file from opening. Different exit codes tell this failure from a
            // missing or needless warning below.
            if (run.opened == latest) ::_exit(1);
            bool warned = false;
            for (const std::string& line : log::recentLines(20))
                warned |= line.find("latest.log: it is a FIFO, not a file; this run keeps no log file") != std::string::npos;
            if (warned != latest) ::_exit(2);
        })) << name;
        struct stat st {};
        // lstat looks at the name itself without opening the FIFO, so this check cannot wait
        // either.
        ASSERT_EQ(::lstat((folder / name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << name;
    }
}

TEST(LogStart, ArchivePathCountsClashes) {
    ScratchFolder folder;
    // The suffix comes before the clash number. The first try has no number and the second one is
    // -2, so there is never a -1.
    EXPECT_EQ(log::archivePath(folder.path(), "2026-01-01_00-00-00", "-crash"),
              folder / "2026-01-01_00-00-00-crash.log");
    testing::writeFile(folder / "2026-01-01_00-00-00-crash.log", "x");
    testing::writeFile(folder / "2026-01-01_00-00-00-crash-2.log", "x");
    EXPECT_EQ(log::archivePath(folder.path(), "2026-01-01_00-00-00", "-crash"),
              folder / "2026-01-01_00-00-00-crash-3.log");
    for (int n = 3; n <= 99; ++n)
        testing::writeFile(folder / ("2026-01-01_00-00-00-crash-" + std::to_string(n) + ".log"), "x");
    // The count stops at 99: with all names taken the last one is returned although it exists, so
    // a caller cannot take the path to be free.
    EXPECT_EQ(log::archivePath(folder.path(), "2026-01-01_00-00-00", "-crash"),
              folder / "2026-01-01_00-00-00-crash-99.log");
}

TEST(LogStart, UncleanPreviousRunIsPairedWithAReportFromThen) {
    // A report belongs to the unclean log when its write time is close to the log's: 5 seconds
    // before is close enough, 11 is not. The report's name is the same in both rounds, so only the
    // write time can decide.
    for (int secondsBefore : {5, 11}) {
        ScratchFolder folder;
        std::time_t logWritten = std::time(nullptr) - 600;
        // A header with no end line after it is what a run leaves when it is cut off.
        testing::writeFile(folder / "latest.log", "2026-03-07 14:05:09.042 INFO  [client] ---- Drovik ----\n");
        setWriteTime(folder / "latest.log", logWritten);
        fs::path report = folder / "crash-2026-03-07_14-05-20.log";
        testing::writeFile(report, "Drovik crash report\n");
        setWriteTime(report, logWritten - secondsBefore);
        std::vector<std::string> recent;
        {
            LogRun run(folder.path());
            // Taken right after the start, while the warning and the note about the report are
            // still the last two lines; finish would add its end line behind them.
            recent = log::recentLines(2);
        }
        ASSERT_EQ(recent.size(), 2u);
        EXPECT_EQ(parse(recent[0]).level, "WARN ");
        EXPECT_EQ(parse(recent[0]).tag, "log");
        EXPECT_EQ(parse(recent[0]).text,
                  "the run before this one did not end cleanly (it crashed, or was closed from outside): its log is "
                  "2026-03-07_14-05-09-unclean.log");
        if (secondsBefore == 5)
            EXPECT_EQ(parse(recent[1]).text, "a crash report from then: " + report.string());
        else
            EXPECT_EQ(parse(recent[1]).text,
                      "there is no crash report for it (a crash would have written one: it was probably closed from "
                      "outside, or the PC lost power)");
    }
}

TEST(LogStart, PrunesToTheNewestArchivedLogsAndCrashReports) {
    ScratchFolder folder;
    // Twenty days of each kind, from 10 to 29. Keeping 15 leaves days 15 to 29, which is why day
    // 14 must be gone and day 15 still there.
    for (int day = 10; day < 30; ++day) {
        testing::writeFile(folder / ("2026-01-" + std::to_string(day) + "_00-00-00.log"), "x");
        testing::writeFile(folder / ("crash-2026-01-" + std::to_string(day) + "_00-00-00.log"), "x");
    }
    // A name that is neither an archived log nor a crash report is not touched by the pruning.
    testing::writeFile(folder / "notes.txt", "kept");
    { LogRun run(folder.path()); }
    auto names = testing::fileNames(folder.path());
    int logs = 0, reports = 0;
    for (const auto& name : names) {
        // Crash reports are counted apart from the logs, as each kind has its own allowance of 15.
        if (name.starts_with("crash-")) ++reports;
        if (name.starts_with("2026-01-")) ++logs;
    }
    // 15 kept by the start, plus this run's own log archived by its finish.
    EXPECT_EQ(reports, 15);
    EXPECT_EQ(logs, 15);
    EXPECT_FALSE(fs::exists(folder / "2026-01-14_00-00-00.log"));
    EXPECT_TRUE(fs::exists(folder / "2026-01-15_00-00-00.log"));
    EXPECT_FALSE(fs::exists(folder / "crash-2026-01-14_00-00-00.log"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
}

TEST(LogStart, KeepZeroStillKeepsTheNewestAndClashNumbersCountAsNumbers) {
    ScratchFolder folder;
    testing::writeFile(folder / "2026-01-01_00-00-00.log", "x");
    // With numbers up to 10 the order as text would be wrong, since \"-9\" sorts after \"-10\".
    // Read as numbers, 10 is the newest and the one to stay.
    for (int n = 2; n <= 10; ++n)
        testing::writeFile(folder / ("2026-01-01_00-00-00-" + std::to_string(n) + ".log"), "x");
    // An earlier second is older whatever its clash number.
    testing::writeFile(folder / "2025-12-31_23-59-58-3.log", "x");
    testing::writeFile(folder / "crash-2026-01-01_00-00-00.log", "x");
    testing::writeFile(folder / "crash-2026-01-01_00-00-00-2.log", "x");
    {
        EnvVar dir("DROVIK_LOG_DIR", folder.path().string());
        log::StartOptions options;
        // Zero is raised to one, so the newest log and the newest crash report both survive.
        options.keepFiles = 0;
        options.echoToConsole = false;
        ASSERT_TRUE(log::start(options));
        auto names = testing::fileNames(folder.path());
        EXPECT_EQ(names, (std::vector<std::string>{"2026-01-01_00-00-00-10.log", "crash-2026-01-01_00-00-00-2.log",
                                                   "latest.log"}));
        log::finish(0);
        // A later second is newer than any clash number of an earlier one.
        for (const std::string& name : testing::fileNames(folder.path())) fs::remove(folder / name);
        // The other way round from before: here the higher clash number belongs to the older
        // second, and the later time must win. The folder was emptied first so that the finished
        // run's own log does not compete.
        testing::writeFile(folder / "2026-01-01_00-00-00-10.log", "x");
        testing::writeFile(folder / "2026-01-01_00-00-05.log", "x");
        testing::writeFile(folder / "crash-2026-01-01_00-00-00-2.log", "x");
        testing::writeFile(folder / "crash-2026-01-01_00-00-07.log", "x");
        ASSERT_TRUE(log::start(options));
        EXPECT_EQ(testing::fileNames(folder.path()),
                  (std::vector<std::string>{"2026-01-01_00-00-05.log", "crash-2026-01-01_00-00-07.log", "latest.log"}));
        log::finish(0);
    }
}

// A false result from start means only that there is no file. The ring keeps taking lines, and
// neither start nor finish may create the per-user folder.
TEST(LogStart, NoFolderMeansNoFileButTheRingStillFills) {
    ScratchFolder folder;
    EnvVar dir("DROVIK_LOG_DIR", std::nullopt);
    EnvVar local("LOCALAPPDATA", (folder / "local").string());
    log::StartOptions options;
    options.usePerUserFolder = false;  // a help or quiet run
    options.echoToConsole = false;
    EXPECT_FALSE(log::start(options));
    EXPECT_FALSE(fs::exists(folder / "local"));
    log::logMessage("still in the ring");
    EXPECT_EQ(lastLine().text, "still in the ring");
    log::finish(0);
    EXPECT_FALSE(fs::exists(folder / "local"));
}

TEST(LogStart, PerUserFolderAndAnUncreatableFolder) {
    ScratchFolder folder;
    {
        EnvVar dir("DROVIK_LOG_DIR", "");
        EnvVar local("LOCALAPPDATA", (folder / "local").string());
        log::StartOptions options;
        options.echoToConsole = false;
        EXPECT_TRUE(log::start(options));
        // The per-user place is Drovik/logs under LOCALAPPDATA, and start creates the folders that
        // are missing on the way.
        EXPECT_EQ(log::currentPath(), folder / "local" / "Drovik" / "logs" / "latest.log");
        log::finish(0);
    }
    {
        // A plain file stands where a folder is needed, so the log folder cannot be created on any
        // system. The start then has to return false and go on.
        testing::writeFile(folder / "plain-file", "x");
        EnvVar dir("DROVIK_LOG_DIR", (folder / "plain-file" / "logs").string());
        log::StartOptions options;
        options.echoToConsole = false;
        EXPECT_FALSE(log::start(options));
        // The line naming the log file must be absent when there is no file. The bracket in the
        // pattern ties it to the start of the text, right after the tag.
        for (const auto& line : log::recentLines(4)) EXPECT_EQ(line.find("] writing "), std::string::npos);
        log::finish(0);
    }
}

}  // namespace
}  // namespace drovik

/*
 * Pins how drovik::parseOptions turns an argument list into ClientOptions, what it throws on bad
 * input, and how the usage text stays in step with it. The parser tests go through one helper that
 * builds an argv, then compare either the resulting fields or the exact exception message. The
 * usage tests split usageText() into lines, check their layout and wording, and feed the option
 * names found there back into the parser, so the text and the parser check each other. The tests
 * share no mutable state and can run in any order.
 */
#include "client/app/core/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <typeinfo>

namespace drovik {
namespace {

// Takes the arguments by value so that the strings live until the return; argv holds only pointers
// into them. The vector is never closed with a null pointer, so argc is the only bound on what may
// be read. Exceptions from parseOptions pass through to the caller, which the failure tests rely
// on.
ClientOptions parse(std::vector<std::string> args) {
    // Slot 0 is the program name. It has to be there: a bare word in a later slot is an error, as
    // the "stray" row in Failures shows.
    std::vector<const char*> argv{"Drovik"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return parseOptions(static_cast<int>(argv.size()), argv.data());
}

// Names which exception type a failing parse must raise: Invalid for std::invalid_argument,
// OutOfRange for std::out_of_range. The Failures test compares it with the catch block that was
// entered.
enum class Kind { Invalid, OutOfRange };

// One row of the Failures table: the arguments without the program name, and the full what() text
// they must produce.
struct Failure {
    std::vector<std::string> args;
    std::string message;
    // The rows give only arguments and message, so this default applies to them. Numbers that
    // overflow must therefore also surface as std::invalid_argument, not as the std::out_of_range
    // that the standard number conversions throw.
    Kind kind = Kind::Invalid;
};

// A run without arguments is the baseline: the window size and capture delay have real defaults,
// and the rest must read as not given.
TEST(CommandLine, NoArgumentsGiveTheDefaults) {
    ClientOptions o = parse({});
    EXPECT_EQ(o.windowWidth, 854);
    EXPECT_EQ(o.windowHeight, 480);
    EXPECT_EQ(o.captureAfter, 4.0);
    EXPECT_TRUE(o.accessToken.empty());
    // Negating each optional yields a plain bool, which lets fields of different types share one
    // list. Absence matters here because zero is a legitimate value for several of them, such as
    // seed 0 or game mode 0. A new optional field has to be added to this list by hand to be
    // covered.
    for (bool absent : {!o.assetsDir, !o.dataDir, !o.language, !o.username, !o.uuid, !o.gameDir, !o.modsDir,
                        !o.capturePath, !o.seed, !o.mouse, !o.gameMode, !o.dropFrom, !o.timeOfDay, !o.vitals,
                        !o.compareVanilla, !o.connectAddress, !o.playWorld, !o.camera, !o.benchSeconds,
                        !o.holdLoading, !o.graphicsApi})
        EXPECT_TRUE(absent);
    for (bool empty : {o.packSelections.empty(), o.clicks.empty(), o.pointerEvents.empty(), o.giveItems.empty(),
                       o.scrolls.empty(), o.typedTexts.empty(), o.keyEvents.empty(),
                       o.renderDistanceChanges.empty(), o.edits.empty()})
        EXPECT_TRUE(empty);
    for (bool off : {o.borderless, o.shiftHeld, o.cheats, o.javaEditionBadge, o.audioTest, o.auditLighting,
                     o.audioDevices, o.newWorld, o.captureLoading, o.captureFarTerrain, o.background, o.memReport, o.musicToast, o.mute,
                     o.audio, o.help})
        EXPECT_FALSE(off);
}

// Each switch must set its own field and no other one in the table. The table pairs a spelling
// with a pointer to member, so one loop can reach any of the fields by name.
TEST(CommandLine, SwitchesSetTheirFields) {
    struct Case {
        const char* name;
        bool ClientOptions::*field;
    };
    const Case cases[] = {
        {"--help", &ClientOptions::help},           {"-h", &ClientOptions::help},
        {"--borderless", &ClientOptions::borderless}, {"--background", &ClientOptions::background},
        {"--java-edition", &ClientOptions::javaEditionBadge}, {"--music-toast", &ClientOptions::musicToast},
        {"--mute", &ClientOptions::mute},           {"--audio", &ClientOptions::audio},
        {"--audio-test", &ClientOptions::audioTest}, {"--audio-devices", &ClientOptions::audioDevices},
        {"--audit-lighting", &ClientOptions::auditLighting}, {"--capture-loading", &ClientOptions::captureLoading},
        {"--capture-far-terrain", &ClientOptions::captureFarTerrain},
        {"--mem-report", &ClientOptions::memReport}, {"--new-world", &ClientOptions::newWorld},
        {"--cheats", &ClientOptions::cheats},       {"--shift", &ClientOptions::shiftHeld},
    };
    for (const Case& c : cases) {
        ClientOptions o = parse({c.name});
        EXPECT_TRUE(o.*c.field) << c.name;
        // Counts table rows, not distinct fields, whose flag is set after parsing a single switch.
        // "--mute" must give 1; a switch that also turned on a second listed field would give 2
        // and fail.
        int set = 0;
        for (const Case& other : cases) set += (o.*other.field) ? 1 : 0;
        EXPECT_EQ(set, c.field == &ClientOptions::help ? 2 : 1) << c.name;  // "-h" shares the field
    }
}

// One long command line covers the options that take a single value. It also shows that options
// may be mixed freely, and that repeated ones collect into their own lists: "--give" and "--edit"
// alternate here, yet each list keeps just its own entries in order.
TEST(CommandLine, PlainValues) {
    ClientOptions o = parse({"--assets", "a/b", "--data", "d", "--game-dir", "g", "--mods-dir", "m", "--capture",
                             "shot.png", "--compare-vanilla", "w", "--language", "de_de", "--username", "--mute",
                             "--uuid", "1234", "--connect", "localhost:25566", "--play", "My World", "--give",
                             "stone:3", "--edit", "1,2,3,dirt", "--give", "apple", "--edit", "0,0,0,air",
                             "--capture-after", "2.5s", "--hold-loading", "1", "--bench", "30", "--drop-from",
                             " 12.5", "--time", "-6000", "--gamemode", "spectator", "--graphics-api", "vulkan"});
    // Where a field is an optional, comparing it directly with a value is enough: an empty
    // optional never equals a value, so a missing option fails the check instead of being
    // dereferenced.
    EXPECT_EQ(o.assetsDir, std::filesystem::path("a/b"));
    EXPECT_EQ(o.dataDir, std::filesystem::path("d"));
    EXPECT_EQ(o.gameDir, std::filesystem::path("g"));
    EXPECT_EQ(o.modsDir, std::filesystem::path("m"));
    EXPECT_EQ(o.capturePath, std::filesystem::path("shot.png"));
    EXPECT_EQ(o.compareVanilla, std::filesystem::path("w"));
    EXPECT_EQ(o.language, "de_de");
    EXPECT_EQ(o.username, "--mute");  // a value is simply the next argument
    EXPECT_FALSE(o.mute);
    EXPECT_EQ(o.uuid, "1234");
    EXPECT_EQ(o.connectAddress, "localhost:25566");
    EXPECT_EQ(o.playWorld, "My World");
    EXPECT_THAT(o.giveItems, testing::ElementsAre("stone:3", "apple"));
    EXPECT_THAT(o.edits, testing::ElementsAre("1,2,3,dirt", "0,0,0,air"));
    // Given as "2.5s": the number is read from the front and the trailing letter is ignored. The
    // fractions used in these checks, such as 2.5 and 12.5, are exact in binary, so plain equality
    // is sound.
    EXPECT_EQ(o.captureAfter, 2.5);
    EXPECT_EQ(o.holdLoading, 1.0);
    EXPECT_EQ(o.benchSeconds, 30.0);
    // Given as " 12.5", so leading blanks before a number are accepted.
    EXPECT_EQ(o.dropFrom, 12.5);
    // The value "-6000" begins with a dash and is still taken as the value, not as the next
    // option.
    EXPECT_EQ(o.timeOfDay, -6000);
    EXPECT_EQ(o.gameMode, 3);
    EXPECT_EQ(o.graphicsApi, GraphicsApi::Vulkan);

    // The remaining game mode words. Together with spectator above they fix the numbering 0 to 3,
    // which is stored as an integer, so reordering would silently change the mode.
    const std::pair<const char*, int> modes[] = {{"survival", 0}, {"creative", 1}, {"adventure", 2}};
    for (auto [word, mode] : modes) EXPECT_EQ(parse({"--gamemode", word}).gameMode, mode);
    EXPECT_EQ(parse({"--graphics-api", "opengl"}).graphicsApi, GraphicsApi::OpenGL);
}

// The byte 0xFF can't occur in valid UTF-8. A path holding it must come back byte for byte, so the
// parser may neither reject the argument nor replace the byte on its way into the path.
TEST(CommandLine, PathsKeepBytesThatAreNotUtf8) {
    ClientOptions o = parse({"--assets", "bad\xFFname"});
    EXPECT_EQ(o.assetsDir->string(), "bad\xFFname");
}

TEST(CommandLine, Seed) {
    // Negative seeds wrap modulo 2^32: -1 becomes 4294967295 and -4294967295 becomes 4294967296 -
    // 4294967295 = 1. Leading blanks, a plus sign and trailing letters are tolerated, and the long
    // run of zeros shows that the limit applies to the value and not to the number of digits.
    const std::pair<const char*, uint32_t> seeds[] = {
        {"0", 0}, {"42", 42}, {"4294967295", 4294967295u}, {"-1", 4294967295u}, {"-4294967295", 1},
        {"+7", 7}, {"  12abc", 12}, {"00000000000000000000000000009", 9}};
    for (auto [text, value] : seeds) EXPECT_EQ(parse({"--seed", text}).seed, value) << text;
}

// Text after the height is ignored, so "800x600x2" reads as 800 by 600. When "--size" is repeated
// the last one wins, unlike the list options, which append.
TEST(CommandLine, SizeTwiceAndListsInOrder) {
    ClientOptions o = parse({"--size", "800x600x2"});
    EXPECT_EQ(o.windowWidth, 800);
    EXPECT_EQ(o.windowHeight, 600);
    o = parse({"--size", "100x200", "--size", "300x400"});
    EXPECT_EQ(o.windowWidth, 300);
    EXPECT_EQ(o.windowHeight, 400);
}

// Covers the values made of several parts, with surplus parts on purpose: "--cam" gets a sixth
// field and "--vitals" a fifth, and both must be ignored rather than rejected. Too few parts is an
// error, which Failures checks.
TEST(CommandLine, CompoundValues) {
    ClientOptions o = parse({"--mouse", "10.5,20", "--cam", "1,2,3,90,-45,junk", "--vitals", "20,18,5,0.5,9",
                             "--packs", "a,,b@0", "--packs", "@1", "--type", "a@b@2", "--type", "@3",
                             "--key", "256@3", "--key", "256@3+", "--key", "65@4-", "--render-distance", "8@5",
                             "--scroll", "1,2,-3@4", "--press", "5,6,1@7", "--release", "5,6,1@8",
                             "--move", "9,10@11", "--click", "12,13@14"});
    // The ASSERT forms stop the test here if the value is missing, because the lines that follow
    // dereference the optional. The same holds for the size checks further down, which guard the
    // indexing after them.
    ASSERT_TRUE(o.mouse);
    EXPECT_EQ(o.mouse->x, 10.5);
    EXPECT_EQ(o.mouse->y, 20);
    ASSERT_TRUE(o.camera);
    EXPECT_EQ(o.camera->x, 1);
    EXPECT_EQ(o.camera->z, 3);
    EXPECT_EQ(o.camera->yaw, 90);
    EXPECT_EQ(o.camera->pitch, -45);
    ASSERT_TRUE(o.vitals);
    EXPECT_EQ(o.vitals->health, 20.0f);
    EXPECT_EQ(o.vitals->food, 18.0f);
    EXPECT_EQ(o.vitals->level, 5.0f);
    EXPECT_EQ(o.vitals->progress, 0.5f);

    // Empty ids are dropped, so "a,,b@0" gives two ids. "@1" still records an entry with an empty
    // list: an empty selection at second 1 is an event of its own, not a missing value.
    ASSERT_EQ(o.packSelections.size(), 2u);
    EXPECT_THAT(o.packSelections[0].ids, testing::ElementsAre("a", "b"));
    EXPECT_EQ(o.packSelections[0].atSeconds, 0);
    EXPECT_TRUE(o.packSelections[1].ids.empty());
    EXPECT_EQ(o.packSelections[1].atSeconds, 1);

    // Text may itself contain the separator, so "--type" splits at the last one: "a@b@2" is the
    // text "a@b" at second 2. Empty text, as in "@3", is accepted.
    ASSERT_EQ(o.typedTexts.size(), 2u);
    EXPECT_EQ(o.typedTexts[0].text, "a@b");
    EXPECT_EQ(o.typedTexts[0].atSeconds, 2);
    EXPECT_EQ(o.typedTexts[1].text, "");

    // The character after the seconds picks the half of the key stroke. "256@3" presses and
    // releases, "256@3+" only presses and "65@4-" only releases. The sign must not disturb the
    // number before it, hence the checks that the seconds are still 3 and 4.
    ASSERT_EQ(o.keyEvents.size(), 3u);
    EXPECT_EQ(o.keyEvents[0].key, 256);
    EXPECT_EQ(o.keyEvents[0].atSeconds, 3);
    EXPECT_TRUE(o.keyEvents[0].press && o.keyEvents[0].release);
    EXPECT_TRUE(o.keyEvents[1].press && !o.keyEvents[1].release);
    EXPECT_EQ(o.keyEvents[1].atSeconds, 3);
    EXPECT_TRUE(!o.keyEvents[2].press && o.keyEvents[2].release);
    EXPECT_EQ(o.keyEvents[2].key, 65);
    EXPECT_EQ(o.keyEvents[2].atSeconds, 4);

    // A bare count before the separator, with no commas: "8@5" is 8 chunks at second 5.
    ASSERT_EQ(o.renderDistanceChanges.size(), 1u);
    EXPECT_EQ(o.renderDistanceChanges[0].chunks, 8);
    EXPECT_EQ(o.renderDistanceChanges[0].atSeconds, 5);

    ASSERT_EQ(o.scrolls.size(), 1u);
    EXPECT_EQ(o.scrolls[0].x, 1);
    EXPECT_EQ(o.scrolls[0].y, 2);
    EXPECT_EQ(o.scrolls[0].dy, -3);
    EXPECT_EQ(o.scrolls[0].atSeconds, 4);

    // Presses, releases and moves share one list in command-line order.
    ASSERT_EQ(o.pointerEvents.size(), 3u);
    EXPECT_EQ(o.pointerEvents[0].button, 1);
    EXPECT_TRUE(o.pointerEvents[0].down);
    EXPECT_EQ(o.pointerEvents[0].atSeconds, 7);
    EXPECT_FALSE(o.pointerEvents[1].down);
    EXPECT_EQ(o.pointerEvents[1].atSeconds, 8);
    // A move has no button, so it is stored in the shared list as button -1 with down set. Code
    // that walks pointerEvents has to test the button before it treats down as a press.
    EXPECT_EQ(o.pointerEvents[2].button, -1);
    EXPECT_TRUE(o.pointerEvents[2].down);
    EXPECT_EQ(o.pointerEvents[2].x, 9);
    EXPECT_EQ(o.pointerEvents[2].y, 10);
    EXPECT_EQ(o.pointerEvents[2].atSeconds, 11);

    // Clicks go to a list of their own, so the size of 3 checked for pointerEvents above also
    // proves that "--click" adds nothing there.
    ASSERT_EQ(o.clicks.size(), 1u);
    EXPECT_EQ(o.clicks[0].x, 12);
    EXPECT_EQ(o.clicks[0].y, 13);
    EXPECT_EQ(o.clicks[0].atSeconds, 14);
}

// These six options split at the first separator, the opposite of "--type". "1@2@3" is key 1 at
// second 2, and the leftover "@3" is ignored like other trailing text after a number. Splitting at
// the last one would give 3 here.
TEST(CommandLine, FirstAtSeparatesEverythingButType) {
    ClientOptions o = parse({"--key", "1@2@3", "--render-distance", "4@5@6", "--scroll", "1,2,3@4@5",
                             "--click", "1,2@3@4", "--move", "1,2@3@4", "--press", "1,2,3@4@5"});
    EXPECT_EQ(o.keyEvents[0].atSeconds, 2);
    EXPECT_EQ(o.renderDistanceChanges[0].atSeconds, 5);
    EXPECT_EQ(o.scrolls[0].atSeconds, 4);
    EXPECT_EQ(o.clicks[0].atSeconds, 3);
    // The events are in command-line order, so index 0 is the move (second 3) and index 1 the
    // press (second 4).
    EXPECT_EQ(o.pointerEvents[0].atSeconds, 3);
    EXPECT_EQ(o.pointerEvents[1].atSeconds, 4);
}

// Each row must throw, and the whole message must match, since the user sees which option was
// wrong and what was expected. The wording is therefore part of the contract: changing a message
// in the parser means changing its row here.
TEST(CommandLine, Failures) {
    // Some rows carry more than their message. "--help" does not end parsing, so a later unknown
    // option still fails. "0x5" is width 0 and height 5, not a hexadecimal number. "1e60" fits a
    // double but not the float that vitals are stored in. "10;20" has no comma at all and gets the
    // sentence without the offending value, while "a,b" gets it with the value. "1@2,3" fails
    // because the comma comes after the separator, so the part before it has only one coordinate.
    const Failure cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-"}, "unknown option -"},
        {{"--"}, "unknown option --"},
        {{"stray"}, "unknown option stray"},
        {{"--MUTE"}, "unknown option --MUTE"},
        {{"--size=800x600"}, "unknown option --size=800x600"},
        {{"--help", "--bogus"}, "unknown option --bogus"},
        {{"--bench", "5"}, "--bench needs --play"},
        {{"--bench", "5", "--connect", "localhost", "--capture", "x.png"}, "--bench needs --play"},
        {{"--username"}, "missing value for --username"},
        {{"--mute", "--seed"}, "missing value for --seed"},
        {{"--size", "800X600"}, "--size expects WxH, got 800X600"},
        {{"--size", ""}, "--size expects WxH, got "},
        {{"--size", "0x5"}, "--size must be positive"},
        {{"--size", "5x-1"}, "--size must be positive"},
        {{"--size", "x600"}, "--size expects WxH, got x600"},
        {{"--size", "800x"}, "--size expects WxH, got 800x"},
        {{"--size", "99999999999x5"}, "--size expects WxH, got 99999999999x5"},
        {{"--mouse", "10;20"}, "--mouse expects X,Y"},
        {{"--mouse", "a,b"}, "--mouse expects X,Y, got a,b"},
        {{"--cam", "1,2,3,4"}, "--cam expects X,Y,Z,YAW,PITCH, got 1,2,3,4"},
        {{"--cam", "1,2,3,4,x"}, "--cam expects X,Y,Z,YAW,PITCH, got 1,2,3,4,x"},
        {{"--cam", "1,nan,3,4,5"}, "--cam expects X,Y,Z,YAW,PITCH, got 1,nan,3,4,5"},
        {{"--cam", "1,2,3,inf,5"}, "--cam expects X,Y,Z,YAW,PITCH, got 1,2,3,inf,5"},
        {{"--vitals", "1,2,3"}, "--vitals expects HEALTH,FOOD,LEVEL,PROGRESS, got 1,2,3"},
        {{"--vitals", "1,2,3,q"}, "--vitals expects HEALTH,FOOD,LEVEL,PROGRESS, got 1,2,3,q"},
        {{"--vitals", "1e60,2,3,4"}, "--vitals expects HEALTH,FOOD,LEVEL,PROGRESS, got 1e60,2,3,4"},
        {{"--packs", "a,b"}, "--packs expects IDS@SECONDS, got a,b"},
        {{"--packs", "a@"}, "--packs expects IDS@SECONDS, got a@"},
        {{"--type", "hello"}, "--type expects TEXT@SECONDS, got hello"},
        {{"--key", "256"}, "--key expects CODE@SECONDS, got 256"},
        {{"--key", "esc@1"}, "--key expects CODE@SECONDS, got esc@1"},
        {{"--key", "256@+"}, "--key expects CODE@SECONDS, got 256@+"},
        {{"--render-distance", "8"}, "--render-distance expects N@SECONDS, got 8"},
        {{"--scroll", "1,2@3"}, "--scroll expects X,Y,DY@SECONDS, got 1,2@3"},
        {{"--scroll", "1,2,3"}, "--scroll expects X,Y,DY@SECONDS, got 1,2,3"},
        {{"--press", "1,2@3"}, "--press expects X,Y,BUTTON@SECONDS, got 1,2@3"},
        {{"--release", "1,2,3"}, "--release expects X,Y,BUTTON@SECONDS, got 1,2,3"},
        {{"--press", "1,2,left@3"}, "--press expects X,Y,BUTTON@SECONDS, got 1,2,left@3"},
        {{"--move", "1@2,3"}, "--move expects X,Y@SECONDS, got 1@2,3"},
        {{"--move", "1,2"}, "--move expects X,Y@SECONDS, got 1,2"},
        {{"--click", "1@2,3"}, "--click expects X,Y@SECONDS, got 1@2,3"},
        {{"--click", "12"}, "--click expects X,Y@SECONDS, got 12"},
        {{"--gamemode", "Creative"}, "--gamemode expects survival, creative, adventure or spectator, got Creative"},
        {{"--graphics-api", "Vulkan"}, "--graphics-api expects opengl or vulkan"},
        {{"--graphics-api", "gl"}, "--graphics-api expects opengl or vulkan"},
        {{"--capture-after", "soon"}, "--capture-after expects SECONDS, got soon"},
        {{"--capture-after", "1e999"}, "--capture-after expects SECONDS, got 1e999"},
        {{"--time", "noon"}, "--time expects TICKS, got noon"},
        {{"--time", "99999999999999999999"}, "--time expects TICKS, got 99999999999999999999"},
        {{"--seed", "abc"}, "--seed expects a number below 2^32, got abc"},
        {{"--seed", "-"}, "--seed expects a number below 2^32, got -"},
        {{"--seed", ""}, "--seed expects a number below 2^32, got "},
        {{"--seed", "4294967296"}, "--seed expects a number below 2^32, got 4294967296"},
        {{"--seed", "-4294967296"}, "--seed expects a number below 2^32, got -4294967296"},
        {{"--seed", "99999999999999999999999"}, "--seed expects a number below 2^32, got 99999999999999999999999"},
        // Every number an option reads: overflow, NaN, infinity and nothing at all give the
        // option's own sentence with the whole value.
        {{"--scroll", "a,1e999,3@4"}, "--scroll expects X,Y,DY@SECONDS, got a,1e999,3@4"},
        {{"--mouse", "1e999,b"}, "--mouse expects X,Y, got 1e999,b"},
        {{"--cam", "1e400,70,0,0,0"}, "--cam expects X,Y,Z,YAW,PITCH, got 1e400,70,0,0,0"},
        {{"--cam", "0,70,0,0,"}, "--cam expects X,Y,Z,YAW,PITCH, got 0,70,0,0,"},
        {{"--mouse", "1,-1e400"}, "--mouse expects X,Y, got 1,-1e400"},
        {{"--mouse", "nan,1"}, "--mouse expects X,Y, got nan,1"},
        {{"--capture-after", "inf"}, "--capture-after expects SECONDS, got inf"},
        {{"--capture-after", "nan"}, "--capture-after expects SECONDS, got nan"},
        {{"--capture-after", ""}, "--capture-after expects SECONDS, got "},
        {{"--hold-loading", "1e309"}, "--hold-loading expects SECONDS, got 1e309"},
        {{"--bench", "-inf", "--play", "W"}, "--bench expects SECONDS, got -inf"},
        {{"--drop-from", "NaN"}, "--drop-from expects BLOCKS, got NaN"},
        {{"--drop-from", ""}, "--drop-from expects BLOCKS, got "},
        {{"--time", "-9223372036854775809"}, "--time expects TICKS, got -9223372036854775809"},
        {{"--time", ""}, "--time expects TICKS, got "},
        {{"--size", "2147483648x5"}, "--size expects WxH, got 2147483648x5"},
        {{"--vitals", "nan,2,3,4"}, "--vitals expects HEALTH,FOOD,LEVEL,PROGRESS, got nan,2,3,4"},
        {{"--vitals", "1,2,3,inf"}, "--vitals expects HEALTH,FOOD,LEVEL,PROGRESS, got 1,2,3,inf"},
        {{"--packs", "a@1e999"}, "--packs expects IDS@SECONDS, got a@1e999"},
        {{"--type", "hi@nan"}, "--type expects TEXT@SECONDS, got hi@nan"},
        {{"--key", "99999999999@1"}, "--key expects CODE@SECONDS, got 99999999999@1"},
        {{"--render-distance", "8@inf"}, "--render-distance expects N@SECONDS, got 8@inf"},
        {{"--render-distance", "@1"}, "--render-distance expects N@SECONDS, got @1"},
        {{"--press", "1,2,99999999999@3"}, "--press expects X,Y,BUTTON@SECONDS, got 1,2,99999999999@3"},
        {{"--release", "1,2,0@1e999"}, "--release expects X,Y,BUTTON@SECONDS, got 1,2,0@1e999"},
        {{"--move", "1,inf@2"}, "--move expects X,Y@SECONDS, got 1,inf@2"},
        {{"--click", "1e999,x@1"}, "--click expects X,Y@SECONDS, got 1e999,x@1"},
    };
    for (const Failure& c : cases) {
        // Printed with each failure, because the loop would otherwise not tell which row went
        // wrong.
        std::string label = testing::PrintToString(c.args);
        try {
            parse(c.args);
            // Does not end the test, so one row that parses by mistake still leaves the remaining
            // rows to be checked.
            ADD_FAILURE() << label << ": no exception";
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(c.kind, Kind::OutOfRange) << label;
            EXPECT_STREQ(error.what(), c.message.c_str()) << label;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(c.kind, Kind::Invalid) << label;
            EXPECT_STREQ(error.what(), c.message.c_str()) << label;
        }
    }
}

// Calls the helper directly to pin its effect on the index: it moves i from the option to its
// value, and leaves i alone when it throws.
TEST(CommandLine, NextOptionValueTakesWhateverFollows) {
    const char* argv[] = {"Drovik", "--assets", "--mute"};
    int i = 1;
    EXPECT_EQ(nextOptionValue(i, 3, argv), "--mute");
    EXPECT_EQ(i, 2);
    try {
        // Now i is 2, the last valid slot for a count of 3, so there is nothing left to take. The
        // error names the argument at i, which is "--mute" although that was itself a value a
        // moment ago.
        nextOptionValue(i, 3, argv);
        // Returns from the test, so the final check of i runs only after the expected exception.
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "missing value for --mute");
    }
    EXPECT_EQ(i, 2);
}

// ---- usage text ----

std::vector<std::string> usageLines() {
    std::vector<std::string> lines;
    std::istringstream in(usageText());
    // getline strips the newline and adds no empty entry after a final one, so a text of 51
    // terminated lines gives 51 entries.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Checks the layout rules of the usage text independently of its wording: one heading, then lines
// that are either an option with its description or a continuation.
TEST(UsageText, ShapeAndColumns) {
    const std::string& text = usageText();
    ASSERT_FALSE(text.empty());
    // Needed beside the line count, since splitting would give 51 entries even if the last newline
    // were missing.
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 51);
    std::vector<std::string> lines = usageLines();
    ASSERT_EQ(lines.size(), 51u);
    EXPECT_EQ(lines[0], "Usage: Drovik [options]");

    // Four options that do not follow the common column, each with the number of blanks after it.
    // "--release" is 27 characters with its indent and has 1 blank, so its text starts at index
    // 28; "--press" is 25 and needs 3 blanks to line up with it. "--scroll" is 27 with 2 blanks
    // and starts at 29.
    const std::pair<std::string, size_t> wide[] = {{"  --scroll <X>,<Y>,<DY>@<s>", 2},
                                                   {"  --press <X>,<Y>,<B>@<s>", 3},
                                                   {"  --release <X>,<Y>,<B>@<s>", 1},
                                                   {"  --vitals <h>,<f>,<l>,<p>", 2}};
    int wideSeen = 0, continuations = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Makes the reads of line[25] and line[26] below valid, and rules out an option without a
        // description. It has to stop the test, not just record a failure.
        ASSERT_GT(line.size(), 27u) << line;
        ASSERT_EQ(line.find('\r'), std::string::npos);
        // Must come before the check for "  --", because a continuation line starts with blanks
        // only and would fail it.
        if (line.compare(0, 26, std::string(26, ' ')) == 0) {
            // A continuation: 26 blanks and the text.
            EXPECT_NE(line[26], ' ') << line;
            ++continuations;
            continue;
        }
        ASSERT_EQ(line.compare(0, 4, "  --"), 0) << line;
        bool isWide = false;
        for (const auto& [column, gap] : wide) {
            if (line.compare(0, column.size(), column) == 0) {
                isWide = true;
                ++wideSeen;
                EXPECT_EQ(line.substr(column.size(), gap), std::string(gap, ' ')) << line;
                EXPECT_NE(line[column.size() + gap], ' ') << line;
            }
        }
        if (!isWide) {
            // The description starts at the 27th character, after at least one blank.
            EXPECT_EQ(line[25], ' ') << line;
            EXPECT_NE(line[26], ' ') << line;
        }
    }
    // Guards the loop against passing for the wrong reason: if a wide column were renamed, its
    // prefix would no longer match and the special check would silently not run.
    EXPECT_EQ(wideSeen, 4);
    EXPECT_EQ(continuations, 4);
}

// Spot checks by line number. They overlap with the full comparison below, but a failure here
// points at one line, and an inserted or removed option shows up as a shift.
TEST(UsageText, SampleLinesInFull) {
    std::vector<std::string> lines = usageLines();
    // Must hold before the fixed indexes up to 50 are used.
    ASSERT_EQ(lines.size(), 51u);
    EXPECT_EQ(lines[1], "  --assets <dir>          Unpacked game assets (the folder that contains 'zuriredev/').");
    EXPECT_EQ(lines[2], "                          Default: $DROVIK_ASSETS_DIR, then the newest quorvel-launcher 26.3 "
                        "assets (development).");
    EXPECT_EQ(lines[6], "  --hold-loading <s>      Keep the \"Loading terrain...\" screen up for at least this many "
                        "seconds (for screenshots)");
    EXPECT_EQ(lines[33], "  --java-edition          Keep the original \"JAVA EDITION\" title badge (default: DROVIK "
                         "EDITION)");
    EXPECT_EQ(lines[34], "  --scroll <X>,<Y>,<DY>@<s>  Inject a mouse-wheel turn (DY > 0 = up) at that position");
    EXPECT_EQ(lines[37], "  --press <X>,<Y>,<B>@<s>   Press mouse button B (0 left, 1 right, 2 middle) at that window "
                         "position");
    EXPECT_EQ(lines[38], "  --release <X>,<Y>,<B>@<s> Release it (repeatable; with --press, for scripted drags and "
                         "right clicks)");
    EXPECT_EQ(lines[46], "  --vitals <h>,<f>,<l>,<p>  What the survival bars show: health (20 = full), food (20), "
                         "level, progress 0..1 (for screenshots)");
    EXPECT_EQ(lines[48], "  --click <X>,<Y>@<s>     Inject a left click at that window position after <s> seconds");
    EXPECT_EQ(lines[49], "                          (repeatable; for scripted tests)");
    EXPECT_EQ(lines[50], "  --help                  Show this message");
}

TEST(UsageText, WholeTextByteForByte) {
    // Written out here line by line rather than derived from the table the program builds it from.
    const std::string expected =
        "Usage: Drovik [options]\n"
        "  --assets <dir>          Unpacked game assets (the folder that contains 'zuriredev/').\n"
        "                          Default: $DROVIK_ASSETS_DIR, then the newest quorvel-launcher 26.3 assets (development).\n"
        "  --size <W>x<H>          Initial window size (default 854x480)\n"
        "  --capture <file.png>    Save one frame as a PNG and exit\n"
        "  --capture-after <s>     Seconds to run before capturing (default 4)\n"
        "  --hold-loading <s>      Keep the \"Loading terrain...\" screen up for at least this many seconds (for screenshots)\n"
        "  --capture-loading       With --play: capture without waiting for the world to be ready (the loading screen)\n"
        "  --capture-far-terrain   With --play: capture once the far terrain has built every tile it draws\n"
        "  --audit-lighting        Mesh every block beside stone pillars, report which are not smooth-lit, and exit\n"
        "  --seed <n>              Fix the random splash text\n"
        "  --mouse <X>,<Y>         Pretend the cursor is at this window position (for captures)\n"
        "  --audio-test            Decode and play a click and a music track, report, and exit\n"
        "  --audio-devices         List the output devices, switch to each one silently, report, and exit\n"
        "  --language <code>       Start in this language (e.g. de_de, fr_fr, ja_jp)\n"
        "  --borderless            No title bar or frame; the top edge of the window moves it (F11 still toggles fullscreen)\n"
        "  --data <dir>            The folder with Drovik's data tables (registries.json, gameplay-facts.json, ...) and the game's data/;\n"
        "                          by default the folder that holds the assets folder\n"
        "  --username <name>       The player's name (shown in chat); the launcher passes the account's\n"
        "  --uuid <id>             The player's account id\n"
        "  --game-dir <dir>        The .zuriredev folder to use (its resourcepacks/ folder lists the packs)\n"
        "  --mods-dir <dir>        The folder the mods are loaded from and the Mods screen lists (Drovik's own mods folder by default)\n"
        "  --packs <ids>@<s>       Select resource packs (comma-separated ids, lowest priority first, e.g.\n"
        "                          high_contrast or file/MyPack.zip) after <s> seconds, as the packs screen would\n"
        "  --background            Hidden, unfocused window (implied by --capture): never pops up over other apps\n"
        "  --graphics-api <api>    opengl or vulkan, for this run (instead of the Graphics API setting; OpenGL is used when Vulkan cannot be)\n"
        "  --mem-report            Print the process's RAM use after each loading step\n"
        "  --play <folder>         Open this world of <game dir>/saves right away\n"
        "  --cam X,Y,Z,YAW,PITCH   Put the player there and let them fly (for screenshots)\n"
        "  --bench <seconds>       Fly a fixed path, print frame times and memory, and exit (needs --play)\n"
        "  --music-toast           Show the \"now playing\" toast when a track starts (game default: off)\n"
        "  --mute                  Do not output any sound\n"
        "  --audio                 Output sound even with --capture (captures are silent by default)\n"
        "  --java-edition          Keep the original \"JAVA EDITION\" title badge (default: DROVIK EDITION)\n"
        "  --scroll <X>,<Y>,<DY>@<s>  Inject a mouse-wheel turn (DY > 0 = up) at that position\n"
        "  --type <text>@<s>       Inject typed characters\n"
        "  --key <code>@<s>        Inject a key press (GLFW code, e.g. 256 = Escape)\n"
        "  --press <X>,<Y>,<B>@<s>   Press mouse button B (0 left, 1 right, 2 middle) at that window position\n"
        "  --release <X>,<Y>,<B>@<s> Release it (repeatable; with --press, for scripted drags and right clicks)\n"
        "  --move <X>,<Y>@<s>      Move the pointer there (repeatable)\n"
        "  --shift                 Treat shift as held (a shift-click)\n"
        "  --give <item>[:<n>]     Put items in the inventory once a world is open (repeatable)\n"
        "  --gamemode <mode>       survival, creative, adventure or spectator, whatever the world says\n"
        "  --cheats                allow commands whatever the world says\n"
        "  --connect <host[:port]> join a server at start-up; --username <name> says who as; one that checks accounts also needs the launcher's DROVIK_GAME_TOKEN (and --uuid)\n"
        "  --drop-from <blocks>    Lift the player that far once the world is ready and let them fall (to test fall damage)\n"
        "  --vitals <h>,<f>,<l>,<p>  What the survival bars show: health (20 = full), food (20), level, progress 0..1 (for screenshots)\n"
        "  --time <ticks>          The time of day once the world is ready (0 sunrise, 6000 noon, 18000 midnight); the clock stops there (for screenshots)\n"
        "  --click <X>,<Y>@<s>     Inject a left click at that window position after <s> seconds\n"
        "                          (repeatable; for scripted tests)\n"
        "  --help                  Show this message\n";
    // Covers wording, order, blanks and line ends at once. An edit to the program's usage table
    // has to be repeated by hand in the text above.
    EXPECT_EQ(usageText(), expected);
}

TEST(UsageText, EveryListedOptionParses) {
    // Each option of the usage text is one the parser knows (values taken from the samples).
    const std::pair<const char*, const char*> samples[] = {
        {"--assets", "a"}, {"--size", "1x1"}, {"--capture", "c.png"}, {"--capture-after", "1"},
        {"--hold-loading", "1"}, {"--seed", "1"}, {"--mouse", "1,1"}, {"--language", "en_us"},
        {"--data", "d"}, {"--username", "n"}, {"--uuid", "u"}, {"--game-dir", "g"}, {"--mods-dir", "m"},
        {"--packs", "a@1"}, {"--graphics-api", "opengl"}, {"--play", "w"}, {"--cam", "1,2,3,4,5"},
        {"--bench", "1"}, {"--scroll", "1,2,3@4"}, {"--type", "t@1"}, {"--key", "1@1"},
        {"--press", "1,2,0@1"}, {"--release", "1,2,0@1"}, {"--move", "1,2@1"}, {"--give", "stone"},
        {"--gamemode", "creative"}, {"--connect", "h"}, {"--drop-from", "3"}, {"--vitals", "1,2,3,4"},
        {"--time", "1"}, {"--click", "1,2@3"}};
    std::vector<std::string> lines = usageLines();
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].compare(0, 4, "  --") != 0) continue;
        // Cuts the name out between the two-blank indent and the next blank. For "  --seed <n>"
        // the search from index 2 finds the blank at 8, so 8 - 2 = 6 characters give "--seed".
        std::string name = lines[i].substr(2, lines[i].find(' ', 2) - 2);
        std::vector<std::string> args{name};
        // Options without a sample are parsed alone, as switches. A newly listed option that takes
        // a value therefore fails here with a missing value until it gets a sample.
        for (const auto& [option, value] : samples)
            if (name == option) args.push_back(value);
        if (name == "--bench") args.insert(args.end(), {"--play", "w"});  // it flies a played world
        EXPECT_NO_THROW(parse(args)) << name;
    }
}

TEST(UsageText, AnOptionTakesAValueExactlyWhenTheParserReadsOne) {
    // The parser is the oracle: an option alone on the line is missing its value exactly when it
    // takes one.
    std::vector<std::string> names = {"-h", "--compare-vanilla", "--edit"};
    // The three names above are not in the usage text, so they are added by hand; the rest are
    // read from its option lines.
    for (const std::string& line : usageLines())
        if (line.compare(0, 4, "  --") == 0) names.push_back(line.substr(2, line.find(' ', 2) - 2));
    size_t valued = 0;
    for (const std::string& name : names) {
        bool missing = false;
        try {
            parse({name});
        } catch (const std::invalid_argument& error) {
            // Only this exact message counts. Another complaint from the parser leaves missing
            // false, and a switch raises nothing at all. "--bench" alone must also report its
            // missing value here, ahead of its need for "--play".
            missing = std::string(error.what()) == "missing value for " + name;
        }
        EXPECT_EQ(optionTakesValue(name), missing) << name;
        valued += missing;
    }
    // Keeps the comparison from being hollow: if the parser's message changed and optionTakesValue
    // answered false throughout, each pair would still agree.
    EXPECT_GT(valued, 20u);
    // Strings that aren't exact option names must answer false: empty text, bare dashes, a plain
    // word, the form with an equals sign, wrong case, and a name without its dashes.
    for (const char* text : {"", "-", "--", "Alex", "--capture=x.png", "--USERNAME", "username"})
        EXPECT_FALSE(optionTakesValue(text)) << text;
}

}  // namespace
}  // namespace drovik

// The options file: parsing rules, value encodings, byte-exact round trips and the atomic save.
#include "client/app/core/options_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <locale.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace drovik {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as stored, which the byte-exact comparisons depend on. A file that
// cannot be opened reads as "", the same as an empty one, so tests that must tell the two apart
// also ask fs::exists.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is flushed and closed when the function returns, so the text is complete before a
// test loads it. Parent folders are not created here; callers make them first.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Gives each test a new, empty folder of its own. gtest runs TearDown after a failed ASSERT or a
// skip in the test body too, so early returns leave nothing behind.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart and the test name keeps tests within one run
        // apart.
        folder = fs::temp_directory_path() /
                 ("drovik-options-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that crashed may have left a folder with this very
        // name.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST(OptionsFileParse, LineRules) {
    OptionsFile file = OptionsFile::parse(
        "a:b:c\n"           // splits at the first colon
        ":nokey\n"          // empty key: skipped
        "nocolon\n"         // skipped
        "empty:\n"          // empty value
        " spaced : v \n"    // spaces belong to key and value
        "#hash:x\n"         // no comment syntax
        "crlf:1\r\n"        // one carriage return removed
        "twocr:2\r\r\n"     // only one
        "\r\n"              // empty after the carriage return: skipped
        "\n"
        "dup:first\n"
        "dup:last\n"
        "tail:no line feed");
    // Thirteen lines go in: four are skipped (no key, no colon, two blank) and the two "dup" lines
    // share one entry, which leaves eight.
    EXPECT_EQ(file.entries().size(), 8u);
    EXPECT_EQ(file.getString("a", "?"), "b:c");
    EXPECT_FALSE(file.contains(""));
    EXPECT_FALSE(file.contains("nocolon"));
    // An empty value is still an entry: getString returns the stored "" and not the fallback. The
    // int, bool and double getters cannot read "" as a value, so those do fall back.
    EXPECT_TRUE(file.contains("empty"));
    EXPECT_EQ(file.getString("empty", "?"), "");
    EXPECT_EQ(file.getInt("empty", 7), 7);
    EXPECT_EQ(file.getBool("empty", true), true);
    EXPECT_EQ(file.getDouble("empty", 2.5), 2.5);
    EXPECT_EQ(file.getString(" spaced ", "?"), " v ");
    EXPECT_EQ(file.getString("#hash", "?"), "x");
    EXPECT_EQ(file.getString("crlf", "?"), "1");
    EXPECT_EQ(file.getString("twocr", "?"), "2\r");
    EXPECT_EQ(file.getString("dup", "?"), "last");
    EXPECT_EQ(file.getString("tail", "?"), "no line feed");
    EXPECT_EQ(file.getString("absent", "fallback"), "fallback");
}

TEST(OptionsFileParse, CrLfFileReadsLikeLfFile) {
    EXPECT_EQ(OptionsFile::parse("b:2\r\na:1\r\n"), OptionsFile::parse("b:2\na:1\n"));
}

TEST(OptionsFileParse, ByteOrderMarkStaysInTheFirstKey) {
    // The literal is split because a hex escape takes in every hex digit that follows: written as
    // one string, the "f" of "fov" would become part of \xBF.
    OptionsFile file = OptionsFile::parse("\xEF\xBB\xBF" "fov:80\n");
    EXPECT_FALSE(file.contains("fov"));
    EXPECT_TRUE(file.contains("\xEF\xBB\xBF" "fov"));
}

// Keys compare as unsigned bytes, with no regard to language or number: "B" (0x42) comes before
// "a" (0x61), "key1" before its extension "key10", and "key10" before "key2" because '1' is less
// than '2'. Compared as signed char, \xC3 would be negative and come first.
TEST(OptionsFileSerialize, ByteOrderOfKeys) {
    OptionsFile file;
    file.set("b", std::string("1"));
    file.set("a", std::string("2"));
    file.set("B", std::string("3"));
    file.set("key1", std::string("x"));
    file.set("key10", std::string("y"));
    file.set("key2", std::string("z"));
    file.set("\xC3\xA9", std::string("high byte"));  // sorts after every ASCII key
    EXPECT_EQ(file.serialize(), "B:3\na:2\nb:1\nkey1:x\nkey10:y\nkey2:z\n\xC3\xA9:high byte\n");
    EXPECT_EQ(OptionsFile().serialize(), "");
}

TEST(OptionsFileSerialize, DuplicatesAndCarriageReturnsVanishOnRewrite) {
    // The later "k" wins, its carriage return is gone and the line without a colon is dropped.
    // Loading and saving therefore normalises a file instead of preserving it.
    EXPECT_EQ(OptionsFile::parse("k:1\r\nk:2\r\nbad\n").serialize(), "k:2\n");
}

// The whole text must be an optional minus and decimal digits that fit an int. The fallback -99 is
// no case's real value, so a result of -99 can only mean refusal.
TEST(OptionsFileValues, IntAcceptance) {
    struct Case { const char* text; int expected; };
    const int fb = -99;
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int before
    // the minus is applied. The cases one step past both limits check that overflow falls back and
    // does not wrap or clamp.
    for (const Case& c : {Case{"007", 7}, Case{"-2147483648", -2147483647 - 1}, Case{"2147483647", 2147483647},
                          Case{"0", 0}, Case{"-0", 0}, Case{"+5", fb}, Case{" 5", fb}, Case{"5 ", fb},
                          Case{"-", fb}, Case{"", fb}, Case{"2147483648", fb}, Case{"-2147483649", fb},
                          Case{"1.5", fb}, Case{"1e3", fb}, Case{"0x10", fb}, Case{"99999999999999999999", fb}}) {
        OptionsFile file;
        file.set("k", std::string(c.text));
        EXPECT_EQ(file.getInt("k", fb), c.expected) << '"' << c.text << '"';
    }
}

// Only the exact lower-case words count. The fallback is the opposite of the stored value for "t"
// and "f", so a getter that just returned its fallback would fail; "T" is asked with both
// fallbacks to show that each comes back.
TEST(OptionsFileValues, BoolAcceptance) {
    OptionsFile file = OptionsFile::parse("t:true\nf:false\nT:True\none:1\nsp:true \n");
    EXPECT_TRUE(file.getBool("t", false));
    EXPECT_FALSE(file.getBool("f", true));
    EXPECT_TRUE(file.getBool("T", true));
    EXPECT_FALSE(file.getBool("T", false));
    EXPECT_FALSE(file.getBool("one", false));
    EXPECT_FALSE(file.getBool("sp", false));
}

// Looser than getInt: leading white space, a plus sign, hex floats and "inf" are taken, as strtod
// does. Trailing characters are still refused, even a single space. Results are compared exactly,
// for example 0x1p3 = 1 * 2^3 = 8.
TEST(OptionsFileValues, DoubleAcceptance) {
    struct Case { const char* text; double expected; };
    const double fb = -1234.5;
    for (const Case& c : {Case{"0.5", 0.5}, Case{"  0.5", 0.5}, Case{"\t0.5", 0.5}, Case{"1e-2", 0.01},
                          Case{"+2.5", 2.5}, Case{"-3", -3}, Case{".25", 0.25}, Case{"1.0000", 1.0},
                          Case{"0x1p3", 8.0}, Case{"inf", std::numeric_limits<double>::infinity()},
                          Case{"0.5 ", fb}, Case{"abc", fb}, Case{"", fb}, Case{"1e999", fb},
                          Case{"-1e999", fb}, Case{"1,5", fb}, Case{"1e", fb}, Case{"--1", fb}, Case{"+-1", fb},
                          Case{" ", fb},
                          // strtod's range error also covers results too small to hold exactly:
                          // inexact subnormals and underflows to zero; exact ones are fine.
                          Case{"1e-310", fb}, Case{"-1e-310", fb}, Case{"4.9406564584124654e-324", fb},
                          Case{"1e-400", fb}, Case{"2.2250738585072011e-308", fb},
                          Case{"2.2250738585072014e-308", 2.2250738585072014e-308},
                          Case{"0x1p-1074", 4.9406564584124654e-324}, Case{"0e-500", 0}}) {
        OptionsFile file;
        file.set("k", std::string(c.text));
        EXPECT_EQ(file.getDouble("k", fb), c.expected) << '"' << c.text << '"';
    }
    OptionsFile file;
    // Kept out of the table because NaN is not equal to itself, so EXPECT_EQ could not pass.
    file.set("k", std::string("nan"));
    EXPECT_TRUE(std::isnan(file.getDouble("k", fb)));
}

// Doubles are stored with four decimals, so a value can change on its way through the file:
// 2.71828 comes back as 2.7183 and 0.00004 as zero.
TEST(OptionsFileValues, SetterEncodings) {
    OptionsFile file;
    file.set("b1", true);
    file.set("b0", false);
    file.set("i", -42);
    file.set("imin", -2147483647 - 1);
    file.set("d1", 1.0);
    file.set("d2", 0.4375);
    file.set("d3", 0.00004);
    file.set("d4", -0.5);
    file.set("d5", 2.71828);
    file.set("d6", 0.00005);  // below the half way point in binary: rounds down
    file.set("big", 1e300);
    // A plain literal must be stored as text. Given only bool and std::string overloads, C++ would
    // prefer the built-in conversion from pointer to bool, and the entry would read "true".
    file.set("s", "text: with colon");
    EXPECT_EQ(file.getString("b1", ""), "true");
    EXPECT_EQ(file.getString("b0", ""), "false");
    EXPECT_EQ(file.getString("i", ""), "-42");
    EXPECT_EQ(file.getString("imin", ""), "-2147483648");
    EXPECT_EQ(file.getString("d1", ""), "1.0000");
    EXPECT_EQ(file.getString("d2", ""), "0.4375");
    EXPECT_EQ(file.getString("d3", ""), "0.0000");
    EXPECT_EQ(file.getString("d4", ""), "-0.5000");
    EXPECT_EQ(file.getString("d5", ""), "2.7183");
    // The expected text comes from snprintf, which ties the setter to printf's own rounding of
    // this value.
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.4f", 0.00005);
    EXPECT_EQ(file.getString("d6", ""), printed);
    // 1e300 prints as 301 digits, a point and four decimals, 306 characters, so this buffer holds
    // it whole. The store keeps the first 63, which are all digits: the point is cut off as well.
    char wide[400];
    std::snprintf(wide, sizeof wide, "%.4f", 1e300);
    EXPECT_EQ(file.getString("big", ""), std::string(wide).substr(0, 63));
    EXPECT_EQ(file.getString("big", "").size(), 63u);
    EXPECT_EQ(file.getString("s", ""), "text: with colon");
}

// A user's locale with a decimal comma and digit grouping changes nothing in the file.
TEST_F(TempFolder, NumbersIgnoreTheUsersLocale) {
    if (std::system("command -v localedef >/dev/null 2>&1") != 0 ||
        !fs::exists("/usr/share/i18n/locales/de_DE"))
        GTEST_SKIP() << "no locale sources to build a German locale from";
    // The locale is built inside the test's folder, so nothing is installed on the machine and
    // TearDown removes it.
    const fs::path locales = folder / "locales";
    fs::create_directories(locales);
    const std::string build = "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() +
                              "' >/dev/null 2>&1";
    // The exit status is not used; whether a usable locale came out is decided by newlocale below.
    std::system(build.c_str());
    // LOCPATH is where glibc looks for compiled locales. It is set just around newlocale so that
    // later lookups are not affected.
    setenv("LOCPATH", locales.c_str(), 1);
    locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    unsetenv("LOCPATH");
    if (german == nullptr) GTEST_SKIP() << "the German locale could not be built";
    // uselocale switches the calling thread alone, unlike setlocale, which changes the whole
    // process.
    const locale_t previous = uselocale(german);
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.4f", 0.5);
    const std::string localePrinted = printed;

    OptionsFile file;
    file.set("d", 0.4375);
    file.set("big", 1234567.5);
    file.set("i", 1234567);
    // A strtod under the German locale would read "0,5" as 0.5 and stop at the point in "2.25".
    // The store must do the reverse: refuse the first and read the second.
    file.set("comma", std::string("0,5"));
    file.set("point", std::string("2.25"));
    const std::string text = file.serialize();
    const double comma = file.getDouble("comma", -1.0);
    const double point = file.getDouble("point", -1.0);

    // Results are collected first and checked after the switch back, so no failing check can leave
    // the thread in German. The order matters here too: a locale must not be freed while a thread
    // uses it.
    uselocale(previous);
    freelocale(german);

    EXPECT_EQ(localePrinted, "0,5000");  // the locale was in force
    EXPECT_EQ(text, "big:1234567.5000\ncomma:0,5\nd:0.4375\ni:1234567\npoint:2.25\n");
    EXPECT_EQ(comma, -1.0);
    EXPECT_EQ(point, 2.25);
}

TEST_F(TempFolder, LoadMissingFileGivesEmptyStore) {
    EXPECT_TRUE(OptionsFile::load(folder / "missing.txt").entries().empty());
    EXPECT_TRUE(OptionsFile::load(folder).entries().empty());  // a folder cannot be read
    // Only a file that stands there and was not read is a failure.
    std::string failure = "stale";
    // The string starts as "stale" to show that load clears it. A missing file, or a missing
    // parent folder, gives an empty store and an empty failure text; this is how a caller tells
    // "no file yet" from "could not be read".
    EXPECT_TRUE(OptionsFile::load(folder / "missing.txt", failure).entries().empty());
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(OptionsFile::load(folder / "missing" / "o.txt", failure).entries().empty());
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(OptionsFile::load(folder, failure).entries().empty());
    EXPECT_EQ(failure, "it is a folder");
    writeFile(folder / "o.txt", "a:1\n");
    // The text still holds the folder message from the call before, so a successful load has to
    // clear it as well.
    EXPECT_EQ(OptionsFile::load(folder / "o.txt", failure).getInt("a", 0), 1);
    EXPECT_EQ(failure, "");
}

// Only text that is already in normal form comes back unchanged: keys in byte order, no
// duplicates, line feeds only, and one at the end. The values hold colons, outer spaces and
// multi-byte characters, which must pass through untouched.
TEST_F(TempFolder, OrderedFileRoundTripsByteForByte) {
    const std::string text =
        "B:upper\na: spaced value \nempty:\nkey_key.jump:key.keyboard.space\nlang:en_us\n"
        "url:http://host:25565/x\nz\xC3\xA9:\xE2\x82\xAC\n";
    writeFile(folder / "in.txt", text);
    OptionsFile file = OptionsFile::load(folder / "in.txt");
    EXPECT_EQ(file.serialize(), text);
    ASSERT_TRUE(file.save(folder / "out.txt"));
    EXPECT_EQ(readFile(folder / "out.txt"), text);
}

TEST_F(TempFolder, SaveCreatesMissingFoldersAndLeavesNoTemporaryFile) {
    OptionsFile file;
    file.set("fov", 90);
    const fs::path target = folder / "a" / "b" / "drovik_options.txt";
    ASSERT_TRUE(file.save(target));
    EXPECT_EQ(readFile(target), "fov:90\n");
    EXPECT_FALSE(fs::exists(folder / "a" / "b" / "drovik_options.txt.tmp"));
    // Counting the entries also catches a temporary file left under some other name.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "a" / "b"), fs::directory_iterator()), 1);
}

TEST_F(TempFolder, SaveReplacesTheOldFileAndTruncatesAStaleTemporary) {
    const fs::path target = folder / "drovik_options.txt";
    writeFile(target, "old:1\nlonger:old content\n");
    // The leftover is longer than the new content. If save did not truncate it, 991 of the 1000
    // x's would follow the nine bytes of "new:true\n" into the target.
    writeFile(folder / "drovik_options.txt.tmp", std::string(1000, 'x'));
    OptionsFile file;
    file.set("new", true);
    ASSERT_TRUE(file.save(target));
    EXPECT_EQ(readFile(target), "new:true\n");
    EXPECT_FALSE(fs::exists(folder / "drovik_options.txt.tmp"));
}

TEST_F(TempFolder, SaveOfEmptyStoreWritesEmptyFile) {
    const fs::path target = folder / "o.txt";
    writeFile(target, "x:y\n");
    // Having nothing to store is no reason to skip the write, or the old "x:y" would return on the
    // next load.
    ASSERT_TRUE(OptionsFile().save(target));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(TempFolder, SaveOverUnreplaceableTargetFailsAndKeepsIt) {
    // The target is a folder with content: the rename cannot replace it.
    const fs::path target = folder / "drovik_options.txt";
    fs::create_directories(target);
    writeFile(target / "keep.txt", "kept");
    OptionsFile file;
    file.set("fov", 70);
    EXPECT_FALSE(file.save(target));
    // The temporary was written before the rename failed, so save has to remove it on this path
    // itself.
    EXPECT_FALSE(fs::exists(folder / "drovik_options.txt.tmp"));
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(readFile(target / "keep.txt"), "kept");
}

TEST_F(TempFolder, SaveFailsWhenTheTemporaryCannotBeMade) {
    // A folder in the way of the temporary file.
    const fs::path target = folder / "o.txt";
    writeFile(target, "old:1\n");
    // The inner folder keeps the blocking folder from being empty, so a plain remove could not
    // clear it out of the way.
    fs::create_directories(folder / "o.txt.tmp" / "inner");
    OptionsFile file;
    file.set("new", 1);
    EXPECT_FALSE(file.save(target));
    // The new content goes to the temporary first, so a failure at that step leaves the target as
    // it was.
    EXPECT_EQ(readFile(target), "old:1\n");
}

}  // namespace
}  // namespace drovik


/*
 * Checks the launcher's small helpers against fixed tables, against Python's codecs, and against
 * the real file system and real child processes. Tests that write files do so in temporary
 * folders, and those that depend on environment variables set or clear them first, so the
 * developer's own settings do not decide the result. The opener tests first wait for the expected
 * calls and then pause, because a program started by mistake could be recorded late. Many checks
 * come in pairs: one shows that the wanted result arrives, the other that nothing else was touched
 * or left behind.
 */
#include "launcher/util.h"
#include "platform/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sstream>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "client/app/core/folders.h"
#include "platform/process.h"
#include "tests/launcher/launcher_test_support.h"

namespace launcher {
namespace {
using testing::RecordingOpener;
using testing::TempFolder;
using testing::TempHome;
using testing::readWhole;
using testing::writeWhole;
namespace fs = std::filesystem;

// Each limit is tested from both sides, so moving a bound by one byte fails a case. The address
// holding a NUL is built with an explicit length of 16, since a plain literal would end before
// that byte and pass as a good address.
TEST(LauncherText, SafeHttpsAddresses) {
    struct Case {
        std::string text;
        bool safe;
    };
    // The base is 15 bytes long, so the longest accepted case adds 2033 letters to reach 2048 and
    // the next one adds 2034.
    const std::string base = "https://a.test/";
    const std::vector<Case> cases = {
        {"https://", false},                                      // 8 bytes: nothing after the scheme
        {"https://a", true},                                      // 9 bytes, the shortest
        {base + std::string(2048 - base.size(), 'x'), true},      // 2048 bytes
        {base + std::string(2049 - base.size(), 'x'), false},     // 2049 bytes
        {"http://a.test/", false},
        {"HTTPS://a.test/", false},
        {"https://a.test/a b", false},
        {"https://a.test/\"", false},
        {"https://a.test/<", false},
        {"https://a.test/>", false},
        {"https://a.test/\x1f", false},
        {"https://a.test/\x7f", false},
        {std::string("https://a.test/\0", 16), false},
        {"https://a.test/\tx", false},
        {"https://\xc3\xa4.test/\xe2\x82\xac", true},             // UTF-8 letters
        {"https://a.test/$x'y;z|w`v`", true},                    // shell characters are no concern
        {"", false},
        {" https://a.test/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSafeHttpsUrl(c.text), c.safe) << c.text << " (" << c.text.size() << ")";
}

TEST(LauncherText, LowerCaseOnlyAscii) {
    // The characters @ [ ` { are the direct neighbours of A-Z and a-z in ASCII. A range one too
    // wide would turn @ (0x40) into ` (0x60), or [ (0x5B) into { (0x7B).
    EXPECT_EQ(toLower("ABC xyz 09 @[`{"), "abc xyz 09 @[`{");
    // Every byte of a multi-byte character stays, even those that look like letters.
    EXPECT_EQ(toLower("\xC3\x84\xC3\x96 \xCE\xA3 \xE2\x84\xAA Z"), "\xC3\x84\xC3\x96 \xCE\xA3 \xE2\x84\xAA z");
    // Holds each byte value once, at the index equal to the value, so the loop below can compute
    // the expected byte from the index alone. It includes NUL, which must not end the conversion.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string lowered = toLower(all);
    // The cast to unsigned matters where char is signed: byte 0xC3 would otherwise compare as -61
    // and not as 195. For 'A' the expected value is 65 + 32 = 97.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(static_cast<unsigned char>(lowered[b]), b >= 'A' && b <= 'Z' ? b + 32 : b) << b;
}

TEST(LauncherText, HexAndRandomTokens) {
    // 0x00 and 0x0f show that a leading zero digit is kept; 0xa5 and 0xff have the top bit set and
    // would show a sign extension.
    const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff, 0x10};
    EXPECT_EQ(toHex(bytes, sizeof bytes), "000fa5ff10");
    EXPECT_EQ(toHex(bytes, 0), "");
    const std::string a = randomHex(16);
    const std::string b = randomHex(16);
    // The argument counts bytes, not digits: 16 bytes give 32 digits. The assertion stops the test
    // before the digits of a wrong-sized token are looked at.
    ASSERT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(randomHex(0), "");
}

// Python's codecs as the oracle: each argument is UTF-8 (or UTF-16LE) in hexadecimal; the answer
// is the other form in hexadecimal, or "error".
std::vector<std::string> pythonConvert(const char* from, const char* to, const std::vector<std::string>& inputs) {
    TempFolder folder;
    // The answers come back through this file, one line for each input and in the same order, so
    // callers can match them by index.
    const fs::path out = folder / "out";
    std::vector<std::string> args = {
        "python3", "-c",
        "import sys\n"
        "with open(sys.argv[1], 'w') as f:\n"
        "    for a in sys.argv[4:]:\n"
        "        try: f.write(bytes.fromhex(a).decode(sys.argv[2]).encode(sys.argv[3]).hex() + '\\n')\n"
        "        except UnicodeError: f.write('error\\n')\n",
        out.string(), from, to};
    // Hexadecimal lets any input travel as a program argument. Raw UTF-16LE could not: "p" is the
    // bytes 70 00, and a NUL ends an argument.
    for (const std::string& input : inputs) args.push_back(toHex(input.data(), input.size()));
    const drovik::platform::StartedProcess python = drovik::platform::startProcess(args);
    EXPECT_TRUE(python.started()) << python.error;
    // The file is read only after Python has exited, when its buffered output has been written and
    // the file closed.
    EXPECT_EQ(drovik::platform::waitForExit(python.pid), 0);
    std::vector<std::string> lines;
    std::istringstream in(readWhole(out));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Writes each unit low byte first, whatever the byte order of the machine, to match Python's
// "utf-16-le", which adds no byte order mark. U+20AC becomes AC 20.
std::string bytesOf(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

TEST(LauncherText, Utf16AgainstPython) {
    // UTF-8 to UTF-16: ASCII, two and three bytes, a pair of surrogates; then ill-formed input.
    const std::vector<std::string> utf8 = {
        "plain", "\xC3\xA4\xC3\xB6", "\xE2\x82\xAC \xE2\x80\xA8", "\xF0\x9F\x98\x80 smile", "\xEF\xBF\xBF",
        "\xC3",                   // cut short
        "\xC0\xAF",               // overlong
        "\xED\xA0\x80",           // an encoded surrogate
        "\xF4\x90\x80\x80",       // above U+10FFFF
        "ok\xFF",
    };
    const std::vector<std::string> expected = pythonConvert("utf-8", "utf-16-le", utf8);
    // The loop indexes both lists together, so a short answer from Python has to end the test
    // here.
    ASSERT_EQ(expected.size(), utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const std::u16string wide = toWide(utf8[i]);
        // Ill-formed input must give an empty result for the whole text, not the part before the
        // bad byte: "ok" followed by 0xFF yields nothing, not "ok".
        if (expected[i] == "error") {
            EXPECT_TRUE(wide.empty()) << i;
        } else {
            const std::string b = bytesOf(wide);
            EXPECT_EQ(toHex(b.data(), b.size()), expected[i]) << i;
            EXPECT_EQ(toUtf8(wide), utf8[i]) << i;
        }
    }
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits give D83D and its lower ten DE00, which
    // low byte first read 3d d8 00 de.
    EXPECT_EQ(expected[3].substr(0, 8), "3dd800de");  // the pair really is one
    // UTF-16 to UTF-8, with lone surrogates of either half.
    const std::vector<std::u16string> wide = {u"plain", u"\u00e4\u20ac", u"\U0001F600", std::u16string(1, 0xD83D),
                                              std::u16string(1, 0xDE00), std::u16string{0xDE00, 0xD83D},
                                              std::u16string{u'a', 0xD83D, u'b'}};
    std::vector<std::string> wideBytes;
    for (const std::u16string& w : wide) wideBytes.push_back(bytesOf(w));
    const std::vector<std::string> expected8 = pythonConvert("utf-16-le", "utf-8", wideBytes);
    ASSERT_EQ(expected8.size(), wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        const std::string narrow = toUtf8(wide[i]);
        if (expected8[i] == "error") EXPECT_TRUE(narrow.empty()) << i;
        else EXPECT_EQ(toHex(narrow.data(), narrow.size()), expected8[i]) << i;
    }
    // Makes sure that Python really refuses a lone surrogate; otherwise the error branch above
    // might never have run.
    EXPECT_EQ(expected8[3], "error");
    // Empty input gives an empty result too, so a caller cannot tell it from ill-formed input by
    // the result alone.
    EXPECT_TRUE(toUtf8(u"").empty());
    EXPECT_TRUE(toWide("").empty());
}

// The first variable that is set and not empty wins, in the order of the struct's fields. The
// launcher's own variable is taken as the whole path, the next two get "Drovik" appended, and HOME
// gets ".local/share/Drovik".
TEST(LauncherHome, FolderRules) {
    drovik::kit::ScopedEnv env;
    for (const char* name : {"DROVIK_LAUNCHER_HOME", "LOCALAPPDATA", "XDG_DATA_HOME", "HOME"}) env.set(name, nullptr);
    // A null pointer means the variable is unset, and "" means set but empty; the rules must treat
    // both alike.
    struct Case {
        const char* launcherHome;
        const char* localAppData;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"/chosen", "/local", "/xdg", "/home/p", "/chosen"},
        {"", "/local", "/xdg", "/home/p", "/local/Drovik"},  // empty is the same as unset
        {nullptr, "/local", "/xdg", "/home/p", "/local/Drovik"},
        {nullptr, "", "/xdg", "/home/p", "/xdg/Drovik"},
        {nullptr, nullptr, "/xdg", "/home/p", "/xdg/Drovik"},
        {nullptr, nullptr, "", "/home/p", "/home/p/.local/share/Drovik"},
        {nullptr, nullptr, nullptr, "/home/p", "/home/p/.local/share/Drovik"},
        {"/chosen dir/with 'quote'", nullptr, nullptr, nullptr, "/chosen dir/with 'quote'"},
    };
    for (const Case& c : cases) {
        env.set("DROVIK_LAUNCHER_HOME", c.launcherHome);
        env.set("LOCALAPPDATA", c.localAppData);
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("HOME", c.home);
        EXPECT_EQ(homeDir(), fs::path(c.expected)) << c.expected;
        // Without a launcher variable it is the client's per-user folder.
        if (!c.launcherHome || !*c.launcherHome) EXPECT_EQ(drovik::dataDirectory(), homeDir()) << c.expected;
    }
    // Nothing set: the account's home from the password database, never the shared temporary folder.
    env.set("DROVIK_LAUNCHER_HOME", nullptr);
    env.set("LOCALAPPDATA", nullptr);
    env.set("XDG_DATA_HOME", nullptr);
    env.set("HOME", nullptr);
    const passwd* account = ::getpwuid(::getuid());
    // getpwuid returns null when the user has no entry in the database, and the next check reads
    // through the pointer.
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(homeDir(), fs::path(account->pw_dir) / ".local/share/Drovik");
    EXPECT_EQ(drovik::dataDirectory(), homeDir());
    // rfind with position 0 can match only at the start, so this is a prefix test: a result other
    // than 0 means the path does not begin with the temporary folder.
    EXPECT_NE(homeDir().string().rfind(fs::temp_directory_path().string(), 0), 0u);
}

// Covers the default mode, a given mode on a file that already exists, and parent folders that
// have to be made on the way.
TEST(LauncherFiles, WriteAtomicMakesTheFolderAndTheMode) {
    TempFolder folder;
    const fs::path file = folder / "a/b/launcher.json";
    ASSERT_TRUE(writeFileAtomic(file, "{}"));
    EXPECT_EQ(readWhole(file), "{}");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // st_mode also carries the file type, so only the permission bits are compared.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // Replacing keeps nothing of the old file, its mode included.
    ASSERT_TRUE(writeFileAtomic(file, std::string("x\0y", 3), 0600));
    EXPECT_EQ(readWhole(file), std::string("x\0y", 3));
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The literal is split because a hexadecimal escape takes as many digits as follow: in
    // "\x7fELF" the E would become part of the number.
    ASSERT_TRUE(writeFileAtomic(folder / "client/Drovik", "\x7f" "ELF", 0755));
    ASSERT_EQ(::stat((folder / "client/Drovik").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // The new content is first written beside the target under this name, and a successful write
    // must not leave it there.
    EXPECT_FALSE(fs::exists(folder / "a/b/launcher.json.tmp"));
}

TEST(LauncherFiles, WriteAtomicNeverFollowsAPlantedLink) {
    TempFolder folder;
    writeWhole(folder / "outside", "precious");
    writeWhole(folder / "home/account.bin", "old");
    // The link sits at the very name the write uses for its temporary file. Opening that name
    // without care would follow the link and overwrite "outside".
    fs::create_symlink(folder / "outside", folder / "home/account.bin.tmp");
    ASSERT_TRUE(writeFileAtomic(folder / "home/account.bin", "new", 0600));
    EXPECT_EQ(readWhole(folder / "outside"), "precious");
    EXPECT_EQ(readWhole(folder / "home/account.bin"), "new");
    // symlink_status looks at the link itself. A plain exists would follow it and report on the
    // target instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "home/account.bin.tmp")));
    EXPECT_FALSE(fs::is_symlink(folder / "home/account.bin"));
}

TEST(LauncherFiles, WriteAtomicFailureKeepsTheOldFile) {
    TempFolder folder;
    const fs::path file = folder / "home/launcher.json";
    writeWhole(file, "old");
    // The callback gives 1 for a successful write and 0 for a refused one, so the 0 expected below
    // means that writeFileAtomic reported the failure.
    const int result =
        testing::runWithoutWriteAccess(folder / "home", [&] { return writeFileAtomic(file, "new") ? 1 : 0; });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readWhole(file), "old");
    EXPECT_FALSE(fs::exists(folder / "home/launcher.json.tmp"));
    // A folder that cannot be made: a file stands in its place.
    writeWhole(folder / "blocked", "x");
    EXPECT_FALSE(writeFileAtomic(folder / "blocked/launcher.json", "new"));
}

TEST(LauncherFiles, ReadFileTakesOnlyRegularFiles) {
    TempFolder folder;
    // Starts with old content, so the first read shows that the buffer is replaced and not
    // appended to.
    std::string out = "stale";
    writeWhole(folder / "data", std::string("a\0b\xff", 4));
    ASSERT_TRUE(readFile(folder / "data", out));
    EXPECT_EQ(out, std::string("a\0b\xff", 4));
    writeWhole(folder / "empty", "");
    // An empty file is a success with empty text, which the return value keeps apart from a failed
    // read.
    ASSERT_TRUE(readFile(folder / "empty", out));
    EXPECT_EQ(out, "");
    // Set again before the failing reads; the check at the end of the test shows that none of the
    // three changed it.
    out = "kept";
    EXPECT_FALSE(readFile(folder / "missing", out));
    EXPECT_FALSE(readFile(folder.path(), out));
    // A FIFO with no writer would block a plain open for ever: refused at once.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(readFile(folder / "fifo", out));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(out, "kept");
}

TEST(LauncherOpeners, AddressArrivesAsOneArgumentAndNoShellRuns) {
    TempHome home;
    RecordingOpener opener;
    // The variable must be unset, not empty, for a program to be started at all; the next test
    // shows that an empty value still counts as set.
    home.env.set("DROVIK_LAUNCHER_NO_BROWSER", nullptr);
    // This file would appear if a shell ever evaluated the address, through either the $(...) or
    // the backquotes. ${IFS} stands where a blank would be needed, because an address with a blank
    // is refused earlier.
    const fs::path marker = opener.folder() / "pwned";
    const std::string tricky = "https://a.test/?q=$(touch${IFS}" + marker.string() + ");x|y`touch${IFS}" +
                               marker.string() + "`&z='w'";
    // Without this the test could pass for the wrong reason, with the address refused and never
    // handed to the opener.
    ASSERT_TRUE(isSafeHttpsUrl(tricky));
    openInBrowser("http://a.test/");           // not https: nothing starts
    openInBrowser("https://a.test/a b");       // a blank: nothing starts
    openInBrowser(tricky);
    ASSERT_TRUE(testing::waitFor([&] { return opener.calls().size() >= 1; }));
    openPath(home.path() / "mods folder; $(x)");
    ASSERT_TRUE(testing::waitFor([&] { return opener.calls().size() >= 2; }));
    // Both expected calls have arrived by now; the pause gives an unwanted third one, such as from
    // the refused addresses, time to be recorded before the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto calls = opener.calls();
    // Sorting makes the check independent of the order in which the two processes recorded
    // themselves. The path begins with '/', which sorts before the 'h' of the address.
    std::sort(calls.begin(), calls.end());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::vector<std::string>{(home.path() / "mods folder; $(x)").string()});
    EXPECT_EQ(calls[1], std::vector<std::string>{tricky});
    EXPECT_FALSE(fs::exists(marker));
}

TEST(LauncherOpeners, NoBrowserOnlyLogs) {
    TempHome home;
    RecordingOpener opener;
    // An empty value is enough to turn the browser off: it is the presence of the variable that
    // counts.
    home.env.set("DROVIK_LAUNCHER_NO_BROWSER", "");
    openInBrowser("https://a.test/page");
    // In this mode even an address that is not https is logged, so a log line does not show that
    // the address would have passed the check for a real start.
    openInBrowser("mailto:someone@a.test");
    EXPECT_NE(readWhole(home / "logs/launcher.log").find("would open https://a.test/page\n"), std::string::npos);
    EXPECT_NE(readWhole(home / "logs/launcher.log").find("would open mailto:someone@a.test\n"), std::string::npos);
    // Nothing was started: a later real call is the only one recorded.
    home.env.set("DROVIK_LAUNCHER_NO_BROWSER", nullptr);
    openInBrowser("https://a.test/later");
    ASSERT_TRUE(testing::waitFor([&] { return !opener.calls().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{"https://a.test/later"}}));
}

TEST(LauncherClock, UptimeGrows) {
    const double a = uptimeMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double b = uptimeMs();
    EXPECT_GE(a, 0.0);
    // The sleep lasts at least 5 ms; the bound of 4 leaves room for small differences between the
    // two clocks.
    EXPECT_GE(b - a, 4.0);
}

// The launcher's settings are the platform's with its own sizes; the platform's heap test checks
// them over a page of icons' 3 MiB block.
TEST(LauncherHeap, TheSettingsAreThePlatformsWithTheLaunchersSizes) {
    // The sizes are 4 MiB and 32 MiB. Only the two return values are compared, so a change of the
    // launcher's sizes has to be repeated here when it alters the result.
    EXPECT_EQ(keepFreedHeap(), drovik::platform::keepFreedMemory(size_t{4} << 20, size_t{32} << 20));
}

}  // namespace
}  // namespace launcher

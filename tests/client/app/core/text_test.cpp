/*
 * Checks text and data helpers: two families of UTF-8 decoding, text field editing, Base64, gzip,
 * binary and file reading, string and number helpers and a mob lookup. Expected results come from
 * literal case tables or from an independent oracle such as Python, the base64 and gzip tools or
 * the C library. For the tools, a test writes its inputs into a scratch folder, runs a shell
 * command on them and reads the printed answers back in the order the inputs went in. Random
 * inputs come from fixed seeds, so a failure can be repeated. The mob table is state that outlives
 * a call, so its test installs the rows and clears them again.
 */
#include "client/app/core/mob_definitions.h"
#include "client/app/core/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace drovik {
namespace {

// Spells a string byte by byte, which also allows zero bytes and lone UTF-8 fragments. The cast
// turns a value such as 0xE2 into the char with the same eight bits, even where char is signed.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// A scratch folder of its own per test, removed at the end.
class TempDir {
public:
    // mkdtemp replaces the six X characters inside the buffer it is given, so the pattern has to
    // be a modifiable string. It returns a pointer into that buffer, and path_ takes its own copy
    // before the pattern goes out of scope.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "drovik-text-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    // The removal is recursive, so tests can leave files, pipes and resized files behind without
    // deleting them one by one.
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Binary mode keeps every byte as given. The stream closes when the function returns, which
// flushes the content, so a command started afterwards sees the complete file. An existing file is
// truncated first, which lets loops reuse a name.
void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Runs a command of our own through the shell and returns its standard output and exit status.
std::pair<std::string, int> runCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    // A pipe that can't be opened reports -1, which fails the callers' comparison with 0 just as a
    // failing command does.
    if (!pipe) return {"", -1};
    // Output is appended by the count fread returns and not as a C string, so zero bytes in
    // decoded binary data survive.
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // pclose waits for the command to end, so the status is final. Only a normal exit has an exit
    // code; a shell ended by a signal is reported as -1.
    int status = pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Without the usual absolute path the bare name is used, which the shell looks up through PATH.
std::string python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Takes the low eight bits of each generator step. The sequence of mt19937 is fixed by the
// standard, while the library's distributions are not, so the same seed gives the same data with
// any standard library. The generator is passed by reference, so successive calls continue the
// sequence.
std::vector<uint8_t> randomBytes(std::mt19937& random, size_t n) {
    std::vector<uint8_t> data(n);
    for (auto& b : data) b = static_cast<uint8_t>(random() & 0xFF);
    return data;
}

// ---- UTF-8 ----

TEST(Utf8, DecodesByLeadByteAndReplacesWhatItCannotRead) {
    struct Case {
        std::string input;
        std::vector<char32_t> expected;
    };
    // This decoder takes the length from the lead byte and merges the payload bits of what
    // follows. For C3 28 that is 3 << 6 = 0xC0, plus 0x28 & 0x3F = 0x28, giving 0xE8. Only an
    // unusable lead byte or a sequence running past the end yields U+FFFD, and decoding then goes
    // on at the very next byte.
    const Case cases[] = {
        {"", {}},
        {"Az", {U'A', U'z'}},
        {bytes({0xC3, 0xA9}), {0xE9}},
        {bytes({0xE2, 0x82, 0xAC}), {0x20AC}},
        {bytes({0xF0, 0x9F, 0x98, 0x80}), {0x1F600}},
        {bytes({0xE2, 0x82}), {0xFFFD, 0xFFFD}},             // cut off at the very end: one per byte
        {bytes({0xC3, 0x28}), {0xE8}},                       // the second byte is not tested
        {bytes({0xF8, 0x41}), {0xFFFD, U'A'}},
        {bytes({0x80, 0xBF}), {0xFFFD, 0xFFFD}},             // continuation bytes as lead
        {bytes({0xFF}), {0xFFFD}},
        {bytes({0xC0, 0x80}), {0x0000}},                     // overlong forms come through
        {bytes({0xED, 0xA0, 0x80}), {0xD800}},               // and surrogates
        {bytes({0xF7, 0xBF, 0xBF, 0xBF}), {0x1FFFFF}},       // and values up to 0x1FFFFF
        {bytes({0xF0, 0x9F, 0x98}), {0xFFFD, 0xFFFD, 0xFFFD}},
    };
    // PrintToString escapes unprintable bytes, so a failing case can be identified from the log.
    for (const Case& c : cases) EXPECT_EQ(decodeUtf8(c.input), c.expected) << testing::PrintToString(c.input);
}

TEST(Utf8, EncodesEveryRangeWithoutChecks) {
    struct Case {
        char32_t cp;
        std::string expected;
    };
    // The values sit on both sides of each length change: 0x7F/0x80, 0x7FF/0x800 and
    // 0xFFFF/0x10000. For the last rows the lead byte is 0xF0 | (cp >> 18) cut to eight bits:
    // 0x200000 >> 18 is 8, giving 0xF8, and 0x7FFFFFFF >> 18 is 0x1FFF, giving 0xFF.
    const Case cases[] = {
        {0x41, "A"},
        {0x7F, bytes({0x7F})},
        {0x80, bytes({0xC2, 0x80})},
        {0x7FF, bytes({0xDF, 0xBF})},
        {0x800, bytes({0xE0, 0xA0, 0x80})},
        {0xD800, bytes({0xED, 0xA0, 0x80})},
        {0xFFFF, bytes({0xEF, 0xBF, 0xBF})},
        {0x10000, bytes({0xF0, 0x90, 0x80, 0x80})},
        {0x10FFFF, bytes({0xF4, 0x8F, 0xBF, 0xBF})},
        {0x1FFFFF, bytes({0xF7, 0xBF, 0xBF, 0xBF})},
        {0x110000, bytes({0xF4, 0x90, 0x80, 0x80})},     // above U+10FFFF: no check
        {0x200000, bytes({0xF8, 0x80, 0x80, 0x80})},     // the lead byte keeps its low 8 bits
        {0x7FFFFFFF, bytes({0xFF, 0xBF, 0xBF, 0xBF})},
    };
    for (const Case& c : cases) EXPECT_EQ(encodeUtf8(c.cp), c.expected) << std::hex << uint32_t(c.cp);
    // The overload for several code points takes a pointer and a count, so the array needs no
    // terminator, and a count of 0 gives an empty string.
    const char32_t text[] = {U'h', 0xE9, 0x20AC, 0x1F600};
    EXPECT_EQ(encodeUtf8(text, 4), "h" + bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}));
    EXPECT_EQ(encodeUtf8(text, 0), "");
}

TEST(Utf8, DecodeOfEncodeGivesEveryCodePointBack) {
    // Each value below 0x1000 is tried, which covers the one-byte and two-byte forms completely;
    // above that a stride of 97 keeps the loop short. The stride also lands on surrogates, which
    // come back unchanged because neither direction rejects them.
    for (char32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x1000 ? 1 : 97)) {
        std::vector<char32_t> decoded = decodeUtf8(encodeUtf8(cp));
        // The size is asserted first because the next line indexes element 0.
        ASSERT_EQ(decoded.size(), 1u);
        ASSERT_EQ(decoded[0], cp);
    }
}

TEST(Utf16, WideConversionReplacesMalformedInputAndRoundTrips) {
    struct Case {
        std::string input;
        std::u16string expected;
    };
    // These expectations differ on purpose from those of decodeUtf8. There C3 28 merges into 0xE8;
    // here the bad second byte ends the sequence, so C3 becomes U+FFFD and 28 stays a parenthesis.
    // A truncated E2 82 gives one replacement instead of two. F4 90 gives separate ones, because
    // 90 can't follow F4 and so isn't part of the same sequence.
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {bytes({0xC3, 0xA9}), u"\u00E9"},
        {bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},
        {bytes({0xE2, 0x82}), u"\uFFFD"},            // one maximal ill-formed part
        {bytes({0xC3, 0x28}), u"\uFFFD("},
        {bytes({0xC0, 0x80}), u"\uFFFD\uFFFD"},       // overlong
        {bytes({0xED, 0xA0, 0x80}), u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {bytes({0xF4, 0x90, 0x80, 0x80}), u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {bytes({0xFF, 0x41}), u"\uFFFDA"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8ToWide(c.input), c.expected) << testing::PrintToString(c.input);

    // Holds characters of one, two, three and four bytes. The last becomes a surrogate pair in
    // UTF-16, so the way back must join two units into one code point.
    const std::string sample = "K\xC3\xA4se \xE2\x82\xAC \xF0\x9F\x98\x80";
    EXPECT_EQ(wideToUtf8(utf8ToWide(sample)), sample);
    EXPECT_EQ(wideToUtf8(u""), "");
}

// `count` strings of 1 to `maxLength` bytes drawn from `interesting` (the bytes where UTF-8's
// rules change), the same for a seed.
std::vector<std::string> byteSamples(uint32_t seed, int count, int maxLength, std::span<const uint8_t> interesting) {
    std::mt19937 random(seed);
    std::vector<std::string> samples;
    for (int i = 0; i < count; ++i) {
        std::string sample;
        // Gives 1 to maxLength, so no sample is empty. Both maxLength and the size of interesting
        // must be above zero, since each is used as a divisor.
        const int length = 1 + static_cast<int>(random() % uint32_t(maxLength));
        for (int k = 0; k < length; ++k) sample += static_cast<char>(interesting[random() % interesting.size()]);
        samples.push_back(sample);
    }
    return samples;
}

// What a Python script prints for the samples, given to it one hex line each as the file named by
// its first argument.
std::string pythonAnswers(const std::vector<std::string>& samples, const std::string& script) {
    TempDir dir;
    std::string listing;
    for (const std::string& sample : samples) {
        // The loop variable is unsigned because a negative char would be widened with its sign and
        // print as ffffffe2 instead of e2, breaking the two digits per byte that the scripts
        // parse.
        for (unsigned char c : sample) listing += format("%02x", c);
        listing += '\n';
    }
    writeFile(dir.path() / "samples", listing);
    writeFile(dir.path() / "check.py", script);
    auto [answers, status] = runCommand(python() + " " + (dir.path() / "check.py").string() + " " +
                                        (dir.path() / "samples").string());
    // An EXPECT is used because the ASSERT macros need a function returning void. After a failed
    // script the callers stop at their own ASSERT on reading the next answer.
    EXPECT_EQ(status, 0);
    return answers;
}

// Passes only if the call throws a filesystem_error with both the expected message and code. A
// call that returns normally is recorded as a failure, and an exception of another type isn't
// caught here.
void expectConversionError(const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const std::filesystem::filesystem_error& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("Cannot convert character sequence"));
        // Comparing two error_code objects checks the category as well as the number, so an equal
        // number from another category would not pass.
        EXPECT_EQ(error.code(), std::make_error_code(std::errc::illegal_byte_sequence));
    }
}

TEST(Utf16, StrictConversionsThrowForBadInput) {
    // The three ways a surrogate can be unpaired: a high one at the end, a low one without a high
    // one, and a high one followed by an ordinary character.
    for (std::u16string bad : {std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)),
                               std::u16string(u"a") + char16_t(0xD83D) + u"b"})
        expectConversionError([&] { wideToUtf8(bad); });
    // The same kinds of input that utf8ToWide turns into U+FFFD have to be refused here, so a path
    // is never built from altered bytes.
    for (std::string bad : {bytes({0xE2, 0x82}), bytes({0xC3, 0x28}), bytes({0xED, 0xA0, 0x80}),
                            bytes({0xC0, 0xAF}), bytes({0xFF})})
        expectConversionError([&] { pathFromUtf8(bad); });
    // Empty input is valid and gives an empty path without an exception.
    EXPECT_EQ(pathFromUtf8(""), std::filesystem::path());
    EXPECT_EQ(pathFromUtf8("saves/W\xC3\xB6rld").string(), "saves/W\xC3\xB6rld");
}

TEST(Utf16, AgreesWithPythonOnReplacementAndStrictness) {
    // Python's decoder replaces each maximal ill-formed part with one U+FFFD, as the desktop's
    // converter does; its strict mode fails exactly where the path conversion must.
    const uint8_t interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                   0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xF8, 0xFF};
    const std::vector<std::string> samples = byteSamples(7, 400, 12, interesting);
    // Each output line holds the strict verdict and the replaced text as UTF-16 hex, low byte
    // first. The sample E2 82 gives "0 fdff": strict decoding fails, and the replacement is the
    // single unit FFFD. The dash stands for empty text, which the stream extraction below would
    // otherwise skip.
    std::istringstream in(pythonAnswers(samples,
        "import sys\n"
        "for line in open(sys.argv[1]):\n"
        "    b = bytes.fromhex(line.strip())\n"
        "    try:\n"
        "        b.decode('utf-8'); ok = 1\n"
        "    except UnicodeDecodeError:\n"
        "        ok = 0\n"
        "    print(ok, b.decode('utf-8', 'replace').encode('utf-16-le').hex() or '-')\n"));
    for (const std::string& sample : samples) {
        int strictOk = 0;
        std::string hex;
        // Answers are matched to samples by position alone, so the test stops at the first one
        // missing; going on would compare against leftovers.
        ASSERT_TRUE(in >> strictOk >> hex);
        std::u16string wide = utf8ToWide(sample);
        std::string ours;
        // Writes the low byte before the high byte to match the script's little-endian hex, so
        // U+20AC becomes "ac20".
        for (char16_t unit : wide) ours += format("%02x%02x", unit & 0xFF, unit >> 8);
        if (ours.empty()) ours = "-";
        EXPECT_EQ(ours, hex) << testing::PrintToString(sample);
        // The path conversion has no partial result to compare, so whether it throws is the
        // answer: it must succeed exactly for the samples Python accepts in strict mode.
        bool pathOk = true;
        try {
            pathFromUtf8(sample);
        } catch (const std::filesystem::filesystem_error&) {
            pathOk = false;
        }
        EXPECT_EQ(pathOk, strictOk == 1) << testing::PrintToString(sample);
    }
}

TEST(Utf8Cut, LastCharacterStartAtOrBeforeTheBudget) {
    const std::string euro = "\xE2\x82\xAC", emoji = "\xF0\x9F\x98\x80";
    struct Case {
        std::string text;
        size_t budget;
        size_t cut;
    };
    // A budget inside a character moves back to that character's start. With "a", the euro sign
    // and "b", budget 3 points at the third euro byte, so the cut is 1 and only "a" is kept;
    // budget 4 keeps the whole sign. Some literals are split before "c" because c is a hex digit
    // and would otherwise be read as part of the escape.
    const Case cases[] = {
        {"", 0, 0},
        {"", 5, 0},
        {"abc", 0, 0},
        {"abc", 2, 2},
        {"abc", 3, 3},
        {"abc", 99, 3},                        // beyond the length: the whole text, never more
        {"a\xC3\xA9", 2, 1},                    // inside a two-byte character
        {"a\xC3\xA9", 3, 3},
        {"a" + euro + "b", 1, 1},
        {"a" + euro + "b", 2, 1},               // after the lead byte
        {"a" + euro + "b", 3, 1},               // after the second byte
        {"a" + euro + "b", 4, 4},
        {emoji + "x", 1, 0},
        {emoji + "x", 3, 0},                   // three continuations backed over
        {emoji + "x", 4, 4},
        {emoji + emoji, 7, 4},
        {"\x80\x80\x80\x80\x80x", 4, 4},       // stray continuation bytes are characters of their own
        {"\x80\x80", 1, 1},
        {emoji + "\x80\x80", 5, 5},            // a stray byte after an emoji: the emoji stays whole
        {emoji + "\x80\x80", 6, 6},
        {"ab\xE2\x82" "c", 3, 2},               // a cut-off sequence is one ill-formed character
        {"ab\xE2\x82" "c", 4, 4},
        {"ab\xE2\x82", 3, 2},
        {"ab\xE2\x82", 9, 4},                   // an ill-formed end is kept as it stands
        {"\xF0\x9F" "x", 1, 0},
        {"\xF0\x9F" "x", 2, 2},
        {"\xFF\x80", 1, 1},                     // no lead byte at all
        {"\xC0\xAF", 1, 1},                     // an overlong form is two ill-formed bytes
        {"\xE0\x80\x80", 1, 1},
        {"\xED\xA0\x80", 2, 2},                 // a surrogate is three
        {"\xF4\x90\x80\x80", 1, 1},             // above U+10FFFF
        {"\xF4\x8F\xBF\xBF", 3, 0},             // U+10FFFF itself
        {"\xC3" "\xC3\xA9", 2, 1},              // a lone lead before a character
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8Cut(c.text, c.budget), c.cut) << testing::PrintToString(c.text) << " at " << c.budget;
}

TEST(Utf8Cut, AgreesWithPythonOnWhereCharactersStart) {
    // A position starts a character exactly when decoding the bytes before it and the bytes after
    // it apart gives the same text as decoding them whole (each maximal ill-formed part being one
    // U+FFFD); the cut is the last such position at or before the budget.
    const uint8_t interesting[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF,
                                   0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    const std::vector<std::string> samples = byteSamples(11, 300, 10, interesting);
    // For the bytes E2 82 41, splitting at 1 gives two replacements and "A" where the whole gives
    // one, so 1 isn't a start, while 0, 2 and 3 are. The script prints "0 0 2 3 3" for budgets 0
    // to 4, the last one lying past the end.
    std::istringstream in(pythonAnswers(samples,
        "import sys\n"
        "d = lambda b: b.decode('utf-8', 'replace')\n"
        "for line in open(sys.argv[1]):\n"
        "    b = bytes.fromhex(line.strip())\n"
        "    starts = [p for p in range(len(b) + 1) if d(b[:p]) + d(b[p:]) == d(b)]\n"
        "    print(' '.join(str(max(p for p in starts if p <= k)) for k in range(len(b) + 2)))\n"));
    for (const std::string& sample : samples) {
        // The range must equal the script's range(len(b) + 2), or the answers would shift against
        // the following samples.
        for (size_t budget = 0; budget <= sample.size() + 1; ++budget) {
            size_t expected = 0;
            ASSERT_TRUE(in >> expected);
            const size_t cut = utf8Cut(sample, budget);
            EXPECT_EQ(cut, expected) << testing::PrintToString(sample) << " at " << budget;
            // A character has at most four bytes, so at most three are given up. The subtraction
            // is unsigned, so a cut beyond the budget would wrap to a huge number and fail too.
            EXPECT_LE(std::min(budget, sample.size()) - cut, 3u) << testing::PrintToString(sample);
        }
    }
}

// ---- text fields ----

TEST(InsertText, FiltersCutsAndCollapsesTheSelection) {
    struct Case {
        std::u32string text;
        size_t cursor, anchor, maxLength;
        std::u32string insert;
        std::u32string expected;
        size_t expectedCursor;
    };
    // The selection is deleted first, and the room left decides how much goes in. With ten
    // characters, 2 to 5 selected and a maximum of 10, seven remain, so "abc" of "abcdef" fits and
    // the cursor ends at 2 + 3 = 5. Lengths count code points and not bytes, so the emoji in the
    // last row uses one place.
    const Case cases[] = {
        {U"0123456789", 4, 4, 10, U"ab", U"0123456789", 4},          // full, no selection: nothing
        {U"0123456789", 2, 5, 10, U"abcdef", U"01abc56789", 5},      // 3 selected: at most 3
        {U"0123456789", 5, 2, 10, U"x", U"01x56789", 3},             // order of cursor and anchor is free
        {U"hello", 1, 3, 32, U"\t\n\u00A7", U"hlo", 1},               // nothing insertable still deletes
        {U"hello", 5, 5, 32, U"a\u007Fb\u0001c", U"helloabc", 8},
        {U"hello", 99, 99, 32, U"!", U"hello!", 6},                   // positions limited to the length
        {U"hello", 0, 99, 32, U"", U"", 0},
        {U"abc", 1, 1, 2, U"x", U"abc", 1},                           // already over the maximum
        {U"", 0, 0, 3, U"\U0001F600\u00E9zz", U"\U0001F600\u00E9z", 3},
    };
    for (const Case& c : cases) {
        std::u32string text = c.text;
        // Passed in and out: afterwards both ends must stand at the same place, behind the
        // inserted text.
        std::pair<size_t, size_t> selection{c.cursor, c.anchor};
        insertText(text, selection, c.maxLength, c.insert.data(), c.insert.size());
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(selection.first, c.expectedCursor);
        EXPECT_EQ(selection.second, c.expectedCursor);
    }
}

// ---- Base64 ----

TEST(Base64, DecodeRules) {
    struct Case {
        std::string input;
        // nullopt means the input is refused. An engaged empty string means a successful decode of
        // nothing, as for "".
        std::optional<std::string> expected;
    };
    // Line breaks are skipped anywhere, while spaces and tabs make the input invalid. Missing
    // padding is accepted, but padding that is present has to complete a group of four. In "QR"
    // the values 16 and 17 give the bits 010000 010001: the first eight are 0x41, "A", and the
    // remaining 0001 is dropped.
    const Case cases[] = {
        {"", std::string()},
        {"QQ", std::string("A")},
        {"QQ==", std::string("A")},
        {"QQ=", std::nullopt},            // padding plus characters not a multiple of 4
        {"Q", std::nullopt},
        {"QUJD", std::string("ABC")},
        {"QUI", std::string("AB")},
        {"QUI=", std::string("AB")},
        {"QQ==QQ==", std::nullopt},        // alphabet after padding
        {"QQ=A", std::nullopt},
        {"QUJD\r\nREVG", std::string("ABCDEF")},
        {"\nQUJD\n", std::string("ABC")},
        {"QUJD ", std::nullopt},
        {"QU JD", std::nullopt},
        {"QUJD\t", std::nullopt},
        {"-_-_", std::nullopt},
        {"QUJD\xC3\xA9", std::nullopt},
        {"QQ===", std::nullopt},            // three padding characters
        {"====", std::nullopt},
        {"QUJDR", std::nullopt},            // 5 characters: 1 left over
        {"QR", std::string("A")},           // leftover bits are not checked
        {"+/+/", std::string("\xFB\xFF\xBF")},
    };
    for (const Case& c : cases) {
        std::optional<std::vector<uint8_t>> decoded = base64Decode(c.input);
        // Both sides have to agree on success before the next line dereferences either of them.
        ASSERT_EQ(decoded.has_value(), c.expected.has_value()) << testing::PrintToString(c.input);
        if (decoded) EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.expected) << c.input;
    }
}

TEST(Base64, EncodeLengthsAndPadding) {
    struct Case {
        std::string input, expected;
    };
    // A remainder of one byte gives two padding characters, a remainder of two gives one, and a
    // full group of three gives none.
    const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                          {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases)
        EXPECT_EQ(base64Encode(std::vector<uint8_t>(c.input.begin(), c.input.end())), c.expected);
}

TEST(Base64, AgreesWithTheSystemToolBothWays) {
    TempDir dir;
    std::mt19937 random(1234);
    // Covers all three remainders modulo 3. The values 56, 57 and 58 surround the wrapping limit,
    // because 57 bytes encode to exactly 76 characters, one full line.
    const size_t lengths[] = {0, 1, 2, 3, 4, 5, 31, 32, 33, 56, 57, 58, 100, 255, 1000, 4097};
    for (size_t n : lengths) {
        std::vector<uint8_t> data = randomBytes(random, n);
        const std::filesystem::path raw = dir.path() / "raw", text = dir.path() / "text";
        writeFile(raw, std::string(data.begin(), data.end()));

        // Our encoding equals the tool's (without its line wrapping).
        auto [encoded, status] = runCommand("base64 -w0 " + raw.string());
        ASSERT_EQ(status, 0);
        EXPECT_EQ(base64Encode(data), encoded) << n;

        // The tool's wrapped output (line breaks every 76 characters) decodes to the data.
        auto [wrapped, status2] = runCommand("base64 " + raw.string());
        ASSERT_EQ(status2, 0);
        std::optional<std::vector<uint8_t>> back = base64Decode(wrapped);
        ASSERT_TRUE(back.has_value()) << n;
        EXPECT_EQ(*back, data) << n;

        // The tool decodes our encoding to the data.
        writeFile(text, base64Encode(data));
        auto [decoded, status3] = runCommand("base64 -d " + text.string());
        ASSERT_EQ(status3, 0);
        EXPECT_EQ(decoded, std::string(data.begin(), data.end())) << n;
    }
}

// ---- gzip ----

std::string u32le(uint32_t v) {
    return bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

TEST(Gzip, StoredBlockLayout) {
    std::vector<uint8_t> empty = gzipEncode({});
    // 23 bytes are the 10-byte gzip header, a 5-byte block header and the 8-byte trailer. Even
    // empty input needs one block, since a final one has to end the stream.
    ASSERT_EQ(empty.size(), 23u);
    EXPECT_EQ(std::string(empty.begin(), empty.end()),
              bytes({0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0xFF, 1, 0, 0, 0xFF, 0xFF}) + u32le(0) + u32le(0));

    struct Case {
        size_t size;
        std::vector<size_t> blocks;
    };
    // A stored block has a 16-bit length, so it holds at most 65535 bytes. An exact multiple such
    // as 131070 gives two full blocks and no empty third one.
    const Case cases[] = {{1, {1}}, {65535, {65535}}, {65536, {65535, 1}}, {131070, {65535, 65535}},
                          {131071, {65535, 65535, 1}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> data(c.size, 0x5A);
        std::vector<uint8_t> out = gzipEncode(data);
        // Starts behind the header and walks from block to block. For 65536 bytes it goes from 10
        // to 65550 after the first block and to 65556 after the second, which leaves 8 trailer
        // bytes of 65564.
        size_t at = 10;
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            ASSERT_LT(at + 5, out.size());
            // Only the last block may carry the final flag; a decoder would stop early at any
            // other block that had it.
            EXPECT_EQ(out[at], b + 1 == c.blocks.size() ? 1 : 0) << c.size << " block " << b;
            size_t len = out[at + 1] | (out[at + 2] << 8);
            size_t nlen = out[at + 3] | (out[at + 4] << 8);
            EXPECT_EQ(len, c.blocks[b]);
            // The complement is computed in size_t, so the mask reduces it to the 16 bits stored
            // in the block.
            EXPECT_EQ(nlen, (~len) & 0xFFFF);
            at += 5 + len;
        }
        EXPECT_EQ(at + 8, out.size()) << c.size;
        // The last four trailer bytes hold the length of the input before packing.
        EXPECT_EQ(std::string(out.end() - 4, out.end()), u32le(static_cast<uint32_t>(c.size)));
    }
}

TEST(Gzip, SystemGzipDecodesItAndPythonAgreesOnTheCrc) {
    TempDir dir;
    std::mt19937 random(99);
    const size_t lengths[] = {0, 1, 7, 1000, 65534, 65535, 65536, 200000};
    std::vector<std::vector<uint8_t>> inputs;
    std::string files;
    for (size_t n : lengths) {
        inputs.push_back(randomBytes(random, n));
        // Each input keeps a file of its own because Python reads them all in one run after the
        // loop, while the packed file is replaced each round.
        const std::filesystem::path raw = dir.path() / ("raw" + std::to_string(n));
        writeFile(raw, std::string(inputs.back().begin(), inputs.back().end()));
        files += " " + raw.string();

        std::vector<uint8_t> gz = gzipEncode(inputs.back());
        const std::filesystem::path packed = dir.path() / "packed.gz";
        writeFile(packed, std::string(gz.begin(), gz.end()));
        auto [unpacked, status] = runCommand("gzip -dc " + packed.string());
        ASSERT_EQ(status, 0) << n;
        EXPECT_EQ(unpacked, std::string(inputs.back().begin(), inputs.back().end())) << n;
    }

    // The newline after the import is a real one inside the shell's quotes, as Python doesn't
    // allow a for statement after a semicolon. One checksum is printed per file in argument order,
    // which is the order of inputs.
    auto [crcs, status] = runCommand(python() +
        " -c \"import sys, zlib\nfor f in sys.argv[1:]: print(zlib.crc32(open(f, 'rb').read()))\"" + files);
    ASSERT_EQ(status, 0);
    std::istringstream in(crcs);
    for (const std::vector<uint8_t>& data : inputs) {
        uint32_t expected = 0;
        ASSERT_TRUE(in >> expected);
        EXPECT_EQ(crc32(data.data(), data.size()), expected) << data.size();
        std::vector<uint8_t> gz = gzipEncode(data);
        // The checksum takes the first four of the eight trailer bytes, ahead of the length.
        EXPECT_EQ(std::string(gz.end() - 8, gz.end() - 4), u32le(expected)) << data.size();
    }
}

// ---- binary readers ----

TEST(BinaryReaders, ReadBinaryAndReadString) {
    // Numbers are read low byte first: 34 12 is 0x1234 and 78 56 34 12 is 0x12345678. The seven
    // bytes are used up exactly, so the fourth read has nothing left and fails.
    std::istringstream in(bytes({0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x07}));
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint8_t u8 = 0;
    EXPECT_TRUE(readBinary(in, u16));
    EXPECT_EQ(u16, 0x1234);
    EXPECT_TRUE(readBinary(in, u32));
    EXPECT_EQ(u32, 0x12345678u);
    EXPECT_TRUE(readBinary(in, u8));
    EXPECT_EQ(u8, 7);
    EXPECT_FALSE(readBinary(in, u8));

    // The 16-bit length says 3 but only two bytes follow. The read reports failure, yet the string
    // already has its announced size, with the missing byte left at zero, so callers must go by
    // the return value.
    std::istringstream shortRead(bytes({0x03, 0x00, 0x61, 0x62}));
    std::string s;
    EXPECT_FALSE(readString(shortRead, s));
    EXPECT_EQ(s, bytes({0x61, 0x62, 0x00}));

    std::istringstream full(bytes({0x02, 0x00, 0x68, 0x69}));
    EXPECT_TRUE(readString(full, s));
    EXPECT_EQ(s, "hi");

    // Half a length field fails before the target is touched, so its former content remains.
    std::istringstream noLength(bytes({0x02}));
    std::string untouched = "keep";
    EXPECT_FALSE(readString(noLength, untouched));
    EXPECT_EQ(untouched, "keep");

    std::vector<uint8_t> out;
    appendU16(out, 0xBEEF);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xEF, 0xBE}));
}

TEST(BinaryReaders, ReadFileBytes) {
    TempDir dir;
    writeFile(dir.path() / "empty", "");
    writeFile(dir.path() / "data", bytes({0, 1, 2, 0xFF}));
    // An empty file is a success with no bytes, distinct from the missing file below, which gives
    // no value.
    EXPECT_EQ(readFileBytes(dir.path() / "empty"), std::vector<uint8_t>());
    EXPECT_EQ(readFileBytes(dir.path() / "data"), (std::vector<uint8_t>{0, 1, 2, 0xFF}));
    EXPECT_FALSE(readFileBytes(dir.path() / "missing").has_value());

    // Nothing that is no regular file is read: a folder, a pipe (whose open would block) and an
    // endless device; nor a file above the limit.
    EXPECT_FALSE(readFileBytes(dir.path()).has_value());
    // Asserted because a pipe that was never created would also give no value, and the next check
    // would pass for the wrong reason.
    ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(readFileBytes(dir.path() / "pipe").has_value());
    EXPECT_FALSE(readFileBytes("/dev/zero").has_value());
    const std::filesystem::path large = dir.path() / "large";
    writeFile(large, "");
    std::filesystem::resize_file(large, kMaxFileBytes + 1);  // sparse: no real disk use
    EXPECT_FALSE(readFileBytes(large).has_value());
    // Shrinking the same file makes it readable, which shows that its size alone caused the
    // refusal. The three bytes are zero because growing a file fills it with zeros.
    std::filesystem::resize_file(large, 3);
    EXPECT_EQ(readFileBytes(large), (std::vector<uint8_t>{0, 0, 0}));
}

// ---- strings ----

TEST(Strings, LowerEndsStripTrim) {
    // Only ASCII letters change; the two bytes of the umlaut stay as they are, so UTF-8 text is
    // never damaged.
    EXPECT_EQ(toLower("AbC-\xC3\x84Z"), "abc-\xC3\x84z");
    EXPECT_TRUE(endsWith("pack.zip", ".zip"));
    EXPECT_TRUE(endsWith("x", ""));
    EXPECT_FALSE(endsWith("zip", ".zip"));
    EXPECT_FALSE(endsWith("pack.ZIP", ".zip"));

    // The prefix counts only at the very start, with exact case and with its colon. A string that
    // is just the prefix becomes empty.
    const std::pair<std::string, std::string> strips[] = {
        {"zuriredev:stone", "stone"}, {"zuriredev:", ""}, {"Zuriredev:stone", "Zuriredev:stone"},
        {"zuriredev", "zuriredev"}, {"mod:zuriredev:x", "mod:zuriredev:x"}, {"", ""}};
    for (const auto& [in, out] : strips) {
        EXPECT_EQ(stripZuriredevPrefix(std::string(in)), out);
        EXPECT_EQ(stripZuriredevPrefix(std::string_view(in)), out);
    }
    std::string_view id = "zuriredev:dirt";
    // The string_view overload returns a view into the caller's memory, moved by the 10 bytes of
    // "zuriredev:", so the result lives only as long as the original text.
    EXPECT_EQ(stripZuriredevPrefix(id).data(), id.data() + 10);

    EXPECT_EQ(trimWhitespace(" \t\n"), "");
    // Control characters such as 0x01 are trimmed like blanks, while spaces inside the text stay.
    // The no-break space in the next case is two bytes above ASCII and isn't trimmed.
    EXPECT_EQ(trimWhitespace("\r\n a b \x01"), "a b");
    EXPECT_EQ(trimWhitespace("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
}

TEST(Strings, FormatCutsAt511Bytes) {
    EXPECT_EQ(format("%zu %lld %.2f %s", size_t{7}, -3ll, 2.345, "x"), "7 -3 2.35 x");
    std::string long600(600, 'q');
    std::string out = format("%s", long600.c_str());
    EXPECT_EQ(out, std::string(511, 'q'));
    // Exactly 511 bytes still fit whole, so the limit itself loses nothing.
    EXPECT_EQ(format("%s", std::string(511, 'a').c_str()).size(), 511u);
}

// ---- numbers ----

TEST(Numbers, RemapAndWrap) {
    // 5 lies halfway between 0 and 10, so the result is halfway between 100 and 200. Inputs
    // outside the source range stop at the nearer end, but NaN passes through and isn't turned
    // into an end value.
    EXPECT_FLOAT_EQ(remapClamped(5, 0, 10, 100, 200), 150);
    EXPECT_FLOAT_EQ(remapClamped(-5, 0, 10, 100, 200), 100);
    EXPECT_FLOAT_EQ(remapClamped(50, 0, 10, 100, 200), 200);
    EXPECT_TRUE(std::isnan(remapClamped(NAN, 0, 10, 100, 200)));

    // The result range includes -180 and excludes 180. So 540 - 360 = 180 becomes -180, and -190 +
    // 360 gives 170.
    const std::pair<float, float> wraps[] = {{180, -180}, {-180, -180}, {540, -180}, {-190, 170},
                                              {0, 0},      {359, -1},    {-540, -180}, {720.5f, 0.5f}};
    for (auto [in, out] : wraps) EXPECT_FLOAT_EQ(wrapDegrees(in), out) << in;
    EXPECT_TRUE(std::isnan(wrapDegrees(INFINITY)));
    EXPECT_TRUE(std::isnan(wrapDegrees(-INFINITY)));
    EXPECT_TRUE(std::isnan(wrapDegrees(NAN)));
}

TEST(Numbers, AtoiSaturatedReadsAsTheCLibraryAndClampsPastInt32) {
    // The C library is the oracle wherever its result is defined: strtoll reads the same number
    // (saturating only at the int64 ends), then clamped.
    const char* texts[] = {"3",     "-5",     "  42abc", "\t\n+7",       "+-3",        "abc",  "",     "-",
                           "007",   "- 1",    "12 34",   "2147483647",   "2147483648", "-2147483648",
                           "-2147483649",     "99999999999", "-99999999999999999999999", "0x10", "\v\f\r9"};
    for (const char* text : texts) {
        // The longest negative text saturates at the int64 minimum here and is then clamped to the
        // int32 minimum. Base 10 makes "0x10" read as 0, stopping at the x.
        const long long wide = std::strtoll(text, nullptr, 10);
        const long long expected = std::clamp<long long>(wide, INT32_MIN, INT32_MAX);
        EXPECT_EQ(atoiSaturated(text), expected) << text;
    }
    // Fixed values that don't depend on the oracle, so an error shared by both computations would
    // still show.
    EXPECT_EQ(atoiSaturated("99999999999"), 2147483647);
    EXPECT_EQ(atoiSaturated("-5"), -5);
    // A view need not end in a terminating zero: only its own bytes are read.
    EXPECT_EQ(atoiSaturated(std::string_view("1234", 2)), 12);
}

TEST(Numbers, WaterVision) {
    // The flag outranks the count: without it the result is 0 even at 300.
    EXPECT_EQ(waterVision(300, false), 0.0f);
    // The curve has two straight parts: up to 0.6 at 100, then up to 1 at 600. So 50 gives 0.3,
    // and 599 gives 0.6 + 0.4 * 499 / 500 = 0.9992, still below 1.
    EXPECT_FLOAT_EQ(waterVision(50, true), 0.3f);
    EXPECT_FLOAT_EQ(waterVision(100, true), 0.6f);
    EXPECT_LT(waterVision(599, true), 1.0f);
    EXPECT_GT(waterVision(599, true), 0.99f);
    EXPECT_EQ(waterVision(600, true), 1.0f);
    EXPECT_EQ(waterVision(5000, true), 1.0f);
    EXPECT_EQ(waterVision(0, true), 0.0f);
    // The rest of the curve uses 1 - 0.6 in single precision.
    EXPECT_EQ(waterVision(350, true), 0.6f + (1.0f - 0.6f) * 0.5f);
}

TEST(Numbers, FieldOfViewSliderRoundTrips) {
    // Each whole degree has to survive the trip through a fractional slider position; a result cut
    // down instead of rounded could come back one degree lower.
    for (int d = 30; d <= 110; ++d) EXPECT_EQ(sliderToFov(fovToSlider(d)), d) << d;
    EXPECT_EQ(fovToSlider(10), 0.0);
    EXPECT_EQ(fovToSlider(120), 1.0);
    // Out-of-range values stop at the ends in both directions, and NaN ends up at the lower bound
    // of 30 instead of being converted to an integer.
    EXPECT_EQ(sliderToFov(1.5), 110);
    EXPECT_EQ(sliderToFov(0.0), 30);
    EXPECT_EQ(sliderToFov(NAN), 30);
}

TEST(Numbers, StorageSlotsAndBoxPlacement) {
    // The values -1, 0 and 10 lie outside the kinds that have slots and must give 0. The cast lets
    // the test pass such numbers.
    const std::pair<int, int> slots[] = {{0, 0}, {1, 27}, {2, 27}, {3, 27}, {4, 27}, {5, 5},
                                         {6, 9}, {7, 3},  {8, 3},  {9, 3},  {10, 0}, {-1, 0}};
    for (auto [kind, count] : slots) EXPECT_EQ(storageSlotCount(static_cast<StorageKind>(kind)), count) << kind;

    // The box gets half of the spare width and a sixth of the spare height: 10 + (100 - 40) / 2 =
    // 40 and 20 + (60 - 30) / 6 = 25.
    EXPECT_EQ(placeBox(Rect{10, 20, 100, 60}, 40, 30), (Rect{40, 25, 40, 30}));
    // Products truncate toward zero, also when the box is larger than the area.
    EXPECT_EQ(placeBox(Rect{0, 0, 10, 10}, 13, 17), (Rect{-1, -1, 13, 17}));
    EXPECT_EQ(placeBox(Rect{0, 0, 101, 100}, 0, 0), (Rect{50, 16, 0, 0}));
}

// ---- mob definitions ----

}  // namespace

// Defined between the two unnamed namespaces so that it is drovik::MobDefinition, the type the
// lookup functions use. Inside an unnamed namespace it would be a separate type.
struct MobDefinition {
    const char* id;
    int health;
};

namespace {

TEST(MobDefinitions, FindsTheFirstRowWithTheSameBytes) {
    // Has to come before the first setMobDefinitions call, as it checks the state with no table
    // installed.
    EXPECT_EQ(findMobDefinition("pig"), nullptr);  // no table yet
    // The lookup returns pointers into this array, which the checks compare by address. Static
    // storage keeps the rows valid as long as the table may refer to them.
    static const MobDefinition rows[] = {{"pig", 10}, {"zombie", 20}, {"zombie", 99}, {"", 1}};
    setMobDefinitions(std::span<const MobDefinition>(rows, 3));
    // Two rows share this id, and the earlier one with 20 health has to win.
    EXPECT_EQ(findMobDefinition("zombie"), &rows[1]);
    EXPECT_EQ(findMobDefinition("pig")->health, 10);
    EXPECT_EQ(findMobDefinition("pi"), nullptr);
    EXPECT_EQ(findMobDefinition("pigs"), nullptr);
    // The name is four bytes long including the zero, so it must not match the three-byte "pig"; a
    // comparison as C strings would stop at the zero and find it.
    EXPECT_EQ(findMobDefinition(std::string("pig\0", 4)), nullptr);
    EXPECT_EQ(findMobDefinition(""), nullptr);
    // The empty id is found only now that the fourth row is part of the span, so an empty name is
    // looked up like any other.
    setMobDefinitions(std::span<const MobDefinition>(rows, 4));
    EXPECT_EQ(findMobDefinition(""), &rows[3]);
    // Clears the shared table so that nothing set here stays visible to later code in the same
    // process.
    setMobDefinitions(std::span<const MobDefinition>());
}

}  // namespace
}  // namespace drovik

// Valid text comes back unchanged, and EF BF BD is U+FFFD in UTF-8. The cut-off E2 82 gives one
// replacement, as in utf8ToWide and unlike decodeUtf8, which gives one per byte. The literal is
// split before "b" because b is a hex digit and would extend the escape.
TEST(LossyUtf8, IllFormedPartsBecomeOneReplacementEach) {
    EXPECT_EQ(drovik::lossyUtf8("plain \xC3\xA9"), "plain \xC3\xA9");
    EXPECT_EQ(drovik::lossyUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(drovik::lossyUtf8("\xE2\x82"), "\xEF\xBF\xBD");
    EXPECT_EQ(drovik::lossyUtf8(""), "");
}

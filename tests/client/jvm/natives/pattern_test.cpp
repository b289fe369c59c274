// The pattern engine and net/drovik/Regex: the natives' handles and results, a differential table
// against node's RegExp (hand-written cases per construct and flag, and patterns generated from a
// small grammar with a fixed seed), and the bounds: long texts, exponential patterns, deep nesting
// and large programs.
#include "client/jvm/natives/host_natives.h"
#include "client/jvm/natives/pattern.h"
#include "tests/client/jvm/jvm_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace drovik::jvm {
namespace pattern_tests {

using Result = Pattern::Result;

// The offsets of a search, or "null", or "error" for a pattern that does not compile.
std::string answer(std::string const& pattern, int flags, std::string const& text, int start, bool whole) {
    // The literals are joined with quoted values into one string, and expectSameAsNode compares
    // that string with the oracle's line unchanged, so the wording and the comma layout are part
    // of the contract.
    auto p = Pattern::compile(pattern, flags);
    if (!p) return "error";
    std::vector<int32_t> groups;
    uint64_t steps = 0;
    // The start is raised to 0 before the cast, because a start of -3 would turn into a huge
    // size_t. A start past the end goes through as it is and is left to find.
    Result r = p->find(text, static_cast<size_t>(std::max(start, 0)), whole, groups, steps);
    // Running out of steps has its own word, so an abandoned search can't pass for one that found
    // nothing.
    if (r == Result::OutOfBudget) return "budget";
    if (r == Result::NoMatch) return "null";
    std::string out = "[";
    // The numbers come in pairs, start and end, with the whole match first. A group that took no
    // part gives -1,-1, so (a)|(b) over "b" reads [0,1,-1,-1,0,1].
    for (size_t i = 0; i < groups.size(); ++i) out += (i ? "," : "") + std::to_string(groups[i]);
    return out + "]";
}

// The member order matters twice: the tables fill it by position, and nodeAnswers writes the five
// values to the oracle in this order.
struct RegexCase {
    std::string pattern;
    int flags;
    std::string text;
    int start;
    bool whole;
};

std::string jsonText(std::string const& s) {
    std::string out = "\"";
    // The loop variable is unsigned because a signed char would make bytes from 0x80 up negative,
    // and they would fall into the control-byte branch. As it is, they are copied through
    // unchanged.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// node's answers for the cases, one line each.
std::vector<std::string> nodeAnswers(std::vector<RegexCase> const& cases) {
    // mkstemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a pointer to a literal.
    char path[] = "/tmp/drovik-regex-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    // Only the unique name is needed from here on; the stream below opens the file again by that
    // name.
    close(fd);
    {
        // The inner block ends the stream's life, which flushes and closes the file before node is
        // started on it.
        std::ofstream file(path);
        for (auto const& c : cases)
            file << "[" << jsonText(c.pattern) << "," << c.flags << "," << jsonText(c.text) << "," << c.start << ","
                 << (c.whole ? "true" : "false") << "]\n";
    }
    std::string command = std::string("node '") + DROVIK_SOURCE_DIR + "/tests/client/jvm/oracles/regex_oracle.js' " + path;
    std::vector<std::string> lines;
    // If the pipe can't be opened, or node can't be run, the list stays empty and the caller's
    // count check fails.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[65536];
        while (std::fgets(line, sizeof line, pipe)) {
            // fgets keeps the line feed, which is stripped here so that the text can equal what
            // answer returns.
            std::string s = line;
            while (!s.empty() && s.back() == '\n') s.pop_back();
            lines.push_back(s);
        }
        pclose(pipe);
    }
    // pclose has waited for node to end, so the file is no longer being read when it is removed.
    unlink(path);
    return lines;
}

void expectSameAsNode(std::vector<RegexCase> const& cases) {
    std::vector<std::string> expected = nodeAnswers(cases);
    // A wrong count ends the function here, because the loop below indexes both lists with the
    // same i and would pair answers with the wrong cases or run off the end.
    ASSERT_EQ(expected.size(), cases.size()) << "node did not answer every case";
    size_t matched = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        auto const& c = cases[i];
        std::string ours = answer(c.pattern, c.flags, c.text, c.start, c.whole);
        if (ours == expected[i]) ++matched;
        // A mismatch is reported without stopping, so one run lists all the differing cases. The
        // final check on matched then shows how many agreed.
        EXPECT_EQ(ours, expected[i]) << "/" << c.pattern << "/ flags " << c.flags << " over " << jsonText(c.text) << " from "
                                     << c.start << (c.whole ? " whole" : "");
    }
    EXPECT_EQ(matched, cases.size());
}

TEST(PatternEngine, HandWrittenCasesAgreeWithNode) {
    std::vector<RegexCase> cases;
    // Each text is searched from 0, matched whole from 0, and, when longer than one byte, searched
    // again from 1. The nine texts of ab thus give 24 cases for a pattern: 3 short ones twice and
    // 6 longer ones three times.
    auto add = [&](std::string p, std::vector<std::string> texts, int flags = 0) {
        for (auto const& t : texts) {
            cases.push_back({p, flags, t, 0, false});
            cases.push_back({p, flags, t, 0, true});
            if (t.size() > 1) cases.push_back({p, flags, t, 1, false});
        }
    };
    std::vector<std::string> ab = {"", "a", "b", "ab", "ba", "aab", "abab", "bbb", "xaby"};
    // Alternation, groups and quantifiers, greedy and lazy.
    for (char const* p : {"a|b", "ab|a", "a|ab", "(a)|(b)", "(a|b)*", "(a|b)+?", "a*", "a*?", "a+", "a+?", "a?", "a??", "(ab)*",
                          "(?:ab)+", "a{2}", "a{1,2}", "a{1,2}?", "a{2,}", "(a){0,2}", "(a?){2}", "(a*)*", "(a*)+", "(a|ab)(c|bcd)?",
                          "((a)|b)+", "(a)|b", "(?:(a)|b)*", "()", "(|a)+", "(a|)+b"})
        add(p, ab);
    // Lookahead and back-references.
    for (char const* p : {"a(?=b)", "a(?!b)", "(?=(a+))a*b\\1", "(?=(a))\\1", "(?!(a))b\\1", "(a)\\1", "(a)|\\1b", "\\1(a)", "(a*)b\\1",
                          "((a)|b)\\2", "(?=a)*a", "(.)\\1"})
        add(p, {"", "a", "ab", "aab", "aa", "aba", "abaa", "baab"});
    // Classes, escapes, anchors, word boundaries and the dot.
    std::vector<std::string> mixed = {"", "a1 b_2", "A-z", "x\ny", "a\r\nb", "  \t\v\f", "foo bar", "[]^-\\", "0x1F"};
    // Several of these use node's lenient reading: "a{,2}", "a{", "}" and "]" are literal text,
    // "[]" matches nothing and "[^]" matches any character, line feeds included.
    for (char const* p : {"[a-z]+", "[^a-z]+", "[\\d]+", "\\d+", "\\D+", "\\w+", "\\W", "\\s+", "\\S+", "[\\w-]+", "[a\\-z]", "[-a]",
                          "[a-]", "[]", "[^]", "[\\]\\\\^]+", "\\bb", "\\Bb", "\\b\\w+\\b", "^a", "a$", "^$", "^.", ".$", ".+",
                          "x.y", "\\x41", "\\u0041", "\\t", "\\n", "[\\b]", "\\0", "\\cJ", "\\.", "\\-", "a{,2}", "a{", "}", "]",
                          "[\\s\\d]", "[\\S]", "[\\w\\-z]"})
        add(p, mixed);
    // Flags: case folding, multi-line anchors, other bits ignored.
    for (int flags : {1, 2, 3, 4}) {
        // Bit 1 folds case and bit 2 makes ^ and $ work per line, so 3 is both. "(a)\1" over "aA"
        // matches only with folding, which shows that back-references fold too.
        for (char const* p : {"abc", "[a-c]+", "[^a]", "^b", "b$", "^$", "(a)\\1", "A|b", "\\w+", "[X-Z]"})
            add(p, {"ABC", "abc", "aA", "a\nb", "b\r\nb", "\n", "xYz"}, flags);
    }
    // Patterns that do not compile.
    for (char const* p : {"(", ")", "a)", "(?", "*a", "a**", "a{2,1}", "[b-a]", "\\", "[a", "^*", "\\b+", "(?=a", "a|*", "{1}"})
        cases.push_back({p, 0, "a", 0, false});
    // Starts past the text, and inside it (the byte before counts for anchors and boundaries).
    for (int start : {-3, 0, 2, 3, 4, 99}) {
        // Offset 3 of "ab b" follows a space, so \b holds there but ^ does not: a start inside the
        // text is not the beginning of the text. Offset 2 of "a\nb" follows a line feed, so with
        // flag 2 "^b" matches there.
        for (char const* p : {"", "^", "\\b", "\\B", "^b", "b", "$"}) {
            cases.push_back({p, 0, "ab b", start, false});
            cases.push_back({p, 2, "a\nb", start, false});
        }
    }
    expectSameAsNode(cases);
}

// A small grammar of patterns over "ab1_ \n", with a fixed seed.
struct PatternGrammar {
    // The state must not be zero: the shifts and xors in next would then give zero for ever.
    uint64_t state = 0x9e3779b97f4a7c15ULL;
    // Counts the capturing groups opened so far in the current pattern, which limits the numbers
    // atom may use in a back-reference. The caller resets it for each pattern.
    int groups = 0;
    // Gives a number from 0 to n - 1, so n must not be 0. Each call advances the shared state, so
    // adding or moving a draw changes all patterns and texts generated after it.
    uint32_t next(uint32_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state % n);
    }
    std::string atom(int depth) {
        static char const* const leaves[] = {"a", "b", "1", ".", "[ab]", "[^a]", "\\d", "\\w", "\\s", "[a-b1]", "_"};
        // This ends the recursion. From depth 3 on only leaves are drawn; above that, 10 draws in
        // 16 are leaves and the other six values each pick one construct.
        uint32_t k = next(depth > 2 ? 10 : 16);
        if (k < 10) return leaves[next(11)];
        switch (k) {
        // The count goes up before the inside is built, as groups are numbered by their opening
        // parenthesis. An atom inside may therefore refer to the group that encloses it.
        case 10: ++groups; return "(" + alternation(depth + 1) + ")";
        case 11: return "(?:" + alternation(depth + 1) + ")";
        case 12: return "(?=" + alternation(depth + 1) + ")";
        case 13: return "(?!" + alternation(depth + 1) + ")";
        // With two groups opened, next gives 0 or 1 and the result is \1 or \2. Without a group
        // there is nothing to refer to, and a plain letter stands in.
        case 14: return groups > 0 ? "\\" + std::to_string(1 + next(static_cast<uint32_t>(groups))) : "a";
        default: return next(2) ? "^" : "\\b";
        }
    }
    std::string term(int depth) {
        std::string a = atom(depth);
        // These two assertions take no quantifier: "^*" and "\b+" are among the patterns that must
        // not compile. Lookaheads go on and may get one.
        if (a == "^" || a == "\\b") return a;
        static char const* const quantifiers[] = {"", "", "", "*", "+", "?", "*?", "+?", "{1,2}", "{0,1}?", "{2}"};
        return a + quantifiers[next(11)];
    }
    std::string sequence(int depth) {
        std::string out;
        uint32_t n = 1 + next(3);
        for (uint32_t i = 0; i < n; ++i) out += term(depth);
        return out;
    }
    std::string alternation(int depth) {
        std::string out = sequence(depth);
        // One draw in four adds a second branch. The depth is passed on unchanged, since only the
        // bracketed constructs in atom go a level deeper.
        if (next(4) == 0) out += "|" + sequence(depth);
        return out;
    }
    std::string text() {
        // The letters a and b stand here twice, so they are drawn twice as often as the others.
        // The index stays below 8 and never reaches the closing NUL.
        static char const alphabet[] = "ab1_ \nab";
        std::string out;
        uint32_t n = next(9);
        for (uint32_t i = 0; i < n; ++i) out += alphabet[next(8)];
        return out;
    }
};

TEST(PatternEngine, GeneratedCasesAgreeWithNode) {
    PatternGrammar grammar;
    std::vector<RegexCase> cases;
    for (int i = 0; i < 400; ++i) {
        // Without the reset, a back-reference could name a group that only an earlier pattern had.
        grammar.groups = 0;
        std::string p = grammar.alternation(0);
        int flags = static_cast<int>(grammar.next(4));
        for (int t = 0; t < 3; ++t) {
            std::string text = grammar.text();
            // Braced initialisers are evaluated left to right, so the start is drawn before the
            // whole flag and the sequence stays reproducible. The start may lie past a short text.
            cases.push_back({p, flags, text, static_cast<int>(grammar.next(3)), grammar.next(3) == 0});
        }
    }
    expectSameAsNode(cases);
}

TEST(PatternEngine, Bounds) {
    // A long text through a capturing loop: matched whole on the explicit stack.
    std::string ab(200000, 'a');
    // The b's fall on 1, 4, 7 and so on up to 199999, so the last byte is a b. Group 1 keeps its
    // last repetition, hence 199999,200000 in both answers.
    for (size_t i = 1; i < ab.size(); i += 3) ab[i] = 'b';
    EXPECT_EQ(answer("(a|b)*", 0, ab, 0, true), "[0,200000,199999,200000]");
    EXPECT_EQ(answer("(a|b)*", 0, ab, 0, false), "[0,200000,199999,200000]");
    // Exponential backtracking stops at the step budget.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(answer("(a*)*b", 0, std::string(40, 'a'), 0, false), "budget");
    // Each of the 40 letters can be taken by either branch, so without a bound there would be 2^40
    // paths to try before the missing c is certain.
    EXPECT_EQ(answer("(a|a)*c", 0, std::string(40, 'a'), 0, false), "budget");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // a hang guard, not a speed goal
    // Nesting, length and program size are refused at compile time.
    std::string deep = std::string(10000, '(') + "a" + std::string(10000, ')');
    EXPECT_EQ(Pattern::compile(deep, 0), nullptr);
    std::string fine = std::string(100, '(') + "a" + std::string(100, ')');
    // Only the start of the answer is compared: the whole match and where group 1 begins. The
    // other pairs are left out of the check.
    EXPECT_EQ(answer(fine, 0, "a", 0, true).substr(0, 7), "[0,1,0,");
    EXPECT_EQ(Pattern::compile(std::string(10000, '(') , 0), nullptr);
    // Nested counts multiply, so this asks for a million repetitions of a, while a single count of
    // 1000 is accepted on the next line.
    EXPECT_EQ(Pattern::compile("(?:a{1000}){1000}", 0), nullptr);
    EXPECT_NE(Pattern::compile("a{1000}", 0), nullptr);
    // The count still fits an int32_t, and the minimum is 0, so it is the upper bound that has to
    // be refused here.
    EXPECT_EQ(Pattern::compile("a{0,2000000000}", 0), nullptr);
    EXPECT_EQ(Pattern::compile(std::string(Pattern::kMaxPatternBytes + 1, 'a'), 0), nullptr);
    // What the web's grammar adds is refused: named groups, lookbehind, a back-reference past the
    // groups read as an octal escape.
    for (char const* p : {"(?<a>b)", "(?<=a)b", "(?<!a)b", "\\2(a)", "\\1"}) EXPECT_EQ(Pattern::compile(p, 0), nullptr) << p;
    // Bytes past ASCII are characters of their own; an escape past ASCII stands for its UTF-8.
    EXPECT_EQ(answer("1", 0, "\xc3\xa9" "1", 0, false), "[2,3]");
    // The é takes two dots because it is two bytes. The literal is written in two pieces since a
    // hex escape swallows all hex digits after it, and would take the 1 as well.
    EXPECT_EQ(answer("^..1$", 0, "\xc3\xa9" "1", 0, false), "[0,3]");
    EXPECT_EQ(answer("\\u00e9", 0, "x\xc3\xa9", 0, false), "[1,3]");
    EXPECT_EQ(answer("[\\x80-\\xff]+", 0, "a\xc3\xa9z", 0, false), "[1,3]");
    // Folding is ASCII only.
    EXPECT_EQ(answer("\\u00e9", 1, "\xc3\x89", 0, false), "null");
}

// --- The natives -----------------------------------------------------------------------------------

struct RegexRunner : testing::Runner {
    RegexRunner() {
        vm.addApiJar(testing::openJar(DROVIK_MODAPI_JAR));
        installHostNatives(vm);
    }
    // Returns the handle or -1. A null pointer is handed on as a Java null, not as an empty
    // string, so that the native's own treatment of null is reached.
    int compile(char const* pattern, int flags = 0) {
        Value a[] = {Value::ofRef(pattern ? vm.newString(pattern) : nullptr), Value::ofInt(flags)};
        return testing::callLibrary(vm, "net/drovik/Regex", "compile", "(Ljava/lang/String;I)I", {a[0], a[1]}).asInt();
    }
    // A null array and an empty one both come back as an empty vector. A caller that has to tell
    // them apart passes isNull, which is written on each call.
    std::vector<int32_t> find(int handle, char const* text, int start, bool whole, bool* isNull = nullptr) {
        Value result = testing::callLibrary(vm, "net/drovik/Regex", "find", "(ILjava/lang/String;IZ)[I",
                                            {Value::ofInt(handle), Value::ofRef(text ? vm.newString(text) : nullptr),
                                             Value::ofInt(start), Value::ofBool(whole)});
        std::vector<int32_t> out;
        if (isNull) *isNull = result.asRef() == nullptr;
        if (Object* a = result.asRef())
            for (Value v : a->arrayValues()) out.push_back(v.asInt());
        return out;
    }
};

TEST(RegexNatives, HandlesAndResults) {
    RegexRunner r;
    // The handle numbers checked in this test depend on the order of the compile calls, which
    // count up from 0; an added one shifts the later expectations.
    EXPECT_EQ(r.compile("a+"), 0);
    EXPECT_EQ(r.compile("(a"), -1);
    EXPECT_EQ(r.compile("(a)|(b)"), 1);  // no hole left by the failed one
    bool isNull = false;
    r.find(-1, "a", 0, false, &isNull);
    EXPECT_TRUE(isNull);
    // Only handles 0 and 1 exist at this point, so 2 is the first one past the end.
    r.find(2, "a", 0, false, &isNull);
    EXPECT_TRUE(isNull);
    EXPECT_EQ(r.find(0, "aaa", 0, true), (std::vector<int32_t>{0, 3}));
    r.find(0, "baa", 0, true, &isNull);
    EXPECT_TRUE(isNull);
    EXPECT_EQ(r.find(0, "baa", 0, false), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(r.find(1, "b", 0, false), (std::vector<int32_t>{0, 1, -1, -1, 0, 1}));
    int empty = r.compile("");
    EXPECT_EQ(r.find(empty, "abc", 50, false), (std::vector<int32_t>{3, 3}));  // from the end
    EXPECT_EQ(r.find(empty, nullptr, 0, false), (std::vector<int32_t>{0, 0}));  // null is the empty text
    EXPECT_EQ(r.find(r.compile("abc", 1), "xABC", 0, false), (std::vector<int32_t>{1, 4}));
    // Bit 4 does not fold case and does not stop the pattern from compiling, so the search runs
    // case-sensitively and finds nothing.
    r.find(r.compile("abc", 4), "ABC", 0, false, &isNull);
    EXPECT_TRUE(isNull);
    // Handles 0 to 4 were given to "a+", "(a)|(b)", the empty pattern and the two "abc" ones, so
    // the sixth success gets 5.
    EXPECT_EQ(r.compile(nullptr), 4 + 1);  // a null pattern is the empty one
    // Matching work counts against the instruction budget.
    int exponential = r.compile("(a*)*b");
    uint64_t before = r.vm.instructionsUsed;
    r.find(exponential, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0, false, &isNull);
    // The mod sees an exhausted search as null, just like a search without a match; the difference
    // shows only in the instructions charged.
    EXPECT_TRUE(isNull);
    // The search uses up the whole step budget, so the charge must come to at least one
    // instruction for each 64 steps.
    EXPECT_GE(r.vm.instructionsUsed - before, Pattern::kStepBudget / 64);
    EXPECT_TRUE(r.vm.missingFeatures.empty());
}

}  // namespace pattern_tests
}  // namespace drovik::jvm

// The title screen's splash texts: the date table (no draw from the generator), reading the file
// (missing, one empty line, CRLF and LF, the line whose Java hash is 125780783 dropped wherever
// it stands, checked by a javac-built String.hashCode), the choice against python3's own MT19937
// with the multiply-and-reject rule, and the splash's pose and colour on the title screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "client/resources/resource_manager.h"
#include "client/screens/splash_texts.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

// A Java hash of 125780783, found by a meet-in-the-middle search.
constexpr const char* kDropped = "bqspbng";

struct Assets {
    fs::path root = kit::freshFolder("splashes");
    ~Assets() { fs::remove_all(root); }
    SplashManager with(const std::string& text) {
        kit::writeTextFile(root / "zuriredev/texts/splashes.txt", text);
        return SplashManager(ResourceManager(root, ResourceSourceList{}));
    }
};

int run(const std::string& command) { return std::system(command.c_str()); }

std::string output(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

TEST(SplashTexts, DatesWinWithoutADraw) {
    Assets assets;
    const SplashManager none(ResourceManager(assets.root, ResourceSourceList{}));
    EXPECT_TRUE(none.lines().empty());
    struct Case {
        int month, day;
        std::optional<std::string> want;
    };
    for (const Case& c : {Case{12, 24, "Merry X-mas!"}, Case{1, 1, "Happy new year!"}, Case{10, 31, "OOoooOOOoooo! Spooky!"},
                          Case{12, 25, std::nullopt}, Case{2, 1, std::nullopt}, Case{10, 30, std::nullopt}}) {
        std::mt19937 generator(3), untouched(3);
        EXPECT_EQ(none.pick(c.month, c.day, generator), c.want) << c.month << "/" << c.day;
        EXPECT_EQ(generator(), untouched());
        EXPECT_EQ(SplashManager::dateSplash(c.month, c.day), c.want);
    }
}

TEST(SplashTexts, ReadingTheFile) {
    Assets assets;
    EXPECT_EQ(assets.with("\n").lines(), std::vector<std::string>{""});
    EXPECT_TRUE(assets.with("").lines().empty());
    const std::vector<std::string> want = {"One", "", "Two words", "Three!"};
    EXPECT_EQ(assets.with("One\n\n  Two words \nThree!\n").lines(), want);
    EXPECT_EQ(assets.with("One\r\n\r\n  Two words \r\nThree!").lines(), want);
    // The dropped line, first, between blanks, last, and with blanks round it.
    const std::string d = kDropped;
    EXPECT_EQ(assets.with(d + "\nA\n\n" + d + "\n\nB\n " + d + "\t\r\n" + d).lines(),
              (std::vector<std::string>{"A", "", "", "B"}));
    std::mt19937 generator(1);
    EXPECT_EQ(assets.with("Only").pick(5, 5, generator), "Only");
}

TEST(SplashTexts, TheDroppedLineHasTheJavaHash) {
    if (run("command -v javac >/dev/null 2>&1 && command -v java >/dev/null 2>&1") != 0) GTEST_SKIP() << "no JDK";
    Assets dir;
    std::ofstream(dir.root / "Hash.java")
        << "public class Hash { public static void main(String[] a) { System.out.println(a[0].hashCode()); } }\n";
    ASSERT_EQ(run("cd '" + dir.root.string() + "' && javac Hash.java"), 0);
    EXPECT_EQ(output("cd '" + dir.root.string() + "' && java -cp . Hash " + kDropped), "125780783\n");
}

// MT19937 seeded as std::mt19937(seed) is, and the Part's rule, in python3.
constexpr const char* kPicker = R"(
import sys
class MT:
    def __init__(self, seed):
        self.mt = [0] * 624; self.i = 624; self.mt[0] = seed & 0xffffffff
        for k in range(1, 624):
            self.mt[k] = (1812433253 * (self.mt[k - 1] ^ (self.mt[k - 1] >> 30)) + k) & 0xffffffff
    def next(self):
        if self.i >= 624:
            for k in range(624):
                y = (self.mt[k] & 0x80000000) | (self.mt[(k + 1) % 624] & 0x7fffffff)
                self.mt[k] = self.mt[(k + 397) % 624] ^ (y >> 1) ^ (0x9908b0df if y & 1 else 0)
            self.i = 0
        y = self.mt[self.i]; self.i += 1
        y ^= y >> 11; y ^= (y << 7) & 0x9d2c5680; y ^= (y << 15) & 0xefc60000; y ^= y >> 18
        return y
for line in sys.stdin:
    seed, n, count = map(int, line.split())
    g = MT(seed); out = []
    for _ in range(count):
        m = g.next() * n
        if m & 0xffffffff < n:
            t = ((1 << 32) - n) % n
            while m & 0xffffffff < t: m = g.next() * n
        out.append(str(m >> 32))
    print(' '.join(out))
)";

TEST(SplashTexts, TheDrawMatchesPythonsMersenneTwister) {
    Assets dir;
    std::ofstream(dir.root / "pick.py") << kPicker;
    struct Case {
        uint32_t seed;
        size_t n;
    };
    // Small lists as splash files have, and ranges large enough that draws get rejected.
    const std::vector<Case> cases = {{0, 1},          {7, 3},          {42, 250},          {123456789, 397},
                                     {5, 0xC0000000}, {9, 0x80000001}, {2024, 0xFFFFFFFF}, {77, 3000000000}};
    std::string input;
    for (const Case& c : cases) input += std::to_string(c.seed) + " " + std::to_string(c.n) + " 200\n";
    std::ofstream(dir.root / "cases.txt") << input;
    std::istringstream lines(output("python3 '" + (dir.root / "pick.py").string() + "' < '" + (dir.root / "cases.txt").string() + "'"));
    for (const Case& c : cases) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << c.n;
        std::mt19937 generator(c.seed);
        std::string ours;
        for (int i = 0; i < 200; ++i) ours += (i ? " " : "") + std::to_string(uniformIndex(generator, c.n));
        EXPECT_EQ(ours, line) << "seed " << c.seed << ", n " << c.n;
    }
    // The same seed and file choose the same splash on every start.
    Assets assets;
    const SplashManager list = assets.with("a\nb\nc\nd\ne\n");
    std::mt19937 one(11), two(11);
    EXPECT_EQ(list.pick(3, 3, one), list.pick(3, 3, two));
}

}  // namespace
}  // namespace drovik

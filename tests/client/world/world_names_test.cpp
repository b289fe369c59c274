// The folder name of a new world (replaced characters, device names, the trailing counter, the
// 255-code-point cut, probing with taken and failing probes) on temporary saves folders, and the
// seed of a typed text against Java's own Long.parseLong and String.hashCode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "client/app/core/text.h"
#include "client/world/world_names.h"
#include "tests/client/worldgen/oracle.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

// A saves folder removed again with the test.
struct TempSaves {
    fs::path path = kit::freshFolder("world-names");
    ~TempSaves() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string nameOr(const std::optional<std::string>& name) { return name.value_or("<none>"); }

TEST(WorldFolderName, ReplacesCharactersAndWrapsDeviceNames) {
    TempSaves saves;
    struct Case {
        const char* name;
        const char* want;
    };
    for (const Case& c : {
             Case{"My World", "My World"},
             {"a.b/c:d", "a_b_c_d"},
             {"q\"s*l<g>q?b\\t`p|", "q_s_l_g_q_b_t_p_"},
             {"tab\there\x01", "tab_here_"},
             {"caf\xC3\xA9 \x7F", "caf\xC3\xA9 \x7F"},  // an e acute and DEL stay
             {"con", "_con_"},
             {"Con", "_Con_"},
             {"CON", "_CON_"},
             {"COM", "_COM_"},
             {"com1", "_com1_"},
             {"lpt9", "_lpt9_"},
             {"clock$", "_clock$_"},
             {"aux", "_aux_"},
             {"nul", "_nul_"},
             {"prn", "_prn_"},
             {"COM0", "COM0"},
             {"CONSOLE", "CONSOLE"},
             {"a\xff", "a\xEF\xBF\xBD"},  // not UTF-8: U+FFFD, never a throw
             {"", "<none>"},
         })
        EXPECT_EQ(nameOr(worldFolderNameFor(saves.path, c.name)), c.want) << c.name;
}

TEST(WorldFolderName, TheTrailingCounterStartsTheProbing) {
    TempSaves saves;
    struct Case {
        const char* name;
        const char* want;
    };
    for (const Case& c : {
             Case{"World (5)", "World (5)"},
             {"World (0)", "World"},
             {"World (007)", "World (7)"},
             {"World (x)", "World (x)"},
             {"World(2)", "World(2)"},
             {"(3)", "(3)"},  // the '(' is the first byte
             {"World ()", "<none>"},
             {"World (123456789)", "World (123456789)"},
             {"World (1234567890)", "<none>"},
             {"A (1) (2)", "A (1) (2)"},
         })
        EXPECT_EQ(nameOr(worldFolderNameFor(saves.path, c.name)), c.want) << c.name;

    fs::create_directories(saves.path / "My World");
    EXPECT_EQ(worldFolderNameFor(saves.path, "My World"), "My World (1)");
    fs::create_directories(saves.path / "My World (1)");
    std::ofstream(saves.path / "My World (2)") << "a file takes the name too";
    EXPECT_EQ(worldFolderNameFor(saves.path, "My World"), "My World (3)");
    // Counting goes on from the typed counter, not from the bare name.
    EXPECT_EQ(worldFolderNameFor(saves.path, "My World (1)"), "My World (3)");
    fs::create_directories(saves.path / "_con_");
    EXPECT_EQ(worldFolderNameFor(saves.path, "con"), "_con_ (1)");
}

TEST(WorldFolderName, LongNamesKeepTheirFirst255CodePoints) {
    TempSaves saves;
    std::string twoByte;
    for (int i = 0; i < 300; ++i) twoByte += "\xC3\xA9";
    // 510 bytes: too long for the file system, so the probe fails, and a failing probe is free.
    const std::string cut = nameOr(worldFolderNameFor(saves.path, twoByte));
    EXPECT_EQ(decodeUtf8(cut).size(), 255u);
    EXPECT_EQ(cut, twoByte.substr(0, 510));
    const std::string ascii(300, 'w');
    EXPECT_EQ(worldFolderNameFor(saves.path, ascii), std::string(255, 'w'));
    // The suffix comes after the cut.
    fs::create_directories(saves.path / std::string(255, 'w'));
    EXPECT_EQ(worldFolderNameFor(saves.path, ascii), std::string(255, 'w') + " (1)");
}

TEST(WorldFolderName, ProbesGiveUpAfter100000TakenCandidatesAndTakeAFailedProbeAsFree) {
    TempSaves saves;
    std::vector<std::string> probed;
    int64_t calls = 0;
    const FolderProbe taken = [&](const fs::path& path) {
        if (++calls <= 2) probed.push_back(path.filename().string());
        return fs::file_type::directory;
    };
    EXPECT_FALSE(worldFolderNameFor(saves.path, "Busy", taken));
    EXPECT_EQ(calls, 100000);
    EXPECT_EQ(probed, (std::vector<std::string>{"Busy", "Busy (1)"}));

    const FolderProbe failing = [](const fs::path&) { return fs::file_type::none; };
    EXPECT_EQ(worldFolderNameFor(saves.path, "Any", failing), "Any");
    int seen = 0;
    const FolderProbe thirdFree = [&](const fs::path&) { return ++seen < 3 ? fs::file_type::regular : fs::file_type::not_found; };
    EXPECT_EQ(worldFolderNameFor(saves.path, "Third", thirdFree), "Third (2)");
}

// Java's reading of each text: oracle/SeedOracle.java, compiled by the build with the other Java
// oracles.
TEST(SeedFromText, MatchesJavasParsingAndHash) {
    const std::vector<std::string> texts = {
        " 42 ", "-0", "+7", "007", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
        "-9223372036854775809", "-", "+", "12a", "0x10", "\xC3\xA9", "+-1", "--1", "hello", "\t99\n",
        "18446744073709551616", "\xF0\x9F\x98\x80 seed",
    };
    std::vector<std::string> hexTexts;
    for (const std::string& t : texts) hexTexts.push_back(worldgen::oracle::hex(t));
    DROVIK_JAVA_CLASS_ORACLE(seeds, "SeedOracle", hexTexts);
    ASSERT_EQ(seeds.size(), texts.size());
    std::mt19937_64 generator(1);
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(seedFromText(texts[i], generator), std::stoll(seeds[i])) << texts[i];
    // None of them drew from the generator.
    std::mt19937_64 fresh(1);
    EXPECT_EQ(generator(), fresh());
}

TEST(SeedFromText, BlankTextDrawsOnceFromTheGenerator) {
    for (const char* blank : {"", "   ", "\t\n "}) {
        std::mt19937_64 generator(77), expected(77);
        EXPECT_EQ(seedFromText(blank, generator), static_cast<int64_t>(expected()));
        EXPECT_EQ(generator(), expected()) << "one draw only";
    }
    std::mt19937_64 generator(5), untouched(5);
    EXPECT_EQ(seedFromText("42", generator), 42);
    EXPECT_EQ(generator(), untouched());
}

}  // namespace
}  // namespace drovik

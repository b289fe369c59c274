/*
 * Writes level.dat files into fresh folders and checks what readLevelInfo makes of them: the keys
 * it prefers or falls back on, the difficulty by name, a file packed by the gzip program, and
 * files that must give nothing. The first two tests run tables of NBT compounds with the values
 * expected from them, wrapped by rootWithData and stored by writeLevelDat. The other two also
 * write bytes directly. A case has a folder to itself, because readLevelInfo takes the folder,
 * whose name can become the level name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "client/world/level_info.h"
#include "client/world/new_world.h"
#include "tests/client/world/storage_kit.h"

namespace drovik {
namespace {

using namespace storagetest;

// data and folder go in, the rest is what must come out. The cases fill it by position, so the
// three flags at the end can be swapped without a compile error: hardcore, allowCommands,
// hasClientData.
struct LevelCase {
    const char* label;
    NbtTag data;
    const char* folder;
    std::string levelName;
    int64_t seed;
    int32_t worldType;
    int32_t gameType;
    bool hardcore;
    bool allowCommands;
    bool hasClientData;
};

TEST(LevelInfo, KeyRules) {
    std::vector<LevelCase> cases;
    cases.push_back({"empty name takes the folder", compound({{"LevelName", text("")}}), "My World", "My World", 0, 1, 0,
                     false, false, false});
    // A stored seed of 0 counts like an absent one, so 42 is taken; the next case keeps -7, since
    // it is not 0.
    cases.push_back({"seed 0 falls back to RandomSeed",
                     compound({{"WorldGenSettings", compound({{"seed", longTag(0)}})}, {"RandomSeed", longTag(42)}}), "w",
                     "w", 42, 1, 0, false, false, false});
    cases.push_back({"seed from WorldGenSettings wins",
                     compound({{"WorldGenSettings", compound({{"seed", longTag(-7)}})}, {"RandomSeed", longTag(42)}}), "w",
                     "w", -7, 1, 0, false, false, false});
    cases.push_back({"large_biomes reads as normal",
                     compound({{"Drovik", compound({{"world_type", text("zuriredev:large_biomes")}})}}), "w", "w", 0, 1, 0,
                     false, false, true});
    cases.push_back({"single_biome_surface reads as normal",
                     compound({{"Drovik", compound({{"world_type", text("zuriredev:single_biome_surface")}})}}), "w", "w",
                     0, 1, 0, false, false, true});
    // The world types come out as numbers: flat 0, normal 1, amplified 2. Without a client entry
    // the type is 1.
    cases.push_back({"flat", compound({{"Drovik", compound({{"world_type", text("zuriredev:flat")}})}}), "w", "w", 0, 0, 0,
                     false, false, true});
    cases.push_back({"older client compound",
                     compound({{"QuezClient", compound({{"world_type", text("zuriredev:amplified")}})}}), "w", "w", 0, 2,
                     0, false, false, true});
    cases.push_back({"Drovik wins over QuezClient",
                     compound({{"QuezClient", compound({{"world_type", text("zuriredev:amplified")}})},
                               {"Drovik", compound({{"world_type", text("zuriredev:flat")}})}}),
                     "w", "w", 0, 0, 0, false, false, true});
    // The entry's mere presence sets hasClientData; being no compound, it has no world_type to
    // read and the type stays 1.
    cases.push_back({"client entry of another type", compound({{"Drovik", intTag(3)}}), "w", "w", 0, 1, 0, false, false,
                     true});
    // With allowCommands absent, creative allows commands. An entry that is present ends this
    // fallback, even when it is 0 or of another type, as the next two cases show.
    cases.push_back({"creative without allowCommands", compound({{"GameType", intTag(1)}}), "w", "w", 0, 1, 1, false, true,
                     false});
    cases.push_back({"creative with allowCommands 0", compound({{"GameType", intTag(1)}, {"allowCommands", byteTag(0)}}),
                     "w", "w", 0, 1, 1, false, false, false});
    cases.push_back({"allowCommands of another type", compound({{"GameType", intTag(1)}, {"allowCommands", text("1")}}), "w",
                     "w", 0, 1, 1, false, false, false});
    cases.push_back({"GameType 7 kept, as a Byte", compound({{"GameType", byteTag(7)}}), "w", "w", 0, 1, 7, false, false,
                     false});
    cases.push_back({"top-level hardcore not seen", compound({{"hardcore", byteTag(1)}}), "w", "w", 0, 1, 0, false, false,
                     false});
    cases.push_back({"hardcore from difficulty_settings",
                     compound({{"difficulty_settings", compound({{"hardcore", byteTag(1)}})}}), "w", "w", 0, 1, 0, true,
                     false, false});
    cases.push_back({"difficulty_settings not a Compound", compound({{"difficulty_settings", byteTag(1)}}), "w", "w", 0, 1,
                     0, false, false, false});

    const auto saves = kit::freshFolder("level_info");
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto world = saves / std::to_string(i) / c.folder;
        // The last argument alternates, so even and odd cases are written in two ways and the
        // result must not depend on it. A case inserted in the middle flips it for those after.
        writeLevelDat(world, rootWithData(c.data), i % 2 == 0);
        auto info = readLevelInfo(world);
        ASSERT_TRUE(info) << c.label;
        EXPECT_EQ(info->folderName, c.folder) << c.label;
        EXPECT_EQ(info->levelName, c.levelName) << c.label;
        EXPECT_EQ(info->seed, c.seed) << c.label;
        EXPECT_EQ(info->worldType, c.worldType) << c.label;
        EXPECT_EQ(info->gameType, c.gameType) << c.label;
        EXPECT_EQ(info->hardcore, c.hardcore) << c.label;
        EXPECT_EQ(info->allowCommands, c.allowCommands) << c.label;
        EXPECT_EQ(info->hasClientData, c.hasClientData) << c.label;
        EXPECT_FALSE(info->remote) << c.label;
    }
}

TEST(LevelInfo, DifficultyFromItsName) {
    struct Case {
        const char* label;
        NbtTag data;
        int32_t difficulty;
    };
    auto named = [](const char* name) {
        return compound({{"difficulty_settings", compound({{"difficulty", text(name)}})}});
    };
    std::vector<Case> cases;
    cases.push_back({"peaceful", named("peaceful"), 0});
    cases.push_back({"easy", named("easy"), 1});
    cases.push_back({"normal", named("normal"), 2});
    cases.push_back({"hard", named("hard"), 3});
    // Names are matched with their case, so Hard is unknown and becomes 2, the same as no name at
    // all.
    cases.push_back({"an unknown name", named("Hard"), 2});
    cases.push_back({"no difficulty_settings", compound({}), 2});
    cases.push_back({"a number instead of a name",
                     compound({{"difficulty_settings", compound({{"difficulty", intTag(0)}})}}), 2});
    const auto saves = kit::freshFolder("level_info_difficulty");
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto world = saves / std::to_string(i);
        writeLevelDat(world, rootWithData(cases[i].data), true);
        auto info = readLevelInfo(world);
        ASSERT_TRUE(info) << cases[i].label;
        EXPECT_EQ(info->difficulty, cases[i].difficulty) << cases[i].label;
    }
    // A new world's level.dat carries the chosen difficulty; a hardcore one is hard.
    for (int32_t chosen : {0, 1, 2, 3}) {
        NewWorldSettings settings;
        settings.difficulty = chosen;
        const auto world = saves / ("new" + std::to_string(chosen));
        writeLevelDat(world, buildLevelData(settings, 1, 0), true);
        // 2 is also what a missing name gives, so the choices 0, 1 and 3 are the ones that prove
        // the value was stored.
        EXPECT_EQ(readLevelInfo(world)->difficulty, chosen);
    }
}

TEST(LevelInfo, FileCompressedByRealGzip) {
    const auto world = kit::freshFolder("level_info_gzip") / "Gz";
    fs::create_directories(world);
    NewWorldSettings s;
    s.name = "  Zipped  ";
    s.worldPreset = 3;
    // Uncompressed NBT goes to level.raw and the gzip program makes level.dat from it, so the
    // reader meets a stream that another encoder wrote. The preset 3 comes back as world type 2:
    // the two are numbered differently.
    writeBytes(world / "level.raw", serializeNbt(buildLevelData(s, 123456789012345, 1000), ""));
    ASSERT_EQ(run("gzip -9 -c " + quoted(world / "level.raw") + " > " + quoted(world / "level.dat")), 0);
    auto info = readLevelInfo(world);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->levelName, "Zipped");
    EXPECT_EQ(info->seed, 123456789012345);
    EXPECT_EQ(info->worldType, 2);
    EXPECT_TRUE(info->hasClientData);
}

TEST(LevelInfo, UnreadableFilesGiveNothing) {
    const auto saves = kit::freshFolder("level_info_bad");
    EXPECT_FALSE(readLevelInfo(saves / "missing"));

    const auto fifo = saves / "fifo";
    fs::create_directories(fifo);
    // Opening a pipe for reading normally waits for a writer, and none exists here, so the reader
    // has to turn it away and not hang.
    ASSERT_EQ(::mkfifo((fifo / "level.dat").c_str(), 0644), 0);
    EXPECT_FALSE(readLevelInfo(fifo));

    const auto listRoot = saves / "list";
    writeLevelDat(listRoot, NbtTag(std::vector<NbtTag>{intTag(1)}));
    EXPECT_FALSE(readLevelInfo(listRoot));

    const auto intData = saves / "int";
    writeLevelDat(intData, compound({{"Data", intTag(1)}}));
    EXPECT_FALSE(readLevelInfo(intData));

    const auto noData = saves / "nodata";
    writeLevelDat(noData, compound({{"Other", NbtTag::compound()}}));
    EXPECT_FALSE(readLevelInfo(noData));

    const auto garbage = saves / "garbage";
    fs::create_directories(garbage);
    writeBytes(garbage / "level.dat", {0x1f, 0x8b, 8, 0, 1, 2, 3});
    EXPECT_FALSE(readLevelInfo(garbage));

    // A gzip member cut short.
    const auto cut = saves / "cut";
    writeLevelDat(cut, rootWithData(compound({{"LevelName", text("x")}})));
    auto bytes = fileBytes(cut / "level.dat");
    // A gzip member ends with 8 bytes of checksum and length. Taking 6 off leaves the compressed
    // data whole, so the incomplete end alone must be enough to reject the file.
    bytes.resize(bytes.size() - 6);
    writeBytes(cut / "level.dat", bytes);
    EXPECT_FALSE(readLevelInfo(cut));
}

}  // namespace
}  // namespace drovik

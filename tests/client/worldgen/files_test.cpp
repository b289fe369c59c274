// Where the world-generation data is found, and the id helpers the readers share.
#include "client/worldgen/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace fs = std::filesystem;

namespace drovik::worldgen {
namespace {

// Each layout gets its own subfolder of one fresh root, so no case sees another's files. The order
// matters within a subfolder: "flat" is first checked alone and then gains the standard layout,
// and "files" starts with plain files of which one is later replaced by a folder.
TEST(WorldgenFolder, FindsTheStandardFolderOrADataFolderThatIsOneItself) {
    const fs::path root = kit::freshFolder("worldgen-folder");

    const fs::path standard = root / "standard";
    const auto written = kit::writeWorldgenFolder(standard);
    EXPECT_EQ(worldgenFolder(standard), standard / "data" / "zuriredev" / "worldgen");
    EXPECT_EQ(worldgenFolder(standard), written.worldgenFolder);

    kit::WorldgenKitOptions flatOptions;
    flatOptions.layout = kit::WorldgenKitOptions::Layout::Flat;
    const fs::path flat = root / "flat";
    kit::writeWorldgenFolder(flat, flatOptions);
    EXPECT_EQ(worldgenFolder(flat), flat);
    // With a flat folder the two lookups must agree.
    EXPECT_EQ(findWorldgenFolder(flat), flat);

    // Both present: the standard place wins.
    kit::writeWorldgenFolder(flat);
    EXPECT_EQ(worldgenFolder(flat), flat / "data" / "zuriredev" / "worldgen");

    // Neither: the standard place, so that the first read names where the data was expected.
    const fs::path empty = root / "empty";
    fs::create_directories(empty);
    EXPECT_EQ(worldgenFolder(empty), empty / "data" / "zuriredev" / "worldgen");
    // The root itself need not exist; the answer is still the path below it and not an empty one.
    EXPECT_EQ(worldgenFolder(root / "does-not-exist"), root / "does-not-exist" / "data" / "zuriredev" / "worldgen");

    // Files of those names are no folders.
    const fs::path files = root / "files";
    kit::writeTextFile(files / "data" / "zuriredev" / "worldgen", "not a folder");
    kit::writeTextFile(files / "noise_settings", "not a folder");
    EXPECT_EQ(worldgenFolder(files), files / "data" / "zuriredev" / "worldgen");
    // The file has to go first, because a directory cannot be created where a file of that name
    // stands. The standard path is still a plain file afterwards, so the root itself becomes the
    // answer.
    fs::remove(files / "noise_settings");
    fs::create_directories(files / "noise_settings");
    EXPECT_EQ(worldgenFolder(files), files);
}

// A noise_settings folder makes worldgenFolder answer with the root itself, as the test above
// shows. standardWorldgenFolder must ignore it and append the fixed path, even below a root that
// is not on the disk.
TEST(WorldgenFolder, TheStandardFolderIsAPlainPath) {
    EXPECT_EQ(standardWorldgenFolder("/nowhere/at/all"), fs::path("/nowhere/at/all/data/zuriredev/worldgen"));
    const fs::path flat = kit::freshFolder("worldgen-plain");
    fs::create_directories(flat / "noise_settings");
    EXPECT_EQ(standardWorldgenFolder(flat), flat / "data" / "zuriredev" / "worldgen");
}

TEST(WorldgenNames, WorldTypesNameTheirPresets) {
    EXPECT_STREQ(worldTypeName(1), "zuriredev:normal");
    EXPECT_STREQ(worldTypeName(2), "zuriredev:amplified");
    // Unknown types give a null pointer, not an empty string, so callers have to test for it. The
    // extreme values would expose a table lookup without a range check.
    for (int32_t flatOrUnknown : {0, 3, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(worldTypeName(flatOrUnknown), nullptr);
}

TEST(WorldgenNames, QualifyAndStripIds) {
    const std::pair<const char*, const char*> qualify[] = {
        {"terrain", "zuriredev:terrain"},
        {"nether/temperature", "zuriredev:nether/temperature"},
        {"", "zuriredev:"},
        {"zuriredev:terrain", "zuriredev:terrain"},
        {"other:terrain", "other:terrain"},
        {"odd:", "odd:"},
        {":", ":"},
        {"a/b:c", "a/b:c"},  // a colon anywhere counts
    };
    for (const auto& [id, expected] : qualify) EXPECT_EQ(qualifyId(id), expected) << id;

    // Only the exact prefix with its colon is removed, with case respected and just once:
    // "zuriredev:zuriredev:x" keeps its second prefix and gives "zuriredev:x".
    const std::pair<const char*, const char*> strip[] = {
        {"zuriredev:terrain", "terrain"},
        {"zuriredev:", ""},
        {"terrain", "terrain"},
        {"other:terrain", "other:terrain"},
        {"zuriredev", "zuriredev"},
        {"Zuriredev:terrain", "Zuriredev:terrain"},
        {"zuriredev:zuriredev:x", "zuriredev:x"},
    };
    for (const auto& [id, expected] : strip) EXPECT_EQ(stripZuriredevPrefix(std::string_view(id)), expected) << id;

    EXPECT_TRUE(endsWith("deepslate_iron_ore", "_ore"));
    EXPECT_TRUE(endsWith("anything", ""));
    EXPECT_TRUE(endsWith("", ""));
    // The suffix is longer than the text here, 4 characters against 3, so an unchecked size
    // subtraction would wrap around.
    EXPECT_FALSE(endsWith("ore", "_ore"));
    EXPECT_FALSE(endsWith("white_terracotta_x", "_terracotta"));
}

}  // namespace
}  // namespace drovik::worldgen

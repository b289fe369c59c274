#include "common/archive/mod_jar.h"
#include "common/archive/mod_info.h"
#include "common/archive/mod_json.h"
#include "common/archive/mods_toml.h"
#include "tests/kit/guards.h"
#include "tests/common/archive/zip_fixture.h"

#include <gtest/gtest.h>

namespace drovik {
namespace {

using test::TempDir;
using test::ZipFixture;

std::string const kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "image data";

std::string fabric(std::string const& id, std::string const& name = "", std::string const& icon = "") {
    std::string json = "{\"id\": \"" + id + "\"";
    if (!name.empty()) json += ", \"name\": \"" + name + "\"";
    if (!icon.empty()) json += ", \"icon\": \"" + icon + "\"";
    return json + "}";
}

TEST(ModJar, MetadataFilesInOrder) {
    TempDir dir;
    struct Case {
        char const* what;
        ZipFixture jar;
        std::optional<std::string> loader;
        std::string id;
        std::string version;
    };
    std::vector<Case> cases;
    auto add = [&](char const* what, std::optional<std::string> loader, std::string id, std::string version,
                   auto&& fill) {
        Case c{what, {}, std::move(loader), std::move(id), std::move(version)};
        fill(c.jar);
        cases.push_back(std::move(c));
    };
    std::string const toml = "[[mods]]\nmodId = \"tomlmod\"\nversion = \"${file.jarVersion}\"\n";
    add("fabric before mods.toml", "Fabric", "fab", "", [&](ZipFixture& z) {
        z.add("META-INF/mods.toml", toml, 8).add("fabric.mod.json", fabric("fab"), 8);
    });
    add("empty fabric id falls to quilt", "Quilt", "q", "", [&](ZipFixture& z) {
        z.add("fabric.mod.json", fabric(""), 8).add("quilt.mod.json", R"({"quilt_loader": {"id": "q"}})");
    });
    add("neoforge before forge, manifest version", "NeoForge", "tomlmod", "3.1.4", [&](ZipFixture& z) {
        z.add("META-INF/neoforge.mods.toml", toml, 8)
            .add("META-INF/mods.toml", "[[mods]]\nmodId = \"forge\"\n")
            .add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nImplementation-Version: 3.1.4\r\n", 8);
    });
    add("forge without manifest", "Forge", "tomlmod", "", [&](ZipFixture& z) {
        z.add("META-INF/neoforge.mods.toml", "no mods here\n").add("META-INF/mods.toml", toml);
    });
    add("old forge", "Forge (old)", "legacy", "", [&](ZipFixture& z) {
        z.add("mcmod.info", R"([{"modid": "legacy"}])", 8).add("fabric.mod.json", "{ broken", 8);
    });
    add("broken entry is passed over", "Forge (old)", "legacy", "", [&](ZipFixture& z) {
        test::FixtureEntry broken;
        broken.name = "fabric.mod.json";
        broken.data = test::bytesOf(fabric("never"));
        broken.method = 8;
        broken.uncompressedSize = 3;
        z.add(std::move(broken)).add("mcmod.info", R"({"modid": "legacy"})");
    });
    add("no metadata", std::nullopt, "", "", [&](ZipFixture& z) { z.add("readme.txt", "hi"); });
    int n = 0;
    for (Case& c : cases) {
        auto path = dir / ("case" + std::to_string(n++) + ".zip");
        c.jar.write(path);
        auto info = readModJar(path);
        ASSERT_EQ(info.has_value(), c.loader.has_value()) << c.what;
        if (!info) continue;
        EXPECT_EQ(info->loader, *c.loader) << c.what;
        EXPECT_EQ(info->id, c.id) << c.what;
        EXPECT_EQ(info->version, c.version) << c.what;
        EXPECT_EQ(info->path, path) << c.what;
        EXPECT_EQ(info->fileSize, std::filesystem::file_size(path)) << c.what;
    }
    test::ZipFixture::writeFile(dir / "not-a-zip.jar", test::bytesOf("PK but not really"));
    EXPECT_FALSE(readModJar(dir / "not-a-zip.jar"));
    EXPECT_FALSE(readModJar(dir / "missing.jar"));
}

TEST(ModJar, IconSearch) {
    TempDir dir;
    struct Case {
        char const* what;
        std::string metadata;
        std::vector<std::pair<std::string, std::string>> files;
        std::string iconPath;
    };
    std::string const jpeg = "\xFF\xD8\xFF\xE0 not a png";
    std::string const sigOnly(kPng.substr(0, 8));
    Case const cases[] = {
        {"declared with a leading slash and other case", fabric("m", "", "/Assets/M/Icon.PNG"),
         {{"assets/m/icon.png", kPng}}, "assets/m/icon.png"},
        {"declared with dots and slashes", fabric("m", "", "./../pics/a.png"), {{"pics/A.png", kPng}}, "pics/A.png"},
        {"declared in a wrong folder", fabric("m", "", "wrong/folder/Logo.png"),
         {{"assets/a/logo.png", sigOnly}, {"assets/b/logo.png", kPng}}, "assets/b/logo.png"},
        {"declared missing, fixed place", fabric("Mod", "", "nowhere.png"), {{"assets/mod/mod.png", kPng}},
         "assets/mod/mod.png"},
        {"jpeg and signature-only files are passed over", fabric("m"),
         {{"icon.png", jpeg}, {"logo.png", sigOnly}, {"assets/m/textures/pack.png", kPng}},
         "assets/m/textures/pack.png"},
        {"folder order before file order", fabric("m"),
         {{"META-INF/icon.png", kPng}, {"assets/m/modicon.png", kPng}}, "assets/m/modicon.png"},
        {"not a .png name", fabric("m", "", "icon.PNG.txt"), {{"icon.PNG.txt", kPng}}, ""},
        {"none", fabric("m"), {{"assets/m/other.png", kPng}}, ""},
        // Of names that differ only in letter case, the first in byte order stands for them,
        // wherever the archive lists it.
        {"letter-case twins, the later listed first in byte order", fabric("m", "", "icon.png"),
         {{"icon.png", jpeg}, {"ICON.png", kPng}, {"Icon.png", jpeg}}, "ICON.png"},
        {"letter-case twins, the earlier listed first in byte order", fabric("m", "", "icon.png"),
         {{"ICON.PNG", kPng}, {"icon.png", jpeg}}, "ICON.PNG"},
        // Found by its file name in another folder, twins too: the pair's first in byte order is
        // a JPEG, so the pair is passed over for the next folder in the order of lower-cased names.
        {"letter-case twins found by file name", fabric("m", "", "wrong/Logo.png"),
         {{"b/LOGO.png", kPng}, {"c/logo.png", kPng}, {"B/logo.png", jpeg}}, "c/logo.png"},
    };
    int n = 0;
    for (Case const& c : cases) {
        ZipFixture jar;
        jar.add("fabric.mod.json", c.metadata, 8);
        for (auto const& [name, content] : c.files) jar.add(name, content, 8);
        auto path = dir / ("icon" + std::to_string(n++) + ".jar");
        jar.write(path);
        auto info = readModJar(path);
        ASSERT_TRUE(info) << c.what;
        EXPECT_EQ(info->iconPath, c.iconPath) << c.what;
        EXPECT_EQ(info->iconPng.empty(), c.iconPath.empty()) << c.what;
        if (!c.iconPath.empty()) {
            EXPECT_EQ(std::string(info->iconPng.begin(), info->iconPng.end()), kPng) << c.what;
        }
    }
}

// A jar is outside input: a metadata file or icon whose size is beyond what such files need
// (64 MiB) reads as missing, so a small jar cannot make the reader inflate a gigabyte.
TEST(ModJar, OversizedMetadataAndIconsReadAsMissing) {
    TempDir dir;
    std::string const padding(size_t{64} << 20, ' ');
    ZipFixture jar;
    jar.add("fabric.mod.json", fabric("huge") + padding, 8)
        .add("quilt.mod.json", R"({"quilt_loader": {"id": "small"}})", 8)
        .add("icon.png", kPng + padding, 8)
        .add("logo.png", kPng + std::string(size_t{2} << 20, ' '), 8);
    jar.write(dir / "huge.jar");
    auto info = readModJar(dir / "huge.jar");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->loader, "Quilt");
    EXPECT_EQ(info->id, "small");
    EXPECT_EQ(info->iconPath, "logo.png");
    EXPECT_EQ(info->iconPng.size(), kPng.size() + (size_t{2} << 20));
}

// Metadata no real mod comes near: 63 MiB of "[" or of line feeds in a 64 KiB jar. They read as
// unreadable without being inflated or parsed, so they cost the reader next to nothing.
TEST(ModJar, MetadataBeyondAFewMebibytesIsUnreadableAndCheap) {
    TempDir dir;
    std::string const brackets(size_t{63} << 20, '[');
    ZipFixture fabricJar;
    fabricJar.add("fabric.mod.json", brackets, 8);
    fabricJar.write(dir / "brackets.jar");
    ZipFixture tomlJar;
    tomlJar.add("META-INF/mods.toml", "[[mods]]\nmodId=\"lines\"\n" + std::string(size_t{63} << 20, '\n'), 8);
    tomlJar.write(dir / "lines.jar");
    ASSERT_LT(std::filesystem::file_size(dir / "brackets.jar"), size_t{1} << 20);
    for (char const* name : {"brackets.jar", "lines.jar"}) {
        std::optional<ModInfo> info;
        size_t const peak = kit::heapPeakOf([&] { info = readModJar(dir / name); });
        EXPECT_FALSE(info) << name;
        if (kit::kCanMeasureHeap) EXPECT_LT(peak, size_t{16} << 20) << name;
    }
    // Within the bounds a plain file still reads; one just past them does not.
    std::string const within = fabric("fits") + std::string(kMaxModMetadataBytes - fabric("fits").size(), ' ');
    EXPECT_TRUE(readFabricModJson(within));
    EXPECT_FALSE(readFabricModJson(within + " "));
    EXPECT_FALSE(readModsToml("[[mods]]\nmodId=\"x\"\n" + std::string(kMaxModMetadataBytes, '\n'), "", "Forge"));
    EXPECT_TRUE(readModsToml("[[mods]]\nmodId=\"x\"\n" + std::string(1000, '\n'), "", "Forge"));
}

TEST(ModJson, NestingDeeperThanTheLimitIsUnreadable) {
    auto nested = [](int depth) {
        std::string inner = "1";
        for (int i = 1; i < depth; ++i) inner = "[" + inner + "]";
        return "{\"id\": \"deep\", \"x\": " + inner + "}";  // the object itself is one level
    };
    EXPECT_TRUE(readFabricModJson(nested(kMaxModJsonDepth)));
    EXPECT_FALSE(readFabricModJson(nested(kMaxModJsonDepth + 1)));
    // Brackets in strings and comments are not nesting.
    std::string const quoted = "{\"id\": \"q\", \"name\": \"" + std::string(500, '[') + "\"} // " +
                               std::string(500, '{') + "\n/* " + std::string(500, '[') + " */";
    auto info = readFabricModJson(quoted);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, std::string(500, '['));
}

TEST(ModJar, CountsNestedJars) {
    TempDir dir;
    ZipFixture jar;
    jar.add("fabric.mod.json", fabric("nest"))
        .add("META-INF/jars/", "")
        .add("META-INF/jars/a.jar", "x")
        .add("META-INF/jarjar/deep/B.JAR", "x")
        .add("META-INF/Jars/c.jar", "x")
        .add("META-INF/jars/readme.txt", "x")
        .add("lib/d.jar", "x");
    jar.write(dir / "nest.jar");
    EXPECT_EQ(readModJar(dir / "nest.jar")->nestedJarCount, 2);
}

TEST(ModFolder, ListsJarsSortedWithUnknownEntries) {
    TempDir dir;
    ZipFixture().add("fabric.mod.json", fabric("b", "Beta")).write(dir / "z-beta.jar");
    ZipFixture().add("fabric.mod.json", fabric("a1", "alpha")).write(dir / "two.jar");
    ZipFixture().add("fabric.mod.json", fabric("a2", "Alpha")).write(dir / "one.JAR");
    ZipFixture().add("readme.txt", "no metadata").write(dir / "Gamma.jar");
    test::ZipFixture::writeFile(dir / "broken.jar", test::bytesOf("not an archive"));
    ZipFixture().add("fabric.mod.json", fabric("skip")).write(dir / "notes.txt");
    ZipFixture().add("fabric.mod.json", fabric("skip")).write(dir / "old.jar.bak");
    ZipFixture().add("fabric.mod.json", fabric("skip")).write(dir / ".jar");
    std::filesystem::create_directories(dir / "folder.jar");
    ZipFixture().add("fabric.mod.json", fabric("skip")).write(dir / "folder.jar" / "inner.jar");
    std::filesystem::create_symlink(dir / "z-beta.jar", dir / "link.jar");
    std::filesystem::create_symlink(dir / "missing-target", dir / "dangling.jar");

    std::vector<ModInfo> mods = scanModFolder(dir.path());
    std::vector<std::string> seen;
    for (auto const& m : mods) seen.push_back(m.name + "|" + m.path.filename().string() + "|" + m.loader);
    EXPECT_EQ(seen, (std::vector<std::string>{"Alpha|one.JAR|Fabric", "alpha|two.jar|Fabric",
                                              "Beta|link.jar|Fabric", "Beta|z-beta.jar|Fabric",
                                              "broken|broken.jar|Unknown", "Gamma|Gamma.jar|Unknown"}));
    ModInfo const& unknown = mods[4];
    EXPECT_EQ(unknown.id, "broken");
    EXPECT_EQ(unknown.description,
              "This file has no mod information (no fabric.mod.json, quilt.mod.json, mods.toml or mcmod.info), so "
              "there is nothing to show about it.");
    EXPECT_EQ(unknown.fileSize, 14u);
    EXPECT_EQ(unknown.nestedJarCount, 0);
    EXPECT_TRUE(unknown.version.empty());
    EXPECT_TRUE(scanModFolder(dir / "missing").empty());
    EXPECT_TRUE(scanModFolder(dir / "z-beta.jar").empty());
}

// The metadata-only scan gives the records of the full one, in the same order, with no icon and
// no count of nested jars.
TEST(ModFolder, MetadataOnlyScanKeepsAllButTheIconAndNestedJars) {
    TempDir dir;
    ZipFixture()
        .add("fabric.mod.json",
             R"({"id": "dep", "name": "Depends", "icon": "assets/dep/icon.png", "depends": {"sodium": ">=1", "x": "*"}})", 8)
        .add("assets/dep/icon.png", kPng, 8)
        .add("META-INF/jars/inner.jar", "x")
        .write(dir / "b.jar");
    ZipFixture().add("fabric.mod.json", fabric("plain", "Plain")).add("icon.png", kPng).write(dir / "A.JAR");
    ZipFixture().add("META-INF/mods.toml", "[[mods]]\nmodId = \"forged\"\n", 8).write(dir / "c.jar");
    ZipFixture().add("readme.txt", "no metadata").write(dir / "Plain.jar");
    test::ZipFixture::writeFile(dir / "broken.jar", test::bytesOf("not an archive"));

    std::vector<ModInfo> const full = scanModFolder(dir.path());
    std::vector<ModInfo> const light = scanModFolder(dir.path(), ModJarDetail::metadata);
    ASSERT_EQ(full.size(), 5u);
    ASSERT_EQ(light.size(), full.size());
    // broken, Depends, forged, then the two named Plain by path.
    ASSERT_EQ(full[1].id, "dep");
    EXPECT_FALSE(full[1].iconPng.empty());
    EXPECT_EQ(full[1].nestedJarCount, 1);
    EXPECT_EQ(full[3].path.filename(), "A.JAR");
    EXPECT_EQ(full[4].loader, "Unknown");
    for (size_t i = 0; i < full.size(); ++i) {
        ModInfo expected = full[i];
        expected.iconPath.clear();
        expected.iconPng.clear();
        expected.nestedJarCount = 0;
        ModInfo const& got = light[i];
        EXPECT_EQ(got.path, expected.path) << i;
        EXPECT_EQ(got.loader, expected.loader) << i;
        EXPECT_EQ(got.id, expected.id) << i;
        EXPECT_EQ(got.name, expected.name) << i;
        EXPECT_EQ(got.version, expected.version) << i;
        EXPECT_EQ(got.description, expected.description) << i;
        EXPECT_EQ(got.dependencies, expected.dependencies) << i;
        EXPECT_EQ(got.fileSize, std::filesystem::file_size(expected.path)) << i;
        EXPECT_EQ(got.fileSize, expected.fileSize) << i;
        EXPECT_TRUE(got.iconPath.empty()) << i;
        EXPECT_TRUE(got.iconPng.empty()) << i;
        EXPECT_EQ(got.nestedJarCount, 0) << i;
    }
    auto single = readModJar(dir / "b.jar", ModJarDetail::metadata);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->dependencies, full[1].dependencies);
    EXPECT_EQ(single->dependencies.size(), 2u);
    EXPECT_TRUE(single->iconPath.empty());
}

TEST(ModFolder, NamesThatAreNotUtf8) {
    TempDir dir;
    std::filesystem::path const odd = dir.path() / std::string("bad\xFF\xC3(name.jar");
    test::ZipFixture::writeFile(odd, test::bytesOf("not an archive"));
    std::filesystem::path const mod = dir.path() / std::string("mod\xE9.jar");
    ZipFixture().add("fabric.mod.json", fabric("fine")).write(mod);
    // A character cut short is one ill-formed part: one U+FFFD, as everywhere else in the client.
    std::filesystem::path const cut = dir.path() / std::string("cut\xE2\x82.jar");
    test::ZipFixture::writeFile(cut, test::bytesOf("not an archive either"));
    std::vector<ModInfo> mods;
    ASSERT_NO_THROW(mods = scanModFolder(dir.path()));
    ASSERT_EQ(mods.size(), 3u);
    EXPECT_EQ(mods[0].name, "bad\xEF\xBF\xBD\xEF\xBF\xBD(name");
    EXPECT_EQ(mods[0].path, odd);
    EXPECT_EQ(mods[1].name, "cut\xEF\xBF\xBD");
    EXPECT_EQ(mods[2].id, "fine");
    EXPECT_EQ(mods[2].path, mod);
}

}  // namespace
}  // namespace drovik
